#pragma once
// AppType: the application's text styles. Each call returns a new style; a colour left
// out takes the style's default.
//
//   display  Unbounded,    weight 800, letter spacing -1.2, line height 1.02
//   heading  Unbounded,    weight 700, letter spacing -0.4, line height 1.15
//   body     Manrope,      size 14, weight 500, line height 1.45
//   label    DejaVu Sans,  size 11, weight 700, letter spacing 1.8, equal-width digits
//   mono     JetBrainsMono, weight 600, letter spacing 0.4, line height 1.1
//
// Sizes are logical pixels. Line heights are multiples of the font size.
//
// Equal-width digits: Qt 6.4 cannot switch on the "tnum" font feature, and Manrope's
// (and Inter's) default figures are proportional. The label style therefore takes the
// nearest installed sans-serif whose digits share one width, so counters and clocks in
// labels do not shift as they change.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariantMap>

namespace lunor {

struct TextStyle
{
    Q_GADGET
    Q_PROPERTY(QFont font MEMBER font)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(qreal size MEMBER size)
    // Line height as a multiple of the size; 0 = the font's own.
    Q_PROPERTY(qreal lineHeight MEMBER lineHeight)
    // The line height in pixels (size × lineHeight), or 0.
    Q_PROPERTY(qreal linePixels READ linePixels)

public:
    QFont font;
    QColor color;
    qreal size = 14;
    qreal lineHeight = 0;
    qreal linePixels() const { return lineHeight > 0 ? size * lineHeight : 0; }

    TextStyle withColor(const QColor &c) const { TextStyle s = *this; s.color = c; return s; }
    TextStyle withWeight(int weight) const;
    bool operator==(const TextStyle &o) const = default;
};

class AppType : public QObject
{
    Q_OBJECT
public:
    explicit AppType(QObject *parent = nullptr);
    static AppType &instance();

    static constexpr const char *kDisplayFamily = "Unbounded";
    static constexpr const char *kBodyFamily = "Manrope";
    static constexpr const char *kMonoFamily = "JetBrainsMono";
    static constexpr const char *kLabelFamily = "DejaVu Sans";

    // An invalid colour means "the default".
    static TextStyle display(qreal size, QColor color = {}, qreal letterSpacing = -1.2, int weight = 800);
    static TextStyle heading(qreal size, QColor color = {}, int weight = 700);
    static TextStyle body(qreal size = 14, int weight = 500, QColor color = {}, qreal lineHeight = 1.45);
    static TextStyle label(qreal size = 11, int weight = 700, QColor color = {});
    static TextStyle mono(QColor color, qreal size, int weight = 600);

    // The theme's fifteen text slots by name ("displayLarge" ... "labelSmall").
    static TextStyle slot(const QString &name);
    static QStringList slotNames();

    // QML forms (same defaults).
    Q_INVOKABLE lunor::TextStyle displayStyle(qreal size, const QColor &color = {}, qreal letterSpacing = -1.2,
                                              int weight = 800) const { return display(size, color, letterSpacing, weight); }
    Q_INVOKABLE lunor::TextStyle headingStyle(qreal size, const QColor &color = {}, int weight = 700) const
    { return heading(size, color, weight); }
    Q_INVOKABLE lunor::TextStyle bodyStyle(qreal size = 14, int weight = 500, const QColor &color = {},
                                           qreal lineHeight = 1.45) const { return body(size, weight, color, lineHeight); }
    Q_INVOKABLE lunor::TextStyle labelStyle(qreal size = 11, int weight = 700, const QColor &color = {}) const
    { return label(size, weight, color); }
    Q_INVOKABLE lunor::TextStyle monoStyle(const QColor &color, qreal size, int weight = 600) const
    { return mono(color, size, weight); }
    Q_INVOKABLE lunor::TextStyle themeSlot(const QString &name) const { return slot(name); }

    // A font of `family` at `size` logical pixels (fractional sizes kept).
    static QFont font(const QString &family, qreal size, int weight, qreal letterSpacing);
};

} // namespace lunor

Q_DECLARE_METATYPE(lunor::TextStyle)
