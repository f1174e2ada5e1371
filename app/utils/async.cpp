#include "utils/async.h"

#include "utils/log.h"

namespace lunor {

namespace detail {

QCoro::Task<> detachRunner(QCoro::Task<> task, QByteArray label)
{
    try {
        co_await task;
    } catch (const std::exception &e) {
        qCDebug(lcApp, "%s failed: %s", label.constData(), e.what());
    } catch (...) {
        qCDebug(lcApp, "%s failed: unknown error", label.constData());
    }
}

} // namespace detail

void detach(QCoro::Task<> task, const char *label)
{
    // The runner's own task is dropped on purpose: a QCoro task that is not awaited
    // runs on and frees itself when it ends.
    detail::detachRunner(std::move(task), QByteArray(label ? label : "task"));
}

LifetimeGuard::LifetimeGuard()
    : m_alive(std::make_shared<const bool>(true))
{
}

LifetimeGuard::~LifetimeGuard() = default;

LifetimeGuard::LifetimeGuard(const LifetimeGuard &)
    : LifetimeGuard()
{
}

LifetimeGuard &LifetimeGuard::operator=(const LifetimeGuard &)
{
    return *this; // the object's own lifetime does not change
}

LifetimeGuard::Token LifetimeGuard::token() const
{
    return Token(m_alive);
}

} // namespace lunor
