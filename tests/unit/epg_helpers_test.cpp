// Guide entries read against the clock (at the edges of a programme's window), and the
// bounded concurrency that screens fill missing guides with.

#include "utils/async.h"
#include "utils/clock.h"
#include "utils/concurrency.h"
#include "utils/epg_helpers.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace lunor;
using namespace lunor::epg_helpers;
using namespace std::chrono_literals;

namespace {

// Entries at whole epoch seconds; the clock starts at `kNow`.
constexpr qint64 kNow = 1'767'225'600; // 2026-01-01T00:00:00Z

// The EPG constructor takes its times as decimal strings, which is why other tests can pass it
// unreadable ones.
EPG entry(qint64 start, qint64 stop, const char *title = "P")
{
    return EPG(QString::number(start), QString::number(stop), QString::fromUtf8(title));
}

class EpgHelpers : public ::testing::Test {
protected:
    // Declared before scoped, which is initialised from it; members are built in this order.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scoped{clock};
};

TEST_F(EpgHelpers, TheProgrammeOnAirIncludesBothEdgesOfItsWindow)
{
    // "ending" and "starting" share the second kNow, so both cover the starting moment.
    const std::vector<EPG> entries = {entry(kNow - 3600, kNow - 1800, "before"), entry(kNow - 1800, kNow, "ending"),
                                      entry(kNow, kNow + 1800, "starting")};
    // At exactly its stop second an entry is still on air, and it comes first.
    ASSERT_NE(epgCurrentProgram(entries), nullptr);
    EXPECT_EQ(epgCurrentProgram(entries)->title(), QStringLiteral("ending"));
    // One millisecond past the stop is already off air, so the comparison is finer than whole
    // seconds.
    clock->advance(1ms);
    EXPECT_EQ(epgCurrentProgram(entries)->title(), QStringLiteral("starting"));
    // Lands exactly on kNow + 1800, the stop of "starting", where it is still on air.
    clock->advance(1800s - 1ms);
    EXPECT_EQ(epgCurrentProgram(entries)->title(), QStringLiteral("starting"));
    clock->advance(1ms);
    EXPECT_EQ(epgCurrentProgram(entries), nullptr);
    EXPECT_EQ(epgCurrentProgram({}), nullptr);
}

TEST_F(EpgHelpers, OverlapsGoToTheEarlierEntryAndUnknownTimesNeverMatch)
{
    // The first two come earlier in the list and would win if a missing start or an unreadable
    // stop counted as open-ended.
    const std::vector<EPG> entries = {EPG(QString(), QString::number(kNow + 60), QStringLiteral("no start")),
                                      EPG(QString::number(kNow - 60), QStringLiteral("soon"), QStringLiteral("bad stop")),
                                      entry(kNow - 60, kNow + 60, "first"), entry(kNow - 30, kNow + 30, "second")};
    ASSERT_NE(epgCurrentProgram(entries), nullptr);
    EXPECT_EQ(epgCurrentProgram(entries)->title(), QStringLiteral("first"));
}

TEST_F(EpgHelpers, ProgressIsClampedAndUndefinedForAnEmptyWindow)
{
    const EPG running = entry(kNow - 900, kNow + 2700);
    // 900 of 3600 seconds have passed.
    EXPECT_DOUBLE_EQ(*epgLiveProgress(&running), 0.25);
    const EPG future = entry(kNow + 10, kNow + 20);
    EXPECT_DOUBLE_EQ(*epgLiveProgress(&future), 0.0);
    const EPG past = entry(kNow - 20, kNow - 10);
    EXPECT_DOUBLE_EQ(*epgLiveProgress(&past), 1.0);
    const EPG atStart = entry(kNow, kNow + 10);
    EXPECT_DOUBLE_EQ(*epgLiveProgress(&atStart), 0.0);
    const EPG atStop = entry(kNow - 10, kNow);
    EXPECT_DOUBLE_EQ(*epgLiveProgress(&atStop), 1.0);

    // A window of no length would divide zero by zero, so there is no value instead of 0 or 1.
    const EPG empty = entry(kNow, kNow);
    EXPECT_FALSE(epgLiveProgress(&empty).has_value());
    const EPG backwards = entry(kNow + 10, kNow - 10);
    EXPECT_FALSE(epgLiveProgress(&backwards).has_value());
    const EPG noStop(QString::number(kNow), QString(), QStringLiteral("P"));
    EXPECT_FALSE(epgLiveProgress(&noStop).has_value());
    EXPECT_FALSE(epgLiveProgress(nullptr).has_value());
}

TEST_F(EpgHelpers, TheStartIsALocalDateTime)
{
    const std::optional<QDateTime> start = epgProgramStartTime(entry(kNow + 90, kNow + 180));
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(start->toSecsSinceEpoch(), kNow + 90);
    // A start that is not a number gives no value.
    EXPECT_FALSE(epgProgramStartTime(EPG(QStringLiteral("later"), QString(), QStringLiteral("P"))).has_value());
}

// Actions that wait until the test lets them go.
class Gate {
public:
    // What an action awaits. (QCoro copies awaiters, so they only point at the gate.)
    class Wait {
    public:
        explicit Wait(Gate *gate)
            : m_gate(gate)
        {
        }
        // Suspends in each case, so an action cannot pass the gate before releaseAll().
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { m_gate->m_waiting.push_back(h); }
        void await_resume() const noexcept {}

