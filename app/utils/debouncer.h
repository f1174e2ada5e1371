#pragma once
// A single-timer debouncer: only the action of the last run() within the delay runs,
// `delay` after that call. Timed on lunor::Clock.

#include "utils/clock.h"

#include <chrono>
#include <functional>

namespace lunor {

class Debouncer
{
public:
    explicit Debouncer(std::chrono::milliseconds delay);

    // Cancels the pending action, if any, and schedules `action` after the delay.
    void run(std::function<void()> action);
    // Cancels the pending action, if any.
    void cancel();
    bool isPending() const { return m_timer.isActive(); }
    std::chrono::milliseconds delay() const { return m_delay; }

private:
    std::chrono::milliseconds m_delay;
    Timer m_timer;
};

} // namespace lunor
