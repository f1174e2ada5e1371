// The clock and timer service: the virtual clock's firing rules, sleeping coroutines,
// owned timers and the swap of the application's clock.

#include "utils/clock.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lunor;
using namespace std::chrono_literals;

namespace {

class VirtualClockTest : public ::testing::Test
{
protected:
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scoped{clock};
};

struct Fired
{
    QString name;
    qint64 at; // monotonic time seen inside the callback
};

} // namespace

TEST_F(VirtualClockTest, FiresInDueOrderTiesInCreationOrderEachAtItsDueTime)
{
    const qint64 t0 = clock->monotonicMs();
    const QDateTime w0 = clock->wallNow();
    std::vector<Fired> fired;
    auto record = [&](QString name) {
        return [&, name] { fired.push_back({name, clock->monotonicMs() - t0}); };
    };
    clock->startTimer(300ms, record("c"));
    clock->startTimer(100ms, record("a1"));
    clock->startTimer(100ms, record("a2"));
    clock->startTimer(200ms, record("b"));
    clock->startTimer(1000ms, record("late"));
    QDateTime wallInB;
    clock->startTimer(200ms, [&] { wallInB = clock->wallNow(); });

    clock->advance(300ms);

    ASSERT_EQ(fired.size(), 4u);
    const std::vector<std::pair<QString, qint64>> expected{{"a1", 100}, {"a2", 100}, {"b", 200}, {"c", 300}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fired[i].name, expected[i].first) << i;
        EXPECT_EQ(fired[i].at, expected[i].second) << i;
    }
    EXPECT_EQ(wallInB, w0.addMSecs(200));
    EXPECT_EQ(clock->monotonicMs() - t0, 300);
    EXPECT_EQ(clock->pendingTimers(), 1);

    clock->advance(699ms);
    EXPECT_EQ(fired.size(), 4u);
    clock->advance(1ms);
    ASSERT_EQ(fired.size(), 5u);
    EXPECT_EQ(fired.back().name, "late");
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(VirtualClockTest, CancelledTimersNeverFireEvenFromInsideAnotherCallback)
{
    std::vector<QString> fired;
    const quint64 a = clock->startTimer(10ms, [&] { fired.push_back("a"); });
    quint64 c = 0;
    clock->startTimer(20ms, [&] {
        fired.push_back("b");
        clock->cancelTimer(c); // due in the same window
    });
    c = clock->startTimer(30ms, [&] { fired.push_back("c"); });
    clock->startTimer(40ms, [&] { fired.push_back("d"); });
    clock->cancelTimer(a);
    clock->cancelTimer(a);      // twice: ignored
    clock->cancelTimer(987654); // unknown: ignored
    EXPECT_EQ(clock->pendingTimers(), 3);

    clock->advance(100ms);
    EXPECT_EQ(fired, (std::vector<QString>{"b", "d"}));
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(VirtualClockTest, TimersStartedByCallbacksFireWhenDueWithinTheWindow)
{
    const qint64 t0 = clock->monotonicMs();
    std::vector<std::pair<QString, qint64>> fired;
    clock->startTimer(100ms, [&] {
        fired.emplace_back("first", clock->monotonicMs() - t0);
        clock->startTimer(50ms, [&] {
            fired.emplace_back("chained", clock->monotonicMs() - t0);
            clock->startTimer(0ms, [&] { fired.emplace_back("zero", clock->monotonicMs() - t0); });
        });
        clock->startTimer(500ms, [&] { fired.emplace_back("beyond", clock->monotonicMs() - t0); });
    });
    // A continuation posted to the event loop by a timer may start a timer too.
    clock->startTimer(120ms, [&] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] { clock->startTimer(10ms, [&] { fired.emplace_back("posted", clock->monotonicMs() - t0); }); },
            Qt::QueuedConnection);
    });

    clock->advance(200ms);

    const std::vector<std::pair<QString, qint64>> expected{
        {"first", 100}, {"posted", 130}, {"chained", 150}, {"zero", 150}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock->pendingTimers(), 1); // "beyond" is due at 600
}

