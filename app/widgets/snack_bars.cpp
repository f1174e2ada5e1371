#include "widgets/snack_bars.h"

namespace lunor {

SnackBars &SnackBars::instance()
{
    static SnackBars *bars = new SnackBars;
    return *bars;
}

void SnackBars::show(const QString &text, std::chrono::milliseconds duration, const QString &actionLabel,
                     std::function<void()> action)
{
    m_queue.enqueue(Message{text, duration, actionLabel, std::move(action)});
    if (!m_showing)
        showNext();
}

void SnackBars::showNext()
{
    m_timer.stop();
    if (m_queue.isEmpty()) {
        m_current = {};
        m_showing = false;
        Q_EMIT currentChanged();
        return;
    }
    m_current = m_queue.dequeue();
    m_showing = true;
    if (m_current.duration > std::chrono::milliseconds(0))
        m_timer.start(m_current.duration, [this] { showNext(); });
    Q_EMIT currentChanged();
}

void SnackBars::hideCurrent()
{
    if (m_showing)
        showNext();
}

void SnackBars::triggerAction()
{
    if (!m_showing)
        return;
    auto action = m_current.action;
    showNext();
    if (action)
        action();
}

void SnackBars::clear()
{
    m_queue.clear();
    m_timer.stop();
    if (m_showing) {
        m_current = {};
        m_showing = false;
        Q_EMIT currentChanged();
    }
}

} // namespace lunor
