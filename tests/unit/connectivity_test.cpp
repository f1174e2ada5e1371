// The offline flag without any probe answering: one change per state change, the
// reconnection event delivered once and only through the event loop, the probe
// schedule's delays, and a failure soon after a reconnection carrying on the schedule.

#include "providers/connectivity_notifier.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <memory>

using namespace lunor;
using namespace std::chrono_literals;

namespace {

class Connectivity : public ::testing::Test {
protected:
    void SetUp() override
    {
        watch().resetForTests();
        QCoreApplication::processEvents(); // an earlier test's queued reconnection
    }
    void TearDown() override { watch().resetForTests(); }
    static ConnectivityNotifier &watch() { return ConnectivityNotifier::instance(); }

    std::shared_ptr<VirtualClock> m_clock = std::make_shared<VirtualClock>();
    ScopedClock m_scoped{m_clock};
};

TEST_F(Connectivity, ProbeDelays)
{
    const std::chrono::milliseconds expected[] = {5s, 10s, 20s, 30s, 30s, 30s};
    for (int attempt = 0; attempt < 6; ++attempt)
        EXPECT_EQ(ConnectivityNotifier::probeDelay(attempt), expected[attempt]) << attempt;
}

TEST_F(Connectivity, FailuresWhileOfflineChangeNothing)
{
    QSignalSpy changes(&watch(), &ConnectivityNotifier::offlineChanged);
    watch().reportFailure();
    watch().reportFailure();
    watch().reportFailure();
    EXPECT_TRUE(watch().isOffline());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toBool(), true);
    EXPECT_EQ(m_clock->pendingTimers(), 1);
    EXPECT_TRUE(watch().probePending());
    EXPECT_EQ(watch().attempt(), 1); // the first probe, 5 s away
    m_clock->advance(4999ms);
    EXPECT_TRUE(watch().probePending());
}

TEST_F(Connectivity, SuccessWhileOfflineEmitsOneQueuedReconnection)
{
    QSignalSpy changes(&watch(), &ConnectivityNotifier::offlineChanged);
    QSignalSpy reconnections(&watch(), &ConnectivityNotifier::reconnected);
    watch().reportSuccess(); // online already: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(reconnections.count(), 0);

    watch().reportFailure();
    watch().reportSuccess();
    EXPECT_FALSE(watch().isOffline());
    EXPECT_FALSE(watch().probePending());
    EXPECT_EQ(m_clock->pendingTimers(), 0);
    EXPECT_EQ(watch().attempt(), 0);
    EXPECT_EQ(reconnections.count(), 0); // not from inside the call that cleared the flag
    watch().reportSuccess();
    QCoreApplication::processEvents();
    EXPECT_EQ(reconnections.count(), 1);
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes[1][0].toBool(), false);

    // A listener that connects after the event does not get it.
    int late = 0;
    const auto connection =
        QObject::connect(&watch(), &ConnectivityNotifier::reconnected, &watch(), [&late] { ++late; });
    QCoreApplication::processEvents();
    EXPECT_EQ(late, 0);
    QObject::disconnect(connection);
}

TEST_F(Connectivity, FailureSoonAfterReconnectionKeepsTheSchedule)
{
    // Each probe answered, each next call failing at once: 5, 10, 20, then 30 s.
    const int expectedAttempt[] = {1, 2, 3, 4, 5};
    for (int round = 0; round < 5; ++round) {
        watch().reportFailure();
        EXPECT_EQ(watch().attempt(), expectedAttempt[round]) << round;
        m_clock->advance(1s);
        watch().reportSuccess(); // as the probe or a service call would
        m_clock->advance(59s - 1ms);
    }
    // A minute after the last reconnection the schedule starts over.
    m_clock->advance(1001ms); // 60 s since the last reconnection
    watch().reportFailure();
    EXPECT_EQ(watch().attempt(), 1);
    EXPECT_EQ(ConnectivityNotifier::probeDelay(0), 5s);
}

} // namespace
