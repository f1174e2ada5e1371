#pragma once
// The looks of the focus kit's controls as pure functions (tested without a window),
// and the QML singleton FocusKit that hands them to the views.

#include <QColor>
#include <QObject>
#include <QVariantMap>

namespace lunor {

namespace focus_glow {
// The ring: when active, white with high contrast, else brand green; transparent when
// not active. Its width does not depend on `active`, so nothing shifts when it shows.
QColor ringColor(bool active, bool highContrast);
qreal ringWidth(bool highContrast);
inline constexpr qreal kActiveScale = 1.035;
inline constexpr int kAnimationMs = 180;
} // namespace focus_glow

// The look of a QrActionButton.
struct ActionButtonLook
{
    bool gradient = false; // diagonal 0xFF9FE36E → 0xFF76B74F instead of `fill`
    QColor fill;
    QColor text;
    QColor border;
    qreal borderWidth = 1.2;
    QColor glow; // transparent: none
    qreal opacity = 1.0;
    qreal scale = 1.0;
};
ActionButtonLook actionButtonLook(bool primary, bool danger, bool highlighted, bool enabled);

class FocusKit : public QObject
{
    Q_OBJECT
public:
    static FocusKit &instance();

    // The high-contrast focus setting, read from the local store on every call.
    Q_INVOKABLE bool highContrast() const;
    Q_INVOKABLE QColor ringColor(bool active) const;
    Q_INVOKABLE qreal ringWidth() const;
    // {gradient, fill, text, border, borderWidth, glow, opacity, scale}
    Q_INVOKABLE QVariantMap actionButtonLook(bool primary, bool danger, bool highlighted, bool enabled) const;
    // Hairlines of the cinema backdrop: one every 80 px from y = 0 while y < height.
    Q_INVOKABLE int hairlineCount(qreal height) const;
};

} // namespace lunor