TEST_F(VirtualClockTest, NoCallOnceTheContextIsDestroyed)
{
    int calls = 0;
    auto context = std::make_unique<QObject>();
    clock->startTimer(10ms, [&] { ++calls; }, context.get());
    clock->startTimer(10ms, [&] { ++calls; }, nullptr);
    EXPECT_EQ(clock->pendingTimers(), 2);
    context.reset();
    EXPECT_EQ(clock->pendingTimers(), 1);
    clock->advance(10ms);
    EXPECT_EQ(calls, 1);
}

TEST_F(VirtualClockTest, WallTimeJumpsWithoutMovingMonotonicTime)
{
    const qint64 m0 = clock->monotonicMs();
    EXPECT_EQ(clock->wallNow(), QDateTime::fromSecsSinceEpoch(1'767'225'600, QTimeZone::utc()));
    EXPECT_EQ(clock->wallNowMs(), 1'767'225'600'000LL);

    const QDateTime back = QDateTime(QDate(2025, 6, 1), QTime(12, 0), QTimeZone::utc());
    int fired = 0;
    clock->startTimer(1000ms, [&] { ++fired; });
    clock->setWallTime(back); // a wall-clock jump neither fires nor delays timers
    EXPECT_EQ(clock->wallNow(), back);
    EXPECT_EQ(clock->monotonicMs(), m0);
    EXPECT_EQ(fired, 0);

    clock->advance(1500ms);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(clock->wallNow(), back.addMSecs(1500));
    EXPECT_EQ(clock->monotonicMs(), m0 + 1500);
}

TEST_F(VirtualClockTest, SleepingCoroutineResumesOnlyWhenTimeReachesItsDelay)
{
    std::vector<QString> steps;
    auto sleeper = [&]() -> QCoro::Task<> {
        steps.push_back("before");
        co_await Clock::instance().sleep(5s);
        steps.push_back("after 5s");
        co_await Clock::instance().sleep(0ms); // does not suspend
        steps.push_back("after 0");
    };
    QCoro::Task<> task = sleeper();
    EXPECT_EQ(steps, std::vector<QString>{"before"});

    clock->advance(4999ms);
    EXPECT_FALSE(task.isReady());
    EXPECT_EQ(steps.size(), 1u);

    clock->advance(1ms);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(steps, (std::vector<QString>{"before", "after 5s", "after 0"}));
}

TEST_F(VirtualClockTest, OwnedTimerIsCancelledByDestructionAndRestart)
{
    int a = 0, b = 0;
    {
        Timer timer;
        timer.start(100ms, [&] { ++a; });
        EXPECT_TRUE(timer.isActive());
    }
    EXPECT_EQ(clock->pendingTimers(), 0);

    Timer timer;
    timer.start(100ms, [&] { ++a; });
    clock->advance(60ms);
    timer.start(100ms, [&] { ++b; }); // restart: the first never fires, the delay starts over
    clock->advance(60ms);
    EXPECT_EQ(a + b, 0);
    clock->advance(40ms);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(timer.isActive());

    timer.start(10ms, [&] { ++a; });
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    clock->advance(1s);
    EXPECT_EQ(a, 0);
}

TEST_F(VirtualClockTest, PeriodicTimerRepeatsUntilStoppedFromItsOwnCallback)
{
    const qint64 t0 = clock->monotonicMs();
    std::vector<qint64> ticks;
    Timer timer;
    timer.startPeriodic(250ms, [&] {
        ticks.push_back(clock->monotonicMs() - t0);
        if (ticks.size() == 3)
            timer.stop();
    });
    clock->advance(600ms);
    EXPECT_EQ(ticks, (std::vector<qint64>{250, 500}));
    EXPECT_TRUE(timer.isActive());
    clock->advance(10s);
    EXPECT_EQ(ticks, (std::vector<qint64>{250, 500, 750}));
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(VirtualClockTest, OwnedTimerMayDestroyItsOwnerFromTheCallback)
{
    struct Owner
    {
        Timer timer;
        int *count;
    };
    int count = 0;
    auto owner = std::make_unique<Owner>();
    owner->count = &count;
    owner->timer.startPeriodic(10ms, [&] {
        ++*owner->count;
        owner.reset();
    });
    clock->advance(100ms);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST(Clock, OwnedTimerStaysOnTheClockItStartedOn)
{
    auto clock = std::make_shared<VirtualClock>();
    Timer timer;
    int fired = 0;
    {
        ScopedClock scoped(clock);
        timer.start(10ms, [&] { ++fired; });
    } // the clock is swapped back while the timer runs
    timer.stop(); // cancels on the virtual clock, not the system one
    EXPECT_EQ(clock->pendingTimers(), 0);
    clock.reset();
    timer.start(1h, [&] { ++fired; }); // on the system clock now; the destructor cancels it
}

TEST(Clock, InstanceIsTheSystemClockUnlessReplaced)
{
    auto outer = std::make_shared<VirtualClock>();
    auto inner = std::make_shared<VirtualClock>();
    {
        ScopedClock a(outer);
        {
            ScopedClock b(inner);
            EXPECT_EQ(&Clock::instance(), inner.get());
        }
        EXPECT_EQ(&Clock::instance(), outer.get()); // put back, not reset
        EXPECT_EQ(Clock::shared(), outer);
    }
    EXPECT_NE(dynamic_cast<SystemClock *>(&Clock::instance()), nullptr);

    Clock::setInstance(inner);
    EXPECT_EQ(&Clock::instance(), inner.get());
    Clock::setInstance(nullptr);
    EXPECT_NE(dynamic_cast<SystemClock *>(&Clock::instance()), nullptr);
    EXPECT_EQ(Clock::shared().get(), &Clock::instance());
}

TEST(SystemClock, TimersRunOnTheEventLoopAndCancelledOnesDoNot)
{
    Clock &clock = Clock::instance();
    EXPECT_EQ(clock.wallNow().timeSpec(), Qt::UTC);
    EXPECT_LE(std::abs(clock.wallNowMs() - QDateTime::currentMSecsSinceEpoch()), 5000); // the real time

    const qint64 m0 = clock.monotonicMs();
    std::vector<QString> fired;
    QEventLoop loop;
    const quint64 cancelled = clock.startTimer(0ms, [&] { fired.push_back("cancelled"); });
    auto gone = std::make_unique<QObject>();
    clock.startTimer(0ms, [&] { fired.push_back("context gone"); }, gone.get());
    clock.startTimer(1ms, [&] {
        fired.push_back("kept");
        loop.quit();
    });
    clock.cancelTimer(cancelled);
    gone.reset();
    // A hang shows up as a failure, not a stuck test; the guard goes with the loop.
    const quint64 guard = clock.startTimer(60s, [&] { loop.quit(); });
    loop.exec();
    clock.cancelTimer(guard);

    EXPECT_EQ(fired, std::vector<QString>{"kept"});
    EXPECT_GE(clock.monotonicMs(), m0);
}

TEST(SystemClock, TimerStartedOnAWorkerThreadFiresOnTheUiThread)
{
    Clock &clock = Clock::instance();
    QEventLoop loop;
    QThread *firedOn = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        clock.startTimer(0ms, [&] {
            firedOn = QThread::currentThread();
            loop.quit();
        });
    }));
    worker->start();
    worker->wait();
    const quint64 guard = clock.startTimer(60s, [&] { loop.quit(); });
    loop.exec();
    clock.cancelTimer(guard);
    EXPECT_EQ(firedOn, QCoreApplication::instance()->thread());
}
