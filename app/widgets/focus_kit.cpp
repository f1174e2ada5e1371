/*
 * Computes the colours, widths and scales that focusable controls are drawn with. The free
 * functions work from their arguments and the palette; the FocusKit methods add the stored
 * high-contrast setting and hand the results to QML. A button look is built in two passes: fill
 * and text first, then border, glow and scale by focus.
 */
#include "widgets/focus_kit.h"

#include "services/local_storage.h"
#include "theme/app_theme.h"

#include <cmath>

namespace lunor {

namespace focus_glow {

QColor ringColor(bool active, bool highContrast)
{
    if (!active)
        return Qt::transparent;
    return highContrast ? QColor(Qt::white) : palette::primary;
}

qreal ringWidth(bool highContrast)
{
    return highContrast ? 2.5 : 1.5;
}

} // namespace focus_glow

ActionButtonLook actionButtonLook(bool primary, bool danger, bool highlighted, bool enabled)
{
    ActionButtonLook look;
    // A disabled button is never lit, even while highlighted, so it keeps the resting border and a
    // scale of 1.0.
    const bool lit = enabled && highlighted;
    if (primary && !danger) {
        look.gradient = true;
        look.fill = palette::primary;
        look.text = palette::onPrimary;
    } else if (primary) {
        look.fill = palette::error;
        look.text = Qt::white;
    } else {
        // The alpha rounds to 20 when lit (20.4) and to 8 at rest (7.65). Here danger changes
        // nothing; on a secondary button it shows only in the lit border and glow.
        look.fill = QColor(255, 255, 255, lit ? qRound(0.08 * 255) : qRound(0.03 * 255));
        look.text = lit ? palette::onSurface : palette::muted;
    }
    if (lit) {
        look.border = primary ? QColor(Qt::white) : (danger ? palette::error : palette::primary);
        look.borderWidth = 2;
        // fromRgba keeps the 0x55 alpha; the plain QRgb constructor would make the glow opaque.
        look.glow = danger ? QColor::fromRgba(0x55FF3B5C) : palette::focusGlow;
        look.scale = 1.03;
    } else {
        look.border = primary ? QColor(Qt::transparent) : [] {
            QColor c = palette::outline;
            c.setAlphaF(0.8f);
            return c;
        }();
        look.borderWidth = 1.2;
        look.glow = Qt::transparent;
    }
    look.opacity = enabled ? 1.0 : 0.5;
    return look;
}

FocusKit &FocusKit::instance()
{
    static FocusKit *kit = new FocusKit;
    return *kit;
}

bool FocusKit::highContrast() const
{
    return LocalStorage::getHighContrastFocus();
}

QColor FocusKit::ringColor(bool active) const
{
    return focus_glow::ringColor(active, highContrast());
}

qreal FocusKit::ringWidth() const
{
    return focus_glow::ringWidth(highContrast());
}

QVariantMap FocusKit::actionButtonLook(bool primary, bool danger, bool highlighted, bool enabled) const
{
    // The qualifier is needed: inside the class the bare name finds this method, not the free
    // function.
    const ActionButtonLook l = lunor::actionButtonLook(primary, danger, highlighted, enabled);
    return {{QStringLiteral("gradient"), l.gradient}, {QStringLiteral("fill"), l.fill},
            {QStringLiteral("text"), l.text},         {QStringLiteral("border"), l.border},
            {QStringLiteral("borderWidth"), l.borderWidth}, {QStringLiteral("glow"), l.glow},
            {QStringLiteral("opacity"), l.opacity},   {QStringLiteral("scale"), l.scale}};
}

int FocusKit::hairlineCount(qreal height) const
{
    // Rounding up counts the line at y = 0: a height of 80 gives 1, 81 gives 2, and 1080 gives 14,
    // the last at 1040.
    return height <= 0 ? 0 : int(std::ceil(height / 80.0));
}

} // namespace lunor
