#include "providers/connectivity_notifier.h"

namespace lunor {

ConnectivityNotifier &ConnectivityNotifier::instance()
{
    // Lives for the whole run; never destroyed, so that late callers during shutdown
    // still find it.
    static ConnectivityNotifier *notifier = new ConnectivityNotifier;
    return *notifier;
}

void ConnectivityNotifier::reportSuccess()
{
    setOffline(false);
}

void ConnectivityNotifier::reportFailure()
{
    setOffline(true);
}

void ConnectivityNotifier::setOffline(bool offline)
{
    if (m_offline == offline)
        return;
    m_offline = offline;
    emit offlineChanged(offline);
}

#ifdef LUNOR_TESTING
void ConnectivityNotifier::resetForTests()
{
    setOffline(false);
}
#endif

} // namespace lunor
