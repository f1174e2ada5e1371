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

// The calling thread's CPU time in ms (the wall time of a loaded machine counts the
// time other processes ran).
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The longest lateness of a 16 ms timer on the event loop while it runs; and the same
// in CPU terms, which other processes' load does not stretch: the most CPU time the
// loop's thread spent between two ticks (`worstCpuMs`, at least its longest stretch of
// work without a return to the loop), and the longest CPU time it spent between two
// events it delivered (`worstCpuPieceMs`: the longest piece of work that held the loop).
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
    double worstCpuMs()
    {
        tick();
        return m_worstCpu;
    }
    double worstCpuPieceMs()
    {
        piece();
        return m_worstCpuPiece;
    }

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        if (QThread::currentThread() == thread())
            piece();
        return false;
    }

private:
    void tick()
    {
        const qint64 t = m_clock.elapsed();
        m_worst = std::max(m_worst, t - m_last - 16);
        m_last = t;
        const double cpu = threadCpuMs();
        m_worstCpu = std::max(m_worstCpu, cpu - m_lastCpu);
        m_lastCpu = cpu;
    }
    void piece()
    {
        const double cpu = threadCpuMs();
        m_worstCpuPiece = std::max(m_worstCpuPiece, cpu - m_lastCpuPiece);
        m_lastCpuPiece = cpu;
    }
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    double m_lastCpu = threadCpuMs();
    double m_worstCpu = 0;
    double m_lastCpuPiece = threadCpuMs();
    double m_worstCpuPiece = 0;
};

} // namespace lunor::bench
