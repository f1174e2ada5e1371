/*
 * Turns rejected requests into at most one signal until the flag is cleared, using a process-wide
 * flag and a counter.
 */
#include "services/session_guard.h"

#include "services/local_storage.h"

namespace lunor {

SessionGuard &SessionGuard::instance()
{
    static SessionGuard *guard = new SessionGuard;
    return *guard;
}

int SessionGuard::revoked()
{
    return instance().m_revoked;
}

bool SessionGuard::reported()
{
    return instance().m_reported;
}

void SessionGuard::clearReported()
{
    instance().m_reported = false;
}

void SessionGuard::reportUnauthorized(const std::optional<QString> &token)
{
    const std::optional<QString> stored = LocalStorage::getToken();
    if (!stored || stored->isEmpty())
        return;
    // A reply to a session that is already over says nothing about this one.
    if (token && *token != *stored)
        return;
    SessionGuard &guard = instance();
    if (guard.m_reported)
        return;
    // Flag and counter change before the emit: a directly connected slot sees both updated, a
    // nested report stops at the check above, and a clearReported made by the slot is not
    // overwritten.
    guard.m_reported = true;
    ++guard.m_revoked;
    emit guard.revokedChanged(guard.m_revoked);
}

#ifdef LUNOR_TESTING
void SessionGuard::resetForTests()
{
    SessionGuard &guard = instance();
    guard.m_revoked = 0;
    guard.m_reported = false;
}
#endif

} // namespace lunor
