// The reachability watch against the test panel, on the virtual clock: the probe
// schedule while the panel refuses connections, the 5-s limit of a held probe, any
// status counting as an answer, a late probe after a service call, and a panel that
// answers the probe but keeps failing calls.

#include "support/panel_fixture.h"

#include "providers/connectivity_notifier.h"
#include "services/sablewave_backend.h"
#include "utils/clock.h"
#include "utils/http.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lunor;
using namespace std::chrono_literals;
using test::PanelFault;
using test::TestPanel;

namespace {

constexpr int kWaitMs = 10'000; // bound on real waiting for a loopback answer

class ConnectivityWatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<TestPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    void SetUp() override
    {
        panel().reset();
        HttpClient::setTestCaFile(QString::fromStdString(panel().caPath()));
        SablewaveBackend::resetForTests();
        ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel().httpsOrigin()))));
        watch().resetForTests();
        QCoreApplication::processEvents(); // an earlier test's queued reconnection
        panel().clearLog();
    }
    void TearDown() override
    {
        watch().resetForTests();
        panel().reset();
        SablewaveBackend::setOriginForTests(QUrl());
        HttpClient::setTestCaFile(QString());
    }

    static TestPanel &panel() { return *s_panel; }
    static ConnectivityNotifier &watch() { return ConnectivityNotifier::instance(); }
    // The probes the panel received.
    static std::vector<test::PanelLogEntry> heads()
    {
        std::vector<test::PanelLogEntry> out;
        for (auto &entry : panel().log())
            if (entry.method == "HEAD" && entry.path == "/")
                out.push_back(std::move(entry));
        return out;
    }

    // Moves the clock a second at a time until the probe timer fires (at most
    // `limitSeconds`), lets that probe settle, and returns the seconds it took; -1
    // when no probe fired.
    int secondsToNextProbe(int limitSeconds = 40)
    {
        for (int s = 1; s <= limitSeconds; ++s) {
            m_clock->advance(1s);
            if (!watch().probePending()) {
                settleProbe();
                return s;
            }
        }
        return -1;
    }
    // Waits (bounded, in real time) until the probe in flight has settled: the next
    // one is scheduled or the flag is clear.
    void settleProbe()
    {
        EXPECT_TRUE(QTest::qWaitFor([] { return watch().probePending() || !watch().isOffline(); }, kWaitMs));
    }

    std::shared_ptr<VirtualClock> m_clock = std::make_shared<VirtualClock>();
    ScopedClock m_scoped{m_clock};
    static inline std::unique_ptr<TestPanel> s_panel;
};

TEST_F(ConnectivityWatch, UnreachableThenBackOnTheGrowingSchedule)
{
    QSignalSpy reconnections(&watch(), &ConnectivityNotifier::reconnected);
    QSignalSpy probes(&watch(), &ConnectivityNotifier::probed);
    panel().down(600);
    watch().reportFailure();
    std::vector<int> at;
    int elapsed = 0;
    for (int i = 0; i < 5; ++i) {
        const int s = secondsToNextProbe();
        ASSERT_GT(s, 0);
        elapsed += s;
        at.push_back(elapsed);
        ASSERT_TRUE(watch().isOffline());
    }
    EXPECT_EQ(at, (std::vector<int>{5, 15, 35, 65, 95}));
    ASSERT_EQ(probes.count(), 5);
    EXPECT_FALSE(probes.last()[0].toBool());

    panel().reset(); // the panel is back
    EXPECT_EQ(secondsToNextProbe(), 30);
    EXPECT_FALSE(watch().isOffline());
    EXPECT_FALSE(watch().probePending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return reconnections.count() == 1; }, kWaitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(reconnections.count(), 1);
    ASSERT_EQ(probes.count(), 6);
    EXPECT_TRUE(probes.last()[0].toBool());
    EXPECT_FALSE(heads().empty());
}

TEST_F(ConnectivityWatch, HeldProbeEndsAfterFiveSecondsAndAnyStatusAnswers)
{
    panel().down(600, /*hang=*/true);
    watch().reportFailure();
    m_clock->advance(5s); // the probe goes out and is held
    ASSERT_FALSE(watch().probePending());
    ASSERT_TRUE(QTest::qWaitFor([] { return !heads().empty(); }, kWaitMs));
    m_clock->advance(4999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(watch().probePending());
    m_clock->advance(1ms); // its 5 s are up: unreachable, the next probe 10 s later
    settleProbe();
    EXPECT_TRUE(watch().isOffline());
    EXPECT_TRUE(watch().probePending());

    panel().reset();
    PanelFault fault;
    fault.path = "/";
    fault.method = "HEAD";
    fault.status = 500;
    panel().fault(fault);
    EXPECT_EQ(secondsToNextProbe(), 10);
    EXPECT_FALSE(watch().isOffline());
}

TEST_F(ConnectivityWatch, LateProbeAfterAServiceCallDoesNothing)
{
    QSignalSpy reconnections(&watch(), &ConnectivityNotifier::reconnected);
    QSignalSpy probes(&watch(), &ConnectivityNotifier::probed);
    PanelFault fault;
    fault.path = "/";
    fault.method = "HEAD";
    fault.delayMs = 300;
    panel().fault(fault);
    watch().reportFailure();
    m_clock->advance(5s); // the probe is on its way
    watch().reportSuccess(); // a service call came back first
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const auto log = heads();
            return !log.empty() && log.back().status != 0;
        },
        kWaitMs));
    QTest::qWait(50); // let the answer reach the probe
    EXPECT_FALSE(watch().isOffline());
    EXPECT_FALSE(watch().probePending());
    EXPECT_EQ(reconnections.count(), 1);
    EXPECT_EQ(probes.count(), 0);
}

TEST_F(ConnectivityWatch, AnsweringPanelThatFailsCallsIsAskedOnTheGrowingSchedule)
{
    // The probe is answered each time, and the refetch fails at once.
    std::vector<int> gaps;
    for (int i = 0; i < 5; ++i) {
        watch().reportFailure();
        gaps.push_back(secondsToNextProbe());
        ASSERT_FALSE(watch().isOffline());
    }
    EXPECT_EQ(gaps, (std::vector<int>{5, 10, 20, 30, 30}));
    m_clock->advance(60s);
    watch().reportFailure();
    EXPECT_EQ(secondsToNextProbe(), 5);
}

} // namespace
