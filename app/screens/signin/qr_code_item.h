#pragma once
// The QR code of a text, drawn as black square modules on white with no margin of its
// own (the panel around it gives the quiet zone). Error correction level M, the symbol
// version chosen for the data, the text encoded byte for byte (case kept).

#include <QQuickPaintedItem>
#include <QString>
#include <QVector>

namespace lunor {

namespace qr_code {

struct Matrix
{
    int size = 0;          // modules per side; 0 when the text could not be encoded
    QVector<bool> dark;    // row-major, size * size
    bool at(int x, int y) const { return dark.at(y * size + x); }
};

Matrix encode(const QString &text);

} // namespace qr_code

class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int modules() const { return m_matrix.size; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    qr_code::Matrix m_matrix;
};

} // namespace lunor
