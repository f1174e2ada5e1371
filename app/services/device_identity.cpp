#include "services/device_identity.h"

#include "platform/registry.h"
#include "platform/services.h"
#include "services/local_storage.h"

#include <QRandomGenerator>

#include <array>
#include <exception>
#include <optional>

namespace lunor {

namespace {

std::optional<QString> &rememberedName()
{
    static std::optional<QString> name;
    return name;
}

QString askComputerName()
{
    try {
        if (const auto info = platform::Registry::instance().get<platform::DeviceInfo>())
            return info->computerName();
    } catch (const std::exception &) {
        // No name is not an error: the fallback names the device.
    }
    return {};
}

} // namespace

QString DeviceIdentity::newUid()
{
    std::array<quint8, 16> bytes{};
    QRandomGenerator *random = QRandomGenerator::system();
    for (quint8 &byte : bytes)
        byte = quint8(random->bounded(256));
    bytes[6] = quint8((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = quint8((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant

    static const char digits[] = "0123456789abcdef";
    QString text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += QLatin1Char('-');
        text += QLatin1Char(digits[bytes[i] >> 4]);
        text += QLatin1Char(digits[bytes[i] & 0x0F]);
    }
    return text;
}

QCoro::Task<QString> DeviceIdentity::uid()
{
    if (const std::optional<QString> stored = LocalStorage::getDeviceUid(); stored && !stored->isEmpty())
        co_return *stored;
    const QString created = newUid();
    co_await LocalStorage::setDeviceUid(created);
    co_return created;
}

QCoro::Task<QString> DeviceIdentity::name()
{
    std::optional<QString> &remembered = rememberedName();
    if (!remembered) {
        QString name = askComputerName().trimmed();
        if (name.isEmpty())
            name = QString::fromLatin1(kFallbackName);
        remembered = name;
    }
    co_return QString(*remembered); // a copy: QCoro moves from what it is given
}

QCoro::Task<Json> DeviceIdentity::fields()
{
    const QString device = co_await name();
    const QString id = co_await uid();
    co_return Json::object({{QStringLiteral("device"), device}, {QStringLiteral("uid"), id}});
}

#ifdef LUNOR_TESTING
void DeviceIdentity::resetForTests()
{
    rememberedName().reset();
}
#endif

} // namespace lunor
