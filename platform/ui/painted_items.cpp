#include "platform/ui/painted_items.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace lunor::ui {

// --- GradientRect ---

GradientRect::GradientRect(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void GradientRect::changed()
{
    update();
    Q_EMIT lookChanged();
}

void GradientRect::setStartColor(const QColor &c) { if (m_start != c) { m_start = c; changed(); } }
void GradientRect::setEndColor(const QColor &c) { if (m_end != c) { m_end = c; changed(); } }
void GradientRect::setDirection(Direction d) { if (m_direction != d) { m_direction = d; changed(); } }
void GradientRect::setRadius(qreal r) { if (m_radius != r) { m_radius = r; changed(); } }
void GradientRect::setBorderColor(const QColor &c) { if (m_borderColor != c) { m_borderColor = c; changed(); } }
void GradientRect::setBorderWidth(qreal w) { if (m_borderWidth != w) { m_borderWidth = w; changed(); } }

void GradientRect::paint(QPainter *p)
{
    const QRectF r(0, 0, width(), height());
    if (r.isEmpty())
        return;
    QPointF end;
    switch (m_direction) {
    case Direction::Diagonal: end = r.bottomRight(); break;
    case Direction::Vertical: end = r.bottomLeft(); break;
    case Direction::Horizontal: end = r.topRight(); break;
    }
    QLinearGradient g(r.topLeft(), end);
    g.setColorAt(0, m_start);
    g.setColorAt(1, m_end);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(g);
    const qreal radius = std::min({m_radius, r.width() / 2, r.height() / 2});
    p->drawRoundedRect(r, radius, radius);
    if (m_borderWidth > 0 && m_borderColor.alpha() > 0) {
        const qreal h = m_borderWidth / 2;
        const QRectF b = r.adjusted(h, h, -h, -h);
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(m_borderColor, m_borderWidth));
        const qreal br = std::max<qreal>(0, radius - h);
        p->drawRoundedRect(b, br, br);
    }
}

// --- RadialGlow ---

RadialGlow::RadialGlow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RadialGlow::setColor(const QColor &c)
{
    if (m_color == c)
        return;
    m_color = c;
    update();
    Q_EMIT colorChanged();
}

void RadialGlow::paint(QPainter *p)
{
    const QRectF r(0, 0, width(), height());
    if (r.isEmpty())
        return;
    QRadialGradient g(r.center(), std::min(r.width(), r.height()) / 2);
    QColor clear = m_color;
    clear.setAlpha(0);
    g.setColorAt(0, m_color);
    g.setColorAt(1, clear);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(g);
    p->drawEllipse(r);
}

// --- BoxShadow ---

BoxShadow::BoxShadow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BoxShadow::changed()
{
    m_cache = QImage();
    update();
    Q_EMIT lookChanged();
}

void BoxShadow::setColor(const QColor &c) { if (m_color != c) { m_color = c; m_cache = QImage(); update(); Q_EMIT lookChanged(); } }
void BoxShadow::setBlur(qreal b) { if (m_blur != b) { m_blur = b; changed(); } }
void BoxShadow::setSpread(qreal s) { if (m_spread != s) { m_spread = s; changed(); } }
void BoxShadow::setRadius(qreal r) { if (m_radius != r) { m_radius = r; changed(); } }

namespace {

// One pass of a box blur of radius r over a row or column of alpha values.
void boxBlurLine(const uchar *in, uchar *out, int n, int stride, int r)
{
    if (n <= 0)
        return;
    const int window = 2 * r + 1;
    int sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += in[std::clamp(i, 0, n - 1) * stride];
    for (int i = 0; i < n; ++i) {
        out[i * stride] = uchar(sum / window);
        const int add = std::min(i + r + 1, n - 1);
        const int sub = std::max(i - r, 0);
        sum += in[add * stride] - in[sub * stride];
    }
}

void boxBlur(std::vector<uchar> &a, int w, int h, int r)
{
    if (r < 1)
        return;
    std::vector<uchar> tmp(a.size());
    for (int y = 0; y < h; ++y)
        boxBlurLine(a.data() + y * w, tmp.data() + y * w, w, 1, r);
    for (int x = 0; x < w; ++x)
        boxBlurLine(tmp.data() + x, a.data() + x, h, w, r);
}

} // namespace

QImage BoxShadow::shadowMask(QSize size, qreal blur, qreal spread, qreal radius)
{
    if (size.isEmpty())
        return {};
    QImage shape(size, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(blur - spread, blur - spread,
                                                                       -(blur - spread), -(blur - spread));
        const qreal rr = std::max<qreal>(0, radius + spread);
        p.drawRoundedRect(box, rr, rr);
    }
    // Three box passes approximate a gaussian whose spread reaches about `blur`.
    const int w = size.width(), h = size.height();
    std::vector<uchar> a(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(a.data() + std::size_t(y) * w, shape.constScanLine(y), std::size_t(w));
    const int r = std::max(1, int(std::lround(blur / 3.0)));
    for (int pass = 0; pass < 3; ++pass)
        boxBlur(a, w, h, r);
    QImage out(size, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(y), a.data() + std::size_t(y) * w, std::size_t(w));
    return out;
}

void BoxShadow::paint(QPainter *p)
{
    const QSize size(int(std::ceil(width())), int(std::ceil(height())));
    if (size.isEmpty() || m_color.alpha() == 0)
        return;
    if (m_cache.isNull() || m_cacheSize != size) {
        const QImage mask = shadowMask(size, m_blur, m_spread, m_radius);
        m_cache = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_cache.fill(Qt::transparent);
        QPainter cp(&m_cache);
        cp.drawImage(0, 0, mask);
        cp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        cp.fillRect(m_cache.rect(), m_color);
        cp.end();
        m_cacheSize = size;
    }
    p->drawImage(0, 0, m_cache);
}

} // namespace lunor::ui
