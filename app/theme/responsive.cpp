#include "theme/responsive.h"

#include <QMetaEnum>
#include <QWindow>

#include <array>

namespace lunor {

QString deviceClassText(DeviceClass c)
{
    const QMetaEnum e = QMetaEnum::fromType<DeviceClassNs::DeviceClass>();
    return QStringLiteral("DeviceClass.") + QString::fromLatin1(e.valueToKey(int(c)));
}

Responsive::Responsive(QObject *parent)
    : QObject(parent)
{
}

Responsive &Responsive::instance()
{
    static Responsive *r = new Responsive;
    return *r;
}

DeviceClass Responsive::classFor(qreal w)
{
    if (w >= 1600)
        return DeviceClass::tv;
    if (w >= 1200)
        return DeviceClass::desktop;
    if (w >= 900)
        return DeviceClass::tabletLarge;
    if (w >= 600)
        return DeviceClass::tablet;
    if (w >= 400)
        return DeviceClass::phoneLarge;
    return DeviceClass::phone;
}

QVariant Responsive::pick(DeviceClass c, const QVariant &fallback, const PickValues &v)
{
    using Slot = const std::optional<QVariant> *;
    std::array<Slot, 3> chain{};
    switch (c) {
    case DeviceClass::phone: chain = {&v.phone, nullptr, nullptr}; break;
    case DeviceClass::phoneLarge: chain = {&v.phoneLarge, &v.phone, nullptr}; break;
    case DeviceClass::tablet: chain = {&v.tablet, &v.phoneLarge, &v.phone}; break;
    case DeviceClass::tabletLarge: chain = {&v.tabletLarge, &v.tablet, nullptr}; break;
    case DeviceClass::desktop: chain = {&v.desktop, &v.tabletLarge, &v.tablet}; break;
    case DeviceClass::tv: chain = {&v.tv, &v.desktop, &v.tabletLarge}; break;
    }
    for (Slot s : chain) {
        if (s && s->has_value())
            return **s;
    }
    return fallback;
}

qreal Responsive::spFor(DeviceClass c, qreal n)
{
    static constexpr std::array<qreal, 6> factor{1.0, 1.05, 1.2, 1.3, 1.4, 1.4};
    return n * 4.0 * factor[std::size_t(c)];
}

qreal Responsive::fsFor(DeviceClass c, qreal size)
{
    static constexpr std::array<qreal, 6> factor{0.92, 1.0, 1.08, 1.14, 1.2, 1.2};
    return size * factor[std::size_t(c)];
}

qreal Responsive::masterListWidthFor(DeviceClass c)
{
    static constexpr std::array<qreal, 6> width{240, 300, 320, 360, 380, 380};
    return width[std::size_t(c)];
}

void Responsive::setWidth(qreal w)
{
    setSize({w, m_size.height()});
}

void Responsive::setHeight(qreal h)
{
    setSize({m_size.width(), h});
}

void Responsive::setSize(QSizeF size)
{
    if (size == m_size)
        return;
    m_size = size;
    Q_EMIT metricsChanged();
}

void Responsive::watch(QWindow *window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (!window)
        return;
    auto update = [this] {
        if (m_window)
            setSize(QSizeF(m_window->width(), m_window->height()));
    };
    connect(window, &QWindow::widthChanged, this, update);
    connect(window, &QWindow::heightChanged, this, update);
    update();
}

QVariant Responsive::pick(int deviceClass, const QVariant &fallback, const QVariantMap &values) const
{
    auto slot = [&](const char *key) -> std::optional<QVariant> {
        const auto it = values.constFind(QLatin1String(key));
        if (it == values.constEnd() || !it->isValid() || it->isNull())
            return std::nullopt;
        return *it;
    };
    const PickValues v{slot("phone"), slot("phoneLarge"), slot("tablet"),
                       slot("tabletLarge"), slot("desktop"), slot("tv")};
    const int c = std::clamp(deviceClass, 0, int(DeviceClass::tv));
    return pick(DeviceClass(c), fallback, v);
}

QString Responsive::deviceClassName(int deviceClass) const
{
    return deviceClassText(DeviceClass(std::clamp(deviceClass, 0, int(DeviceClass::tv))));
}

} // namespace lunor
