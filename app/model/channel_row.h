#pragma once
// One row of a channel list: the channel's position in the whole playlist as
// ListProvider holds it, and the channel itself. Rows never copy channels.

#include "model/list.h"

#include <memory>
#include <vector>

namespace lunor {

struct ChannelRowRef
{
    int index = -1;
    ListModelPtr channel;
};

// A published set of rows: shared, never changed; a different set is a new pointer.
using ChannelRows = std::shared_ptr<const std::vector<ChannelRowRef>>;

} // namespace lunor
