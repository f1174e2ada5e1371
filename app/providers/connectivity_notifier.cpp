#include "providers/connectivity_notifier.h"

#include "services/api_service.h"
#include "services/sablewave_backend.h"
#include "utils/async.h"
#include "utils/http.h"

#include <QMetaObject>

#include <algorithm>

namespace lunor {

ConnectivityNotifier &ConnectivityNotifier::instance()
{
    // Lives for the whole run; never destroyed, so that late callers during shutdown
    // still find it.
    static ConnectivityNotifier *notifier = new ConnectivityNotifier;
    return *notifier;
}

std::chrono::milliseconds ConnectivityNotifier::probeDelay(int attempt)
{
    static constexpr std::chrono::milliseconds delays[] = {std::chrono::seconds(5), std::chrono::seconds(10),
                                                           std::chrono::seconds(20), std::chrono::seconds(30)};
    return delays[std::clamp(attempt, 0, 3)];
}

void ConnectivityNotifier::reportFailure()
{
    if (m_offline)
        return; // the schedule keeps running
    m_offline = true;
    ++m_generation;
    emit offlineChanged(true);
    const bool soonAfterReconnect = m_reconnectedAtMs
        && Clock::instance().monotonicMs() - *m_reconnectedAtMs < kReconnectGraceMs;
    m_attempt = soonAfterReconnect ? m_attemptBeforeReconnect : 0;
    scheduleProbe();
}

void ConnectivityNotifier::reportSuccess()
{
    if (!m_offline)
        return;
    m_offline = false;
    ++m_generation;
    m_probeTimer.stop();
    m_attemptBeforeReconnect = m_attempt;
    m_reconnectedAtMs = Clock::instance().monotonicMs();
    m_attempt = 0;
    emit offlineChanged(false);
    QMetaObject::invokeMethod(this, &ConnectivityNotifier::reconnected, Qt::QueuedConnection);
}

void ConnectivityNotifier::scheduleProbe()
{
    m_probeTimer.stop();
    const std::chrono::milliseconds delay = probeDelay(m_attempt);
    ++m_attempt;
    m_probeTimer.start(delay, [this] { detach(probe(), "connectivity probe"); });
}

QCoro::Task<> ConnectivityNotifier::probe()
{
    if (!m_offline)
        co_return;
    const quint64 generation = m_generation;
    const QUrl address = SablewaveBackend::originUrl("/");
    HttpOptions opts;
    opts.deadline = kProbeDeadline;
    bool reachable = false;
    try {
        // Any answer, whatever its status, means the panel can be reached.
        co_await ApiService::client().head(address, opts);
        reachable = true;
    } catch (const std::exception &) {
        // The probe's own failure is its signal; nothing to report further.
    }
    if (!m_offline || generation != m_generation)
        co_return; // a service call settled it meanwhile
    emit probed(reachable);
    if (reachable)
        reportSuccess();
    else
        scheduleProbe();
}

#ifdef LUNOR_TESTING
void ConnectivityNotifier::resetForTests()
{
    m_probeTimer.stop();
    ++m_generation;
    m_attempt = 0;
    m_attemptBeforeReconnect = 0;
    m_reconnectedAtMs.reset();
    if (m_offline) {
        m_offline = false;
        emit offlineChanged(false);
    }
}
#endif

} // namespace lunor
