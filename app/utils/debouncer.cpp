#include "utils/debouncer.h"

namespace lunor {

Debouncer::Debouncer(std::chrono::milliseconds delay)
    : m_delay(delay)
{
}

void Debouncer::run(std::function<void()> action)
{
    m_timer.start(m_delay, std::move(action));
}

void Debouncer::cancel()
{
    m_timer.stop();
}

} // namespace lunor
