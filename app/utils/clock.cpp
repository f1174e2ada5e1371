#include "utils/clock.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <coroutine>

namespace lunor {

// ---------------------------------------------------------------------------------
// Clock

namespace {

std::shared_ptr<Clock> makeSystemClock()
{
    return std::make_shared<SystemClock>();
}

// The system clock lives for the whole run (never destroyed, so no Qt object outlives
// the application object in a static destructor).
const std::shared_ptr<Clock> &systemClock()
{
    static auto *clock = new std::shared_ptr<Clock>(makeSystemClock());
    return *clock;
}

std::atomic<std::shared_ptr<Clock>> g_current;

} // namespace

Clock::~Clock() = default;

qint64 Clock::wallNowMs() const
{
    return wallNow().toMSecsSinceEpoch();
}

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay)
{
    if (delay.count() <= 0)
        co_return;
    class Awaiter // not an aggregate: see SharedWait in async.h
    {
    public:
        Awaiter(Clock *clock, std::chrono::milliseconds delay)
            : clock(clock)
            , delay(delay)
        {
        }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            clock->startTimer(delay, [h] { h.resume(); });
        }
        void await_resume() const noexcept {}

    private:
        Clock *clock;
        std::chrono::milliseconds delay;
    };
    co_await Awaiter(this, delay);
}

Clock &Clock::instance()
{
    if (auto current = g_current.load())
        return *current; // the holder of setInstance keeps it alive
    return *systemClock();
}

std::shared_ptr<Clock> Clock::shared()
{
    if (auto current = g_current.load())
        return current;
    return systemClock();
}

void Clock::setInstance(std::shared_ptr<Clock> clock)
{
    g_current.store(std::move(clock));
}

ScopedClock::ScopedClock(std::shared_ptr<Clock> clock)
    : m_previous(g_current.exchange(std::move(clock)))
{
}

ScopedClock::~ScopedClock()
{
    g_current.store(std::move(m_previous));
}

// ---------------------------------------------------------------------------------
// SystemClock

struct SystemClock::Private
{
    QObject host; // lives in the thread that created the clock (the UI thread)
    std::unordered_map<quint64, QTimer *> timers;
    std::atomic<quint64> nextId{1};

    template<class F>
    void inHostThread(F f)
    {
        if (QThread::currentThread() == host.thread())
            f();
        else
            QMetaObject::invokeMethod(&host, std::move(f), Qt::QueuedConnection);
    }
};

SystemClock::SystemClock()
    : d(std::make_unique<Private>())
{
    if (auto *app = QCoreApplication::instance())
        d->host.moveToThread(app->thread());
}

SystemClock::~SystemClock()
{
    for (auto &[id, timer] : d->timers)
        delete timer;
}

QDateTime SystemClock::wallNow() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

quint64 SystemClock::startTimer(std::chrono::milliseconds delay, std::function<void()> fn, QObject *context)
{
    const quint64 id = d->nextId.fetch_add(1);
    const int ms = int(std::clamp<qint64>(delay.count(), 0, std::numeric_limits<int>::max()));
    const bool hasContext = context != nullptr;
    d->inHostThread([p = d.get(), id, ms, fn = std::move(fn), ctx = QPointer<QObject>(context), hasContext]() mutable {
        auto *timer = new QTimer(&p->host);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        p->timers.emplace(id, timer);
        QObject::connect(timer, &QTimer::timeout, &p->host,
                         [p, id, timer, fn = std::move(fn), ctx, hasContext]() mutable {
                             p->timers.erase(id);
                             timer->deleteLater();
                             if (hasContext && !ctx)
                                 return;
                             auto call = std::move(fn);
                             call();
                         });
        timer->start(ms);
    });
    return id;
}

void SystemClock::cancelTimer(quint64 id)
{
    d->inHostThread([p = d.get(), id] {
        auto it = p->timers.find(id);
        if (it == p->timers.end())
            return;
        it->second->stop();
        it->second->deleteLater();
        p->timers.erase(it);
    });
}

// ---------------------------------------------------------------------------------
// VirtualClock

VirtualClock::VirtualClock(QDateTime wallStartUtc)
    : m_wallBase(wallStartUtc.toUTC())
{
}

VirtualClock::~VirtualClock() = default;

QDateTime VirtualClock::wallNow() const
{
    return m_wallBase.addMSecs(m_mono - m_monoAtWallBase);
}

qint64 VirtualClock::monotonicMs() const
{
    return m_mono;
}

quint64 VirtualClock::startTimer(std::chrono::milliseconds delay, std::function<void()> fn, QObject *context)
{
    const quint64 id = m_nextId++;
    const qint64 due = m_mono + std::max<qint64>(0, delay.count());
    m_timers.emplace(Key{due, id}, Entry{std::move(fn), QPointer<QObject>(context), context != nullptr});
    m_dueById.emplace(id, due);
    return id;
}

void VirtualClock::cancelTimer(quint64 id)
{
    auto it = m_dueById.find(id);
    if (it == m_dueById.end())
        return;
    m_timers.erase(Key{it->second, id});
    m_dueById.erase(it);
}

void VirtualClock::processPostedEvents()
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void VirtualClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_mono + std::max<qint64>(0, by.count());
    for (;;) {
        auto it = m_timers.begin();
        if (it != m_timers.end() && it->first.first <= target) {
            // Take the entry out before calling it: the callback may start or cancel
            // timers, this one included.
            Entry entry = std::move(it->second);
            m_mono = std::max(m_mono, it->first.first);
            m_dueById.erase(it->first.second);
            m_timers.erase(it);
            if (!entry.hasContext || entry.context)
                entry.fn();
            processPostedEvents();
            continue;
        }
        if (m_mono == target)
            break;
        m_mono = target;
        processPostedEvents();
    }
}

void VirtualClock::setWallTime(QDateTime utc)
{
    m_wallBase = utc.toUTC();
    m_monoAtWallBase = m_mono;
}

int VirtualClock::pendingTimers() const
{
    int n = 0;
    for (const auto &[key, entry] : m_timers) {
        if (!entry.hasContext || entry.context)
            ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------------
// Timer

Timer::Timer() = default;

Timer::~Timer()
{
    stop();
}

void Timer::start(std::chrono::milliseconds d, std::function<void()> fn)
{
    stop();
    m_periodic = false;
    m_fn = std::make_shared<std::function<void()>>(std::move(fn));
    arm(d);
}

void Timer::startPeriodic(std::chrono::milliseconds every, std::function<void()> fn)
{
    stop();
    m_periodic = true;
    m_every = std::max(every, std::chrono::milliseconds(1));
    m_fn = std::make_shared<std::function<void()>>(std::move(fn));
    arm(m_every);
}

void Timer::arm(std::chrono::milliseconds d)
{
    std::shared_ptr<Clock> clock = Clock::shared();
    m_clock = clock;
    m_id = clock->startTimer(d, [this] {
        // Keep the function alive for the call: it may restart or stop this timer, or
        // destroy its owner. Nothing touches `this` after the call.
        auto fn = m_fn;
        m_id = 0;
        if (m_periodic)
            arm(m_every);
        (*fn)();
    });
}

void Timer::stop()
{
    if (m_id != 0) {
        if (auto clock = m_clock.lock())
            clock->cancelTimer(m_id);
        m_id = 0;
    }
    m_periodic = false;
}

bool Timer::isActive() const
{
    return m_id != 0;
}

} // namespace lunor
