/*
 * Builds text styles, each holding a font, size, colour and line height. Named slots choose a size
 * and sometimes a weight or colour; functions such as display and body add the family, spacing and
 * fallback colour; make then assembles the result through AppType::font. Styles are not cached, so
 * each font built reads the screen's DPI again.
 */
#include "theme/app_type.h"
#include "theme/app_theme.h"

#include <QGuiApplication>
#include <QScreen>

namespace lunor {

namespace {

// Falls back to 96 when there is no primary screen or its value is not positive, so the division
// in AppType::font never meets zero.
qreal logicalDpi()
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const qreal dpi = screen->logicalDotsPerInchY();
        if (dpi > 0)
            return dpi;
    }
    return 96.0;
}

TextStyle make(const char *family, qreal size, int weight, qreal letterSpacing, const QColor &color,
               const QColor &fallback, qreal lineHeight)
{
    TextStyle s;
    s.size = size;
    s.font = AppType::font(QString::fromLatin1(family), size, weight, letterSpacing);
    // A default-constructed QColor is invalid, so passing one selects the fallback.
    s.color = color.isValid() ? color : fallback;
    s.lineHeight = lineHeight;
    return s;
}

} // namespace

TextStyle TextStyle::withWeight(int weight) const
{
    // Works on a copy, so the style it is called on keeps its weight.
    TextStyle s = *this;
    s.font.setWeight(QFont::Weight(weight));
    return s;
}

AppType::AppType(QObject *parent)
    : QObject(parent)
{
}

AppType &AppType::instance()
{
    static AppType *type = new AppType;
    return *type;
}

// Converts pixels to points: at 96 DPI, size 16 becomes 16 * 72 / 96 = 12 points. The point size
// is fixed from the DPI at the time of the call.
QFont AppType::font(const QString &family, qreal size, int weight, qreal letterSpacing)
{
    QFont f(family);
    // Sizes are logical pixels; QFont keeps fractions only in points.
    f.setPointSizeF(size * 72.0 / logicalDpi());
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

TextStyle AppType::display(qreal size, QColor color, qreal letterSpacing, int weight)
{
    return make(kDisplayFamily, size, weight, letterSpacing, color, palette::onSurface, 1.02);
}

TextStyle AppType::heading(qreal size, QColor color, int weight)
{
    return make(kDisplayFamily, size, weight, -0.4, color, palette::onSurface, 1.15);
}

TextStyle AppType::body(qreal size, int weight, QColor color, qreal lineHeight)
{
    return make(kBodyFamily, size, weight, 0, color, palette::onSurface, lineHeight);
}

TextStyle AppType::label(qreal size, int weight, QColor color)
{
    return make(kLabelFamily, size, weight, 1.8, color, palette::muted, 0);
}

TextStyle AppType::mono(QColor color, qreal size, int weight)
{
    // The fallback is itself invalid, so an invalid colour stays invalid here, unlike in the other
    // styles.
    return make(kMonoFamily, size, weight, 0.4, color, QColor(), 1.1);
}

// Keep in step with slot: a name listed here without a branch there silently gets the default body
// style.
QStringList AppType::slotNames()
{
    return {QStringLiteral("displayLarge"), QStringLiteral("displayMedium"), QStringLiteral("displaySmall"),
            QStringLiteral("headlineLarge"), QStringLiteral("headlineMedium"), QStringLiteral("headlineSmall"),
            QStringLiteral("titleLarge"), QStringLiteral("titleMedium"), QStringLiteral("titleSmall"),
            QStringLiteral("bodyLarge"), QStringLiteral("bodyMedium"), QStringLiteral("bodySmall"),
            QStringLiteral("labelLarge"), QStringLiteral("labelMedium"), QStringLiteral("labelSmall")};
}

TextStyle AppType::slot(const QString &name)
{
    if (name == QLatin1String("displayLarge")) return display(56);
    if (name == QLatin1String("displayMedium")) return display(44);
    if (name == QLatin1String("displaySmall")) return display(34);
    if (name == QLatin1String("headlineLarge")) return heading(28);
    if (name == QLatin1String("headlineMedium")) return heading(22);
    if (name == QLatin1String("headlineSmall")) return heading(18);
    // The {} is an invalid colour, so heading uses onSurface; it only fills the place before the
    // weight.
    if (name == QLatin1String("titleLarge")) return heading(18, {}, 600);
    if (name == QLatin1String("titleMedium")) return body(15, 700);
    if (name == QLatin1String("titleSmall")) return body(13, 700);
    if (name == QLatin1String("bodyLarge")) return body(16);
    if (name == QLatin1String("bodyMedium")) return body(14);
    if (name == QLatin1String("bodySmall")) return body(12, 500, palette::muted);
    if (name == QLatin1String("labelLarge")) return label(13);
    if (name == QLatin1String("labelMedium")) return label(11);
    if (name == QLatin1String("labelSmall")) return label(10, 700, palette::faint);
    return body();
}

} // namespace lunor
