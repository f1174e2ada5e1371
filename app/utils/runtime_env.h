#pragma once
// Run-time switches of the build.

#include <QCoroTask>

namespace lunor {

class RuntimeEnv
{
public:
    RuntimeEnv() = delete;

    // Lighter visuals for weak devices. Always false in this build, so the lighter
    // branches of screens, image views, backdrops, transitions and the player never run.
    static constexpr bool useLightVisuals() { return false; }

    // The start-up hook the entry routine awaits with the other start-up tasks;
    // completes at once.
    static QCoro::Task<> init();
};

} // namespace lunor
