#include "platform/registry.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcPlatform, "lunor.platform", QtInfoMsg)

namespace lunor::platform {

Registry &Registry::instance()
{
    static Registry registry;
    return registry;
}

bool Registry::registerGuarded(const char *key, const std::function<void(Registry &)> &step)
{
    try {
        step(*this);
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcPlatform) << "plug-in" << key << "failed to register:" << e.what();
    } catch (...) {
        qCWarning(lcPlatform) << "plug-in" << key << "failed to register";
    }
    m_failures.append(QString::fromLatin1(key));
    return false;
}

void Registry::clear()
{
    m_services.clear();
    m_order.clear();
    m_failures.clear();
}

} // namespace lunor::platform
