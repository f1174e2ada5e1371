#pragma once
// One row of a channel list: the channel's position in the whole playlist as
// ListProvider holds it, and the channel itself. Rows never copy channels.

#include "model/list.h"

namespace lunor {

struct ChannelRowRef
{
    int index = -1;
    ListModelPtr channel;
};

} // namespace lunor
