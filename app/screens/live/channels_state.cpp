#include "screens/live/channels_state.h"

#include "focusNodes/controller.h"

namespace lunor {

ChannelsState::ChannelsState(QObject *parent) : QObject(parent) {}

void ChannelsState::setVisibleRows(int rows)
{
    if (rows > 0)
        Controller::instance().setVisibleChannelRows(rows);
}

} // namespace lunor
