#pragma once
// The inline preview tile of the selected channel (view: live_preview.qml).
//
// The roads that leave a list screen for the full player release the active tile's
// player first (releaseActive), not waiting for it.

#include <QCoroTask>

namespace lunor {

class LivePreview
{
public:
    // Releases the player of the tile created last, if any.
    static QCoro::Task<> releaseActive();

    // After the sleep timer has ended playback, the tile stays silent until the
    // viewer's next input instead of starting the selected channel again.
    static void holdUntilNextInput();
};

} // namespace lunor
