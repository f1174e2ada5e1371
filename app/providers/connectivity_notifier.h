#pragma once
// ConnectivityNotifier: the application-wide offline flag and the reachability watch.
//
// Service calls report here whether the panel answered (reportSuccess) or a request
// failed below the adapter (reportFailure). While the flag is set, the watch sends a
// HEAD request to the panel's origin on a growing schedule (5, 10, 20, then every
// 30 s) until any answer comes back. Going online again emits one `reconnected`,
// delivered through the event loop, never from inside the call that cleared the flag.
//
// A panel that answers the probe but fails the next call right away does not send the
// watch back to its first delay: a failure within 60 s of a reconnection carries on
// the schedule where it stood, so such a panel is not re-asked every 5 s.

#include "utils/clock.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>

namespace lunor {

class ConnectivityNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool offline READ isOffline NOTIFY offlineChanged)

public:
    static constexpr std::chrono::milliseconds kProbeDeadline{5000};
    static constexpr qint64 kReconnectGraceMs = 60'000;

    static ConnectivityNotifier &instance();

    bool isOffline() const { return m_offline; }

    // A reply came back (from a service call or the probe): clears the flag.
    void reportSuccess();
    // A service call failed below the adapter (time-out, socket, undecodable answer):
    // sets the flag and starts the probes. Nothing while already offline.
    void reportFailure();

    // The delay of the probe for a given attempt counter.
    static std::chrono::milliseconds probeDelay(int attempt);

#ifdef LUNOR_TESTING
    void resetForTests();
    bool probePending() const { return m_probeTimer.isActive(); }
    int attempt() const { return m_attempt; }
#endif

signals:
    void offlineChanged(bool offline);
    // Back online after a failure. Queued: listeners run from the event loop.
    void reconnected();
    // A probe came back (before its outcome is applied); not for probes a service
    // call overtook.
    void probed(bool reachable);

private:
    ConnectivityNotifier() = default;
    void scheduleProbe();
    QCoro::Task<> probe();

    bool m_offline = false;
    int m_attempt = 0;
    // Attempts made before the last reconnection, and when it happened (monotonic).
    int m_attemptBeforeReconnect = 0;
    std::optional<qint64> m_reconnectedAtMs;
    // Grows on every change of the flag: a probe answered after a change is stale.
    quint64 m_generation = 0;
    Timer m_probeTimer;
};

} // namespace lunor
