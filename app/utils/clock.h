#pragma once
// Time for the whole application: one injectable clock and timer service.
//
// Monotonic time measures ages and time-outs; wall time (UTC) is only for programme
// times and calendar days. Everything the product times goes through Clock::instance(),
// so tests can swap in a VirtualClock and move time by hand.

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace lunor {

class Clock
{
public:
    virtual ~Clock();

    // UTC wall time.
    virtual QDateTime wallNow() const = 0;
    // Epoch milliseconds of wallNow().
    qint64 wallNowMs() const;
    // Milliseconds on a clock that never jumps; only differences mean anything.
    virtual qint64 monotonicMs() const = 0;

    // Single-shot timer: calls fn on the UI thread after `delay`, unless cancelled
    // first. With a `context`, fn is not called once the context has been destroyed.
    // Returns a non-zero id for cancelTimer().
    virtual quint64 startTimer(std::chrono::milliseconds delay, std::function<void()> fn,
                               QObject *context = nullptr) = 0;
    // Cancels a pending timer; unknown or already fired ids are ignored.
    virtual void cancelTimer(quint64 id) = 0;

    // Resumes the awaiting coroutine after `delay` (through startTimer). A delay of
    // zero or less does not suspend. The clock must outlive the sleep.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);

    // The current clock: the system clock unless a test replaced it.
    static Clock &instance();
    // The current clock as a shared pointer, for holders that must not outlive it.
    static std::shared_ptr<Clock> shared();
    // Replaces the current clock; nullptr restores the system clock. Meant for tests,
    // between tests: objects keep using the clock they started their timers on.
    static void setInstance(std::shared_ptr<Clock> clock);
};

// Installs `clock` as Clock::instance() for its own lifetime, then puts back the clock
// that was current before. For tests and tools.
class ScopedClock
{
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    std::shared_ptr<Clock> m_previous; // null: the system clock
};

// The real clock: QDateTime::currentDateTimeUtc, steady_clock and QTimer.
class SystemClock final : public Clock
{
public:
    SystemClock();
    ~SystemClock() override;

    QDateTime wallNow() const override;
    qint64 monotonicMs() const override;
    quint64 startTimer(std::chrono::milliseconds delay, std::function<void()> fn,
                       QObject *context = nullptr) override;
    void cancelTimer(quint64 id) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The test clock: time moves only when advanced.
class VirtualClock final : public Clock
{
public:
    // 2026-01-01T00:00:00Z unless told otherwise. Monotonic time starts at an
    // arbitrary positive value.
    explicit VirtualClock(QDateTime wallStartUtc = QDateTime::fromSecsSinceEpoch(1'767'225'600, QTimeZone::utc()));
    ~VirtualClock() override;

    QDateTime wallNow() const override;
    qint64 monotonicMs() const override;
    quint64 startTimer(std::chrono::milliseconds delay, std::function<void()> fn,
                       QObject *context = nullptr) override;
    void cancelTimer(quint64 id) override;

    // Moves time forward by `by`. Due timers fire in due order (ties in the order they
    // were started), each seeing now == its due time; timers started by callbacks fire
    // too when due within the window. Posted events are processed after each firing
    // and at the end, so coroutines resumed through the event loop run as well.
    void advance(std::chrono::milliseconds by);
    // Jumps the wall clock only; monotonic time is unchanged.
    void setWallTime(QDateTime utc);
    // Timers that are still due to fire (cancelled ones and those whose context died
    // do not count).
    int pendingTimers() const;

private:
    struct Entry
    {
        std::function<void()> fn;
        QPointer<QObject> context;
        bool hasContext = false;
    };
    using Key = std::pair<qint64, quint64>; // due time, id (ids grow with creation)

    static void processPostedEvents();

    qint64 m_mono = 1'000'000;
    QDateTime m_wallBase;
    qint64 m_monoAtWallBase = 1'000'000;
    quint64 m_nextId = 1;
    std::map<Key, Entry> m_timers;
    std::unordered_map<quint64, qint64> m_dueById;
};

// A timer owned by an object: cancelled when the object dies or the timer restarts.
// Runs on the clock that was current when it was started. Not copyable or movable.
class Timer
{
public:
    Timer();
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    // (Re)starts as a single shot.
    void start(std::chrono::milliseconds d, std::function<void()> fn);
    // (Re)starts as a repeating timer: fn runs every `every` until stopped.
    void startPeriodic(std::chrono::milliseconds every, std::function<void()> fn);
    void stop();
    bool isActive() const;

private:
    void arm(std::chrono::milliseconds d);

    std::weak_ptr<Clock> m_clock;
    quint64 m_id = 0;
    bool m_periodic = false;
    std::chrono::milliseconds m_every{0};
    std::shared_ptr<std::function<void()>> m_fn;
};

} // namespace lunor
