#pragma once
// Responsive sizing by device class.
//
// The device class comes from the window's logical width alone: >= 1600 tv,
// >= 1200 desktop, >= 900 tabletLarge, >= 600 tablet, >= 400 phoneLarge, else phone
// (each bound belongs to the larger class). Spacings come in units of 4 logical pixels
// times the class factor, font sizes are scaled by the class, and `pick` chooses a
// value per class with fixed fallback chains.
//
// QML reads the Responsive singleton, which follows the application window; bindings
// depend on its properties (deviceClass, spUnit, fsScale, ...), so pass deviceClass to
// pick() from QML to have the binding follow the class.

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QWindow;

namespace lunor {

class DeviceClassNs
{
    Q_GADGET
public:
    enum DeviceClass { phone, phoneLarge, tablet, tabletLarge, desktop, tv };
    Q_ENUM(DeviceClass)
};
using DeviceClass = DeviceClassNs::DeviceClass;

// "DeviceClass.<member>".
QString deviceClassText(DeviceClass c);

struct PickValues
{
    std::optional<QVariant> phone, phoneLarge, tablet, tabletLarge, desktop, tv;
};

class Responsive : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY metricsChanged)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY metricsChanged)
    Q_PROPERTY(int deviceClass READ deviceClassInt NOTIFY metricsChanged)
    Q_PROPERTY(bool landscape READ landscape NOTIFY metricsChanged)
    // Landscape and at least tablet: the wide layouts.
    Q_PROPERTY(bool wide READ wide NOTIFY metricsChanged)
    Q_PROPERTY(bool tv READ tv CONSTANT)
    // Pixels per spacing unit (4 × class factor) and the font scale of the class.
    Q_PROPERTY(qreal spUnit READ spUnit NOTIFY metricsChanged)
    Q_PROPERTY(qreal fsScale READ fsScale NOTIFY metricsChanged)
    Q_PROPERTY(qreal masterListWidth READ masterListWidth NOTIFY metricsChanged)

public:
    explicit Responsive(QObject *parent = nullptr);
    static Responsive &instance();

    // --- Pure rules ---
    static DeviceClass classFor(qreal logicalWidth);
    static QVariant pick(DeviceClass c, const QVariant &fallback, const PickValues &values);
    static qreal spFor(DeviceClass c, qreal n);
    static qreal fsFor(DeviceClass c, qreal size);
    static qreal masterListWidthFor(DeviceClass c);

    // --- The current window ---
    qreal width() const { return m_size.width(); }
    qreal height() const { return m_size.height(); }
    void setWidth(qreal w);
    void setHeight(qreal h);
    void setSize(QSizeF size);
    // Follows the window's size from now on.
    void watch(QWindow *window);

    DeviceClass deviceClass() const { return classFor(width()); }
    int deviceClassInt() const { return int(deviceClass()); }
    bool landscape() const { return width() > height(); }
    bool wide() const { return landscape() && deviceClass() >= DeviceClass::tablet; }
    // Never set in this system: the TV branches of screens do not apply.
    bool tv() const { return false; }
    qreal spUnit() const { return spFor(deviceClass(), 1); }
    qreal fsScale() const { return fsFor(deviceClass(), 1); }
    qreal masterListWidth() const { return masterListWidthFor(deviceClass()); }
    qreal sp(qreal n) const { return spFor(deviceClass(), n); }
    qreal fs(qreal size) const { return fsFor(deviceClass(), size); }
    // Zero on every side.
    qreal tvSafePadding() const { return 0; }

    // QML: pick(Responsive.deviceClass, 360, {phone: 320, tablet: 400, tv: 480}).
    Q_INVOKABLE QVariant pick(int deviceClass, const QVariant &fallback, const QVariantMap &values) const;
    Q_INVOKABLE QString deviceClassName(int deviceClass) const;

Q_SIGNALS:
    void metricsChanged();

private:
    QSizeF m_size{1280, 720};
    QPointer<QWindow> m_window;
};

} // namespace lunor
