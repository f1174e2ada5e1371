// A window test's wall time at an hour of its choosing: the application's clock and the
// test panel (--clock-offset) are both moved by the same whole seconds, so the rails
// and guide rows that follow the time of day look the same at any hour of the run.
#pragma once

#include "utils/clock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace lunor::test::window {

// Seconds from now to the given time of today's local date (negative once it passed).
inline qint64 secondsToLocalTime(QTime at)
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.secsTo(QDateTime(now.date(), at, Qt::LocalTime));
}

// The real clock with its wall time moved by a fixed number of seconds; monotonic time
// and timers stay real.
class ShiftedClock final : public Clock
{
public:
    explicit ShiftedClock(qint64 offsetSeconds)
        : m_offsetSeconds(offsetSeconds)
    {
    }
    QDateTime wallNow() const override { return m_real.wallNow().addSecs(m_offsetSeconds); }
    qint64 monotonicMs() const override { return m_real.monotonicMs(); }
    quint64 startTimer(std::chrono::milliseconds delay, std::function<void()> fn, QObject *context) override
    {
        return m_real.startTimer(delay, std::move(fn), context);
    }
    void cancelTimer(quint64 id) override { m_real.cancelTimer(id); }

private:
    SystemClock m_real;
    qint64 m_offsetSeconds;
};

} // namespace lunor::test::window