    private:
        // Not owned; the gate must outlive each action waiting on it.
        Gate *m_gate;
    };

    Wait wait() { return Wait(this); }
    std::size_t waiting() const { return m_waiting.size(); }
    // Resumes everything waiting now (actions started meanwhile wait for the next call).
    void releaseAll()
    {
        // The list is emptied first, because a resumed action can lead to another that adds its
        // handle to m_waiting during the loop.
        const auto waiting = std::exchange(m_waiting, {});
        for (const std::coroutine_handle<> h : waiting)
            h.resume();
    }

private:
    std::vector<std::coroutine_handle<>> m_waiting;
};

struct Tracker {
    Gate gate;
    int running = 0;
    int peak = 0;
    std::vector<int> done;
};

// Counts itself in, waits at the gate and counts itself out before it may throw, so a failed item
// no longer weighs on running. QCoro tasks start at once, so the call itself runs up to the gate.
QCoro::Task<> tracked(Tracker *t, int item)
{
    ++t->running;
    t->peak = std::max(t->peak, t->running);
    co_await t->gate.wait();
    --t->running;
    if (item < 0)
        throw std::runtime_error("item " + std::to_string(item));
    t->done.push_back(item);
}

TEST(MapConcurrent, AtMostFiveActionsRunAtOnceAndEveryItemIsVisited)
{
    Tracker t;
    std::vector<int> items(12);
    std::iota(items.begin(), items.end(), 1);
    auto action = [&t](int item) { return tracked(&t, item); };
    QCoro::Task<> all = mapConcurrent(items, action);
    items.clear(); // the caller's list is not the one being walked
    EXPECT_EQ(t.gate.waiting(), 5u);
    // Twelve items pass in rounds of 5, 5 and 2.
    while (t.gate.waiting() > 0) {
        EXPECT_LE(t.gate.waiting(), 5u);
        t.gate.releaseAll();
    }
    EXPECT_TRUE(all.isReady());
    EXPECT_NO_THROW(blockingWait(std::move(all)));
    EXPECT_EQ(t.peak, 5);
    // The order of completion is not part of what is checked, so it is sorted away.
    std::sort(t.done.begin(), t.done.end());
    EXPECT_EQ(t.done, std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(MapConcurrent, NoItemsCompleteAtOnce)
{
    int calls = 0;
    auto action = [&calls](int) -> QCoro::Task<> {
        ++calls;
        co_return;
    };
    QCoro::Task<> all = mapConcurrent(std::vector<int>{}, action);
    // Ready without a turn of the event loop, since there is nothing to wait for.
    EXPECT_TRUE(all.isReady());
    EXPECT_EQ(calls, 0);
}

TEST(MapConcurrent, AFailureStopsOneWorkerAndIsRethrownAfterTheOthersEnd)
{
    Tracker t;
    auto action = [&t](int item) { return tracked(&t, item); };
    // The first five items start at once, -2 among them.
    QCoro::Task<> all = mapConcurrent(std::vector<int>{1, -2, 3, 4, 5, 6, 7, -8}, action);
    t.gate.releaseAll(); // 1..5 end; -2 fails; four workers take 6, 7, -8 and end
    // One worker has already failed, but three actions still wait at the gate, so the task must
    // not finish yet.
    EXPECT_FALSE(all.isReady());
    t.gate.releaseAll(); // 6, 7 end, -8 fails; every worker has ended
    ASSERT_TRUE(all.isReady());
    try {
        blockingWait(std::move(all));
        // Reached only if the failure was swallowed.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "item -2"); // the first in time
    }
    std::sort(t.done.begin(), t.done.end());
    // 7 is here although a worker took it up after -2 had failed, so an error does not cancel the
    // remaining items.
    EXPECT_EQ(t.done, std::vector<int>({1, 3, 4, 5, 6, 7}));
}

} // namespace
