#pragma once
// The registry of platform services. The runner fills it in a fixed order before the
// application's entry routine runs; the application reads it through typed interfaces.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace lunor::platform {

class Registry {
public:
    static Registry &instance();

    // Registers `service` under the interface T. A later registration replaces an
    // earlier one (tests swap in fakes this way).
    template <class T>
    void provide(std::shared_ptr<T> service)
    {
        m_services[std::type_index(typeid(T))] = std::static_pointer_cast<void>(std::move(service));
        m_order.append(QString::fromLatin1(T::kKey));
    }

    // The service registered for T, or null when none was (callers fall back to the
    // documented default).
    template <class T>
    std::shared_ptr<T> get() const
    {
        auto it = m_services.find(std::type_index(typeid(T)));
        if (it == m_services.end())
            return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    // Runs one registration step; a step that throws is reported and start-up goes on.
    // Returns whether the step succeeded.
    bool registerGuarded(const char *key, const std::function<void(Registry &)> &step);

    // The keys in the order they were registered.
    QStringList order() const { return m_order; }
    QStringList failures() const { return m_failures; }

    void clear();

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_services;
    QStringList m_order;
    QStringList m_failures;
};

} // namespace lunor::platform
