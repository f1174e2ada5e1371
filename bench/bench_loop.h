#pragma once
// What the benchmarks that drive the application's coroutines share: one application
// object for the run, and running a task on the event loop until it ends.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCoroTask>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace lunor::bench {

// The application object, made once and kept for the whole run; debug lines off.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "lunor_bench";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QCoreApplication(argc, argv); // kept for the whole run
        QLoggingCategory::setFilterRules(QStringLiteral("lunor.*.debug=false"));
    }
}

// The result of a task run on the event loop until it ends or `limit` passes.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::string error; // empty when it ended with a value
};

template <class T>
Outcome<T> runOnLoop(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    struct State {
        Outcome<T> outcome;
        bool done = false;
        QEventLoop loop;
    };
    auto state = std::make_shared<State>();
    auto drive = [](std::shared_ptr<State> s, QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            s->outcome.value = co_await t;
        } catch (const std::exception &error) {
            s->outcome.error = error.what();
        }
        s->done = true;
        s->loop.quit();
    };
    QCoro::Task<> driver = drive(state, std::move(task));
    if (!state->done) {
        QTimer::singleShot(limit, &state->loop, &QEventLoop::quit);
        state->loop.exec();
    }
    if (!state->done)
        state->outcome.error = "did not finish in time";
    return state->outcome;
}

// The longest lateness of a 16 ms timer on the event loop while it runs, and the longest
// CPU time the loop's thread spent between two events it delivered: the longest piece of
// work that held the loop, apart from waiting for a processor on a loaded machine.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(16);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~StallMeter() override { QCoreApplication::instance()->removeEventFilter(this); }
    qint64 worst()
    {
        tick();
        return m_worst;
    }
    // In ms.
    double worstCpu()
    {
        piece();
        return double(m_worstCpuNs) / 1e6;
    }

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        if (QThread::currentThread() == thread())
            piece();
        return false;
    }

private:
    static qint64 threadCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }
    void tick()
    {
        const qint64 t = m_clock.elapsed();
        m_worst = std::max(m_worst, t - m_last - 16);
        m_last = t;
    }
    void piece()
    {
        const qint64 cpu = threadCpuNs();
        m_worstCpuNs = std::max(m_worstCpuNs, cpu - m_lastCpuNs);
        m_lastCpuNs = cpu;
    }
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    qint64 m_lastCpuNs = threadCpuNs();
    qint64 m_worstCpuNs = 0;
};

} // namespace lunor::bench
