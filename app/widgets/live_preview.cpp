#include "widgets/live_preview.h"

namespace lunor {

QCoro::Task<> LivePreview::releaseActive()
{
    // No tile plays anything yet.
    co_return;
}

} // namespace lunor
