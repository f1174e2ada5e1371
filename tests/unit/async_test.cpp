// Coroutine conventions: shared pending results, fire-and-forget tasks, lifetime guards
// and the worker helper.

#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"
#include "utils/worker.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QLoggingCategory>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>

using namespace lunor;
using namespace std::chrono_literals;

namespace {

// Installs a virtual clock for the test. Time moves only when a test calls advance(), and
// coroutines whose delay has run out resume inside that call, so results can be checked on the
// next line without an event loop.
class AsyncTest : public ::testing::Test
{
protected:
    // A result that arrives after `delay` of virtual time; counts how often it ran.
    QCoro::Task<int> load(int value, std::chrono::milliseconds delay)
    {
        // Counted before the first suspension, so starting the coroutine is enough to raise it.
        ++starts;
        co_await Clock::instance().sleep(delay);
        co_return value;
    }
    QCoro::Task<int> failAfter(std::chrono::milliseconds delay)
    {
        ++starts;
        co_await Clock::instance().sleep(delay);
        throw std::runtime_error("panel down");
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scoped{clock};
    int starts = 0;
};

// Records what one waiter saw.
struct Outcome
{
    bool done = false;
    int value = 0;
    QString error;
};

// The handle is taken by value and so lives in the coroutine's frame; out is a reference and must
// outlive the wait. Callers drop the returned task, and QCoro lets the coroutine run on. done is
// set on both paths, so an error is not mistaken for a pending wait.
QCoro::Task<> await(SharedTask<int> task, Outcome &out)
{
    try {
        out.value = co_await task.wait();
    } catch (const std::exception &e) {
        out.error = QString::fromUtf8(e.what());
    }
    out.done = true;
}

// Captures debug lines of the lunor.app category while alive.
class LogCapture
{
public:
    LogCapture()
    {
        // The handler is a plain function pointer without a this, hence the static pointer to the
        // lines. It is set before the handler is installed. Two captures alive at once would
        // overwrite each other's pointer.
        s_lines = &m_lines;
        QLoggingCategory::setFilterRules(QStringLiteral("lunor.app.debug=true"));
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        // The handler goes first, so it is no longer installed when the list pointer is cleared.
        // The filter rules are emptied, not put back to what they were.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    static void handler(QtMsgType, const QMessageLogContext &ctx, const QString &msg)
    {
        if (s_lines && ctx.category && QByteArrayView(ctx.category) == "lunor.app")
            s_lines->append(msg);
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST_F(AsyncTest, ManyWaitersShareOneRun)
{
    const auto shared = SharedTask<int>::start(load(42, 100ms));
    EXPECT_TRUE(shared.isValid());
    EXPECT_FALSE(shared.isFinished());
    Outcome a, b, c;
    await(shared, a);
    await(shared, b);
    SharedTask<int> copy = shared;
    await(copy, c);
    EXPECT_FALSE(a.done || b.done || c.done);

    clock->advance(100ms);
    for (const Outcome *o : {&a, &b, &c}) {
        EXPECT_TRUE(o->done);
        EXPECT_EQ(o->value, 42);
        EXPECT_TRUE(o->error.isEmpty());
    }
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(shared.isFinished());
    EXPECT_TRUE(copy.sameAs(shared));
}

TEST_F(AsyncTest, FailureReachesEveryWaiterAndLaterOnes)
{
    const auto shared = SharedTask<int>::start(failAfter(10ms));
    Outcome a, b;
    await(shared, a);
    await(shared, b);
    clock->advance(10ms);
    EXPECT_EQ(a.error, "panel down");
    EXPECT_EQ(b.error, "panel down");

    // A failure is kept like a value: it is thrown again to a waiter that comes after the end,
    // with no new run.
    Outcome late;
    await(shared, late); // completes at once: nothing left to wait for
    EXPECT_TRUE(late.done);
    EXPECT_EQ(late.error, "panel down");
    EXPECT_EQ(starts, 1);
}

TEST_F(AsyncTest, AwaitingAfterCompletionGivesTheValueAtOnce)
{
    const auto shared = SharedTask<int>::start(load(7, 0ms)); // finishes while starting
    EXPECT_TRUE(shared.isFinished());
    QCoro::Task<int> first = shared.wait();
    QCoro::Task<int> second = shared.wait();
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(blockingWait(std::move(first)), 7);
    EXPECT_EQ(blockingWait(std::move(second)), 7);
    EXPECT_EQ(starts, 1);
}

TEST_F(AsyncTest, VoidSharedTaskAndEmptyHandle)
{
    int runs = 0;
    // work and waiter are named lambdas because their coroutines use the captures after
    // suspending, and captures live in the lambda object, not in the coroutine frame.
    auto work = [&]() -> QCoro::Task<> {
        ++runs;
        co_await Clock::instance().sleep(5ms);
    };
    const auto shared = SharedTask<void>::start(work());
    int resumed = 0;
    auto waiter = [&]() -> QCoro::Task<> {
        co_await shared.wait();
        ++resumed;
    };
    waiter();
    waiter();
    clock->advance(5ms);
    EXPECT_EQ(resumed, 2);
    EXPECT_EQ(runs, 1);

    // A default handle has no run behind it: it is neither valid nor finished, and waiting on it
    // throws logic_error instead of hanging.
    SharedTask<int> empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(empty.isFinished());
    EXPECT_THROW(blockingWait(empty.wait()), std::logic_error);
}

// The in-flight map pattern: one pending result per key, and a slot is emptied only by
// its own result. A finished fetch must not remove a newer one that replaced it.
TEST_F(AsyncTest, SlotIsEmptiedOnlyByItsOwnResult)
{
    std::map<QString, SharedTask<int>> inflight;
    // key is taken by value, since it is used again after the wait, when a caller's temporary
    // string would be gone.
    auto fetch = [&](QString key, int value, std::chrono::milliseconds delay) -> QCoro::Task<int> {
        if (auto it = inflight.find(key); it != inflight.end())
            co_return co_await it->second.wait();
        const auto mine = SharedTask<int>::start(load(value, delay));
        inflight[key] = mine;
        try {
            const int v = co_await mine.wait();
            eraseIfSame(inflight, key, mine);
            co_return v;
        } catch (...) {
            // A failure must empty the slot too; otherwise later callers would join the finished
            // run and get its old error.
            eraseIfSame(inflight, key, mine);
            throw;
        }
    };

    QCoro::Task<int> first = fetch("news", 1, 100ms);
    QCoro::Task<int> joined = fetch("news", 99, 1ms); // joins the pending one
    EXPECT_EQ(starts, 1);

    inflight.clear(); // e.g. a cache reset while the first fetch is on its way
    QCoro::Task<int> second = fetch("news", 2, 300ms);
    EXPECT_EQ(starts, 2);
    const SharedTask<int> secondSlot = inflight.at("news");

    clock->advance(100ms); // the first completes
    EXPECT_EQ(blockingWait(std::move(first)), 1);
    EXPECT_EQ(blockingWait(std::move(joined)), 1);
    ASSERT_EQ(inflight.count("news"), 1u) << "the first result emptied a slot it no longer owned";
    EXPECT_TRUE(inflight.at("news").sameAs(secondSlot));

    // 100 ms have passed since the second run started, so 200 more complete its 300. It still owns
    // the slot and empties it.
    clock->advance(200ms);
    EXPECT_EQ(blockingWait(std::move(second)), 2);
    EXPECT_TRUE(inflight.empty());
}

TEST_F(AsyncTest, DetachLogsEveryFailureAndNeverThrows)
{
    LogCapture log;
    // The unreachable co_return makes this lambda a coroutine. Without it the throw would happen
    // in the call itself, before detach() has a task to watch.
    auto throwsAtOnce = []() -> QCoro::Task<> {
        throw std::runtime_error("boom");
        co_return;
    };
    auto throwsLater = []() -> QCoro::Task<int> {
        co_await Clock::instance().sleep(10ms);
        throw HttpError(QStringLiteral("timeout"));
    };
    auto throwsNonStd = []() -> QCoro::Task<> {
        throw 42;
        co_return;
    };
    bool ran = false;
    auto fine = [&]() -> QCoro::Task<> {
        co_await Clock::instance().sleep(10ms);
        ran = true;
    };

    // The first two tasks fail before they suspend, so their lines are logged while detach() runs;
    // the two that sleep have reported nothing yet.
    detach(throwsAtOnce(), "activity report");
    detach(throwsNonStd(), "favourites push");
    detach(fine(), "refresh");
    detach(throwsLater(), "playlist refresh");
    EXPECT_EQ(log.lines(), (QStringList{"activity report failed: boom", "favourites push failed: unknown error"}));

    clock->advance(10ms);
    EXPECT_TRUE(ran);
    EXPECT_EQ(log.lines(), (QStringList{"activity report failed: boom", "favourites push failed: unknown error",
                                        "playlist refresh failed: timeout"}));
}

TEST(LifetimeGuard, TokenReportsDeathAndCopiesHaveTheirOwnLife)
{
    LifetimeGuard::Token unset;
    EXPECT_FALSE(unset.alive());

    auto guard = std::make_unique<LifetimeGuard>();
    const LifetimeGuard::Token token = guard->token();
    EXPECT_TRUE(token.alive());

    // The copy gets a life of its own: its tokens do not follow the source, so the death of the
    // source leaves them alive.
    auto copy = std::make_unique<LifetimeGuard>(*guard);
    const LifetimeGuard::Token copyToken = copy->token();
    guard.reset();
    EXPECT_FALSE(token.alive());
    EXPECT_TRUE(copyToken.alive());
    *copy = LifetimeGuard(); // assignment keeps the object's own life
    EXPECT_TRUE(copyToken.alive());
    copy.reset();
    EXPECT_FALSE(copyToken.alive());
}

TEST_F(AsyncTest, GuardStopsACoroutineWhoseObjectDiedWhileSuspended)
{
    struct Loader
    {
        LifetimeGuard guard;
        int applied = 0;
        QCoro::Task<> refresh()
        {
            // The token must be taken before the first suspension, while this still exists. It is
            // a local of the coroutine, so it outlives the Loader and can be asked after the
            // resume; guard, being a member, cannot.
            const auto alive = guard.token();
            co_await Clock::instance().sleep(50ms);
            if (!alive.alive())
                co_return; // `this` is gone
            ++applied;
        }
    };
    auto kept = std::make_unique<Loader>();
    auto dying = std::make_unique<Loader>();
    kept->refresh();
    dying->refresh();
    dying.reset();
    clock->advance(50ms); // under ASan a missed check is a use after free
    EXPECT_EQ(kept->applied, 1);
}

// ---------------------------------------------------------------------------------

// Jobs are named before the co_await: g++ 12 destroys a lambda (or any aggregate)
// created inside a co_await expression twice.

TEST(Worker, ValueComesBackOnTheUiThreadAfterRunningElsewhere)
{
    QThread *const ui = QThread::currentThread();
    QThread *ranOn = nullptr;
    QThread *resumedOn = nullptr;
    auto job = [&]() -> QCoro::Task<QString> {
        // The input is captured by value and so travels with the job, while ranOn is written on
        // the worker and read only after the await has finished.
        auto parse = [&ranOn, input = QByteArray("parsed")] {
            ranOn = QThread::currentThread();
            return QString::fromLatin1(input);
        };
        QString text = co_await runOnWorker(std::move(parse));
        resumedOn = QThread::currentThread();
        co_return text;
    };
    EXPECT_EQ(blockingWait(job()), "parsed");
    EXPECT_NE(ranOn, ui);
    EXPECT_EQ(resumedOn, ui);
}

TEST(Worker, ExceptionCrossesBackToTheAwaiter)
{
    QThread *resumedOn = nullptr;
    auto job = [&]() -> QCoro::Task<QString> {
        auto parse = []() -> int { throw std::invalid_argument("not well-formed"); };
        try {
            co_await runOnWorker(std::move(parse));
        } catch (const std::invalid_argument &e) {
            resumedOn = QThread::currentThread();
            co_return QString::fromUtf8(e.what());
        }
        co_return QString();
    };
    EXPECT_EQ(blockingWait(job()), "not well-formed");
    EXPECT_EQ(resumedOn, QCoreApplication::instance()->thread());
}

TEST(Worker, VoidAndMoveOnlyFunctions)
{
    std::atomic<int> sum{0};
    auto job = [&]() -> QCoro::Task<int> {
        auto add = [&sum] { sum += 5; };
        co_await runOnWorker(std::move(add));
        // Owning a unique_ptr makes the lambda move-only, so runOnWorker() must not copy it. The
        // result is 37 + 5 = 42, the 5 being in sum already because the first job was awaited.
        auto read = [owned = std::make_unique<int>(37)] { return *owned; };
        const int v = co_await runOnWorker(std::move(read));
        co_return v + sum.load();
    };
    EXPECT_EQ(blockingWait(job()), 42);
}

// What a job holds (its captures, or arguments it only reads) is often a large body or
// tree: it is let go of on the worker, before the awaiter resumes, never on the UI thread.
TEST(Worker, WhatTheJobHoldsIsLetGoOfOnTheWorker)
{
    // Records the thread it is destroyed on (a moved-from one records nothing).
    struct Witness {
        explicit Witness(std::shared_ptr<QThread *> to) : diedOn(std::move(to)) {}
        // Moving empties the source's pointer, so of the objects a job passes through only the
        // last holder writes its thread.
        Witness(Witness &&) noexcept = default;
        std::shared_ptr<QThread *> diedOn;
        ~Witness()
        {
            if (diedOn)
                *diedOn = QThread::currentThread();
        }
    };
    QThread *const ui = QThread::currentThread();
    auto captured = std::make_shared<QThread *>(nullptr);
    auto argument = std::make_shared<QThread *>(nullptr);
    QThread *capturedSeenOnResume = ui;
    QThread *argumentSeenOnResume = ui;
    auto job = [&]() -> QCoro::Task<int> {
        auto read = [held = Witness{captured}] { return held.diedOn ? 1 : 0; };
        int seen = co_await runOnWorker(std::move(read));
        // Read at once on resuming. A witness still alive here leaves nullptr, and one freed on
        // the UI thread leaves ui; the checks at the end refuse both.
        capturedSeenOnResume = *captured;
        // Taken by reference: the argument stays with the job until it is let go of.
        seen += co_await runOnWorker([](const Witness &w) { return w.diedOn ? 1 : 0; }, Witness{argument});
        argumentSeenOnResume = *argument;
        co_return seen;
    };
    // Each job gives 1 if its witness was still held while it ran: 1 + 1 = 2, so neither was let
    // go of too early.
    EXPECT_EQ(blockingWait(job()), 2);
    EXPECT_NE(capturedSeenOnResume, nullptr);
    EXPECT_NE(capturedSeenOnResume, ui);
    EXPECT_NE(argumentSeenOnResume, nullptr);
    EXPECT_NE(argumentSeenOnResume, ui);
}

TEST(Worker, ArgumentsFormIsSafeInlineWithOwningData)
{
    auto job = []() -> QCoro::Task<qsizetype> {
        QByteArray body(4096, 'x');
        // Arguments after the function are handed over with the job, so nothing in it refers to
        // the caller's locals: 4096 bytes plus the 4 letters of json give 4100.
        const qsizetype first = co_await runOnWorker(
            [](QByteArray b, QString type) { return b.size() + type.size(); }, std::move(body),
            QStringLiteral("json"));
        co_await runOnWorker([](std::unique_ptr<int> owned) { *owned += 1; }, std::make_unique<int>(1));
        co_return first;
    };
    EXPECT_EQ(blockingWait(job()), 4100);
}

// ---------------------------------------------------------------------------------

namespace {

// A built value that notes the thread it is freed on (a moved-from one notes nothing).
struct Tracked
{
    using Note = std::shared_ptr<std::atomic<QThread *>>;
    explicit Tracked(Note note) : note(std::move(note)) {}
    Tracked(Tracked &&other) noexcept : note(std::move(other.note)) {}
    Tracked &operator=(Tracked &&) = delete;
    ~Tracked()
    {
        // Atomic, because the store may happen on a worker while the test polls the note from the
        // UI thread.
        if (note)
            note->store(QThread::currentThread());
    }
    Note note;
};

// Takes the build's value and lets it go when the coroutine ends, on the thread it resumed on. The
// results go out through pointers, as the caller detaches the task.
QCoro::Task<> settleBuild(QCoro::Task<std::optional<Tracked>> build, bool *done, bool *gotValue)
{
    std::optional<Tracked> value = co_await std::move(build);
    *gotValue = value.has_value();
    *done = true;
}

} // namespace

TEST(LatestBuildTest, AValueNobodyTakesIsFreedOffTheUiThread)
{
    QThread *const ui = QThread::currentThread();
    // Three ways a build already started loses its taker: a newer build, an explicit drop, and the
    // death of the owner object.
    enum class Loss { laterBuild, dropped, ownerGone };
    for (const Loss loss : {Loss::laterBuild, Loss::dropped, Loss::ownerGone}) {
        SCOPED_TRACE(int(loss));
        auto owner = std::make_unique<QObject>();
        LatestBuild<int> builds;
        const Tracked::Note firstFreed = std::make_shared<std::atomic<QThread *>>(nullptr);
        const Tracked::Note laterFreed = std::make_shared<std::atomic<QThread *>>(nullptr);
        auto first = [firstFreed] { return Tracked(firstFreed); };
        auto later = [laterFreed] { return Tracked(laterFreed); };
        // The flags start at the opposite of what is expected, so one that was never written fails
        // its check.
        bool firstDone = false, firstGot = true, laterDone = false, laterGot = false;
        detach(settleBuild(builds.run(owner.get(), 1, std::move(first)), &firstDone, &firstGot), "first build");
        switch (loss) {
        case Loss::laterBuild:
            detach(settleBuild(builds.run(owner.get(), 2, std::move(later)), &laterDone, &laterGot), "later build");
            break;
        case Loss::dropped: builds.drop(); break;
        case Loss::ownerGone: owner.reset(); break;
        }
        // Both are waited for: the empty answer arrives here while the value is freed on another
        // thread, and the test does not rely on which comes first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone && firstFreed->load() != nullptr; }));
        EXPECT_FALSE(firstGot);
        EXPECT_NE(firstFreed->load(), ui) << "the dropped value was freed on the UI thread";
        if (loss == Loss::laterBuild) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return laterDone; }));
            EXPECT_TRUE(laterGot) << "the latest build hands its value back";
            // settleBuild() held the value on the UI thread and freed it in the same step that set
            // laterDone, so no further wait is needed.
            EXPECT_EQ(laterFreed->load(), ui) << "and its taker frees it where it is";
        }
    }
}
