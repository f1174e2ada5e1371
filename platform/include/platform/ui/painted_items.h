#pragma once
// Small painted items for what Qt Quick 6.4 draws poorly or not at all: diagonal
// gradients, radial glows and soft (blurred) shadows around rounded boxes. Each paints
// once per change of size or look; the scene graph keeps the texture.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>

namespace lunor::ui {

// A rounded box filled with a two-colour linear gradient, with an optional border.
class GradientRect : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor NOTIFY lookChanged)
    Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor NOTIFY lookChanged)
    Q_PROPERTY(Direction direction READ direction WRITE setDirection NOTIFY lookChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY lookChanged)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY lookChanged)

public:
    // Diagonal runs from the top left corner to the bottom right one.
    enum class Direction { Diagonal, Vertical, Horizontal };
    Q_ENUM(Direction)

    explicit GradientRect(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QColor startColor() const { return m_start; }
    void setStartColor(const QColor &c);
    QColor endColor() const { return m_end; }
    void setEndColor(const QColor &c);
    Direction direction() const { return m_direction; }
    void setDirection(Direction d);
    qreal radius() const { return m_radius; }
    void setRadius(qreal r);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &c);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal w);

Q_SIGNALS:
    void lookChanged();

private:
    void changed();
    QColor m_start = Qt::black;
    QColor m_end = Qt::black;
    Direction m_direction = Direction::Diagonal;
    qreal m_radius = 0;
    QColor m_borderColor = Qt::transparent;
    qreal m_borderWidth = 0;
};

// A circle filling the item whose colour fades from `color` at the centre to
// transparent at the edge.
class RadialGlow : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit RadialGlow(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
Q_SIGNALS:
    void colorChanged();
private:
    QColor m_color = Qt::transparent;
};

// A soft shadow (or glow) of a rounded box. The box is the item's rectangle inset by
// `blur` on every side and grown by `spread`; place the item with margins of -blur
// around the box that casts it.
class BoxShadow : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY lookChanged)
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY lookChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
public:
    explicit BoxShadow(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    qreal blur() const { return m_blur; }
    void setBlur(qreal b);
    qreal spread() const { return m_spread; }
    void setSpread(qreal s);
    qreal radius() const { return m_radius; }
    void setRadius(qreal r);

    // The shadow's alpha mask for a box of `size` (the item's size) — for tests.
    static QImage shadowMask(QSize size, qreal blur, qreal spread, qreal radius);

Q_SIGNALS:
    void lookChanged();

private:
    void changed();
    QColor m_color = Qt::transparent;
    qreal m_blur = 0;
    qreal m_spread = 0;
    qreal m_radius = 0;
    QImage m_cache;
    QSize m_cacheSize;
};

} // namespace lunor::ui
