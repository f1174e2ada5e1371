#include "screens/signin/qr_code_item.h"

#include <QPainter>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace lunor {

namespace qr_code {

Matrix encode(const QString &text)
{
    Matrix m;
    if (text.isEmpty())
        return m;
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return m;
    m.size = code->width;
    m.dark.resize(m.size * m.size);
    for (int i = 0; i < m.size * m.size; ++i)
        m.dark[i] = (code->data[i] & 0x01) != 0;
    return m;
}

} // namespace qr_code

QrCodeItem::QrCodeItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setFillColor(Qt::white);
}

void QrCodeItem::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    m_matrix = qr_code::encode(text);
    emit textChanged();
    update();
}

void QrCodeItem::paint(QPainter *painter)
{
    if (m_matrix.size == 0)
        return;
    const qreal side = std::min(width(), height());
    const qreal module = side / m_matrix.size;
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < m_matrix.size; ++y) {
        for (int x = 0; x < m_matrix.size; ++x) {
            if (!m_matrix.at(x, y))
                continue;
            // Edges on whole pixels so neighbouring modules meet without seams.
            const qreal left = std::floor(x * module), top = std::floor(y * module);
            const qreal right = std::floor((x + 1) * module), bottom = std::floor((y + 1) * module);
            painter->drawRect(QRectF(left, top, right - left, bottom - top));
        }
    }
}

} // namespace lunor
