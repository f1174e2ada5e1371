/*
 * Pairs a flag with one timer, so that showing starts a count whose end clears the flag.
 */
#include "screens/player/overlay_timer.h"

namespace lunor {

OverlayTimer::OverlayTimer(bool shown, std::function<void()> onHidden)
    : m_shown(shown)
    , m_onHidden(std::move(onHidden))
{
}

void OverlayTimer::showFor(std::chrono::milliseconds d)
{
    m_shown = true;
    m_timer.start(d, [this] {
        m_shown = false;
        if (m_onHidden)
            m_onHidden();
    });
}

void OverlayTimer::bump(std::chrono::milliseconds d)
{
    // Without this test showFor() would bring a hidden overlay back.
    if (m_shown)
        showFor(d);
}

void OverlayTimer::toggle(std::chrono::milliseconds d)
{
    // Stopped first, so no earlier count survives either branch.
    m_timer.stop();
    if (m_shown)
        m_shown = false;
    else
        showFor(d);
}

void OverlayTimer::hide()
{
    m_timer.stop();
    m_shown = false;
}

} // namespace lunor
