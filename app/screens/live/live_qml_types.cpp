#include "screens/live/live_qml_types.h"

#include "screens/live/channel_list_state.h"
#include "screens/live/program_list_state.h"

#include <QQmlEngine>

namespace lunor {

void registerLiveQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    constexpr const char *uri = "Lunor";
    // ChannelsState itself is registered with the Home browser's types.
    qmlRegisterUncreatableType<ChannelRowsModel>(uri, 1, 0, "ChannelRowsModel",
                                                 QStringLiteral("Rows come from ChannelsState"));
    qmlRegisterUncreatableType<ProgramListState>(uri, 1, 0, "ProgramListState",
                                                 QStringLiteral("The programme list comes from ChannelsState"));
    qmlRegisterUncreatableType<ChannelListState>(uri, 1, 0, "ChannelListState",
                                                 QStringLiteral("Only its view kinds are used"));
}

} // namespace lunor
