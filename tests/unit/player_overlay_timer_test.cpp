// The flag with its own hide: what shows after a sequence of shows, bumps, toggles and
// hand-set values on the virtual clock, and when the hide is reported.

#include "screens/player/overlay_timer.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace lunor;
using namespace std::chrono_literals;

namespace {

TEST(PlayerOverlayTimerTest, SequencesOfShowsBumpsAndToggles)
{
    // Each row runs its steps on a new timer, then compares the flag and the number of times the
    // hide callback ran. The two are separate: a flag can end up off with no report.
    struct Case
    {
        const char *name;
        bool initially;
        std::function<void(OverlayTimer &, VirtualClock &)> steps;
        bool shown;
        int hiddenReports;
    };
    const Case cases[] = {
        {"shown until its time", false, [](OverlayTimer &t, VirtualClock &c) { t.showFor(5s); c.advance(4999ms); },
         true, 0},
        {"hidden at its time", false, [](OverlayTimer &t, VirtualClock &c) { t.showFor(5s); c.advance(5s); }, false,
         1},
        {"a bump starts the count over", false,
         [](OverlayTimer &t, VirtualClock &c) {
             // The bump at 4 s moves the hide from 5 s to 9 s, so the flag is still on at 8 s.
             t.showFor(5s);
             c.advance(4s);
             t.bump(5s);
             c.advance(4s);
         },
         true, 0},
        {"a bump while hidden shows nothing", false,
         [](OverlayTimer &t, VirtualClock &c) {
             t.bump(5s);
             c.advance(10s);
         },
         false, 0},
        {"initially shown stays until a count starts", true, [](OverlayTimer &, VirtualClock &c) { c.advance(60s); },
         true, 0},
        {"toggled off: no count left to report", false,
         [](OverlayTimer &t, VirtualClock &c) {
             // Toggling off drops the count due at 5 s, and the 8 s argument starts nothing.
             t.showFor(5s);
             t.toggle(8s);
             c.advance(10s);
         },
         false, 0},
        {"toggled on counts from the toggle's time", true,
         [](OverlayTimer &t, VirtualClock &c) {
             t.toggle(8s); // off
             t.toggle(8s); // on
             c.advance(7s);
         },
         true, 0},
        {"set leaves a running count alone", false,
         [](OverlayTimer &t, VirtualClock &c) {
             // Setting the flag by hand does not cancel the count, so the hide due at 5 s still
             // comes and is reported once.
             t.showFor(5s);
             t.set(false);
             t.set(true);
             c.advance(5s);
         },
         false, 1},
        {"hidden by hand: not reported", false,
         [](OverlayTimer &t, VirtualClock &c) {
             t.showFor(5s);
             t.hide();
             c.advance(10s);
         },
         false, 0},
        {"stopped: the flag stays", false,
         [](OverlayTimer &t, VirtualClock &c) {
             // Unlike hide, stop drops only the count. With nothing left to end it, the flag stays
             // on.
             t.showFor(5s);
             t.stop();
             c.advance(10s);
         },
         true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is installed before the timer is built, and the counter is declared before the
        // timer because the callback holds a reference to it. Locals go in reverse order, so the
        // timer goes first.
        auto clock = std::make_shared<VirtualClock>();
        ScopedClock scoped(clock);
        int hidden = 0;
        OverlayTimer timer(c.initially, [&hidden] { ++hidden; });
        c.steps(timer, *clock);
        EXPECT_EQ(timer.isShown(), c.shown);
        EXPECT_EQ(hidden, c.hiddenReports);
    }
}

} // namespace
