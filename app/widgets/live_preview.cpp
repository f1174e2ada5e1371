#include "widgets/live_preview.h"

namespace lunor {

QCoro::Task<> LivePreview::releaseActive()
{
    // No tile plays anything yet.
    co_return;
}

void LivePreview::holdUntilNextInput()
{
    // No tile plays anything yet, so there is nothing to hold.
}

} // namespace lunor
