#pragma once
// OverlayTimer: a shown/hidden flag that hides itself a set time after it was last
// shown (the player's controls, its information bar, the Back key-up swallow).
//
// Hiding by time calls `onHidden` after the flag is off; hiding by hand does not.
// Times come from lunor::Clock.

#include "utils/clock.h"

#include <chrono>
#include <functional>

namespace lunor {

class OverlayTimer
{
public:
    explicit OverlayTimer(bool shown = false, std::function<void()> onHidden = {});

    bool isShown() const { return m_shown; }
    // Whether the hide is counting down.
    bool isCounting() const { return m_timer.isActive(); }
    // Shown, and hidden again after `d` (a running count starts over).
    void showFor(std::chrono::milliseconds d);
    // Starts the count over while shown; nothing while hidden.
    void bump(std::chrono::milliseconds d);
    // Flips the flag: shown counts down from `d`, hidden stops the count.
    void toggle(std::chrono::milliseconds d);
    // Sets the flag and leaves a running count alone.
    void set(bool shown) { m_shown = shown; }
    // Hidden now, no count.
    void hide();
    // Stops the count; the flag stays.
    void stop() { m_timer.stop(); }

private:
    bool m_shown;
    std::function<void()> m_onHidden;
    Timer m_timer;
};

} // namespace lunor
