/*
 * Makes the live screen's three state types known to QML as uncreatable: views can name them, but
 * instances come from C++. The static flag is set by the first call, so a repeat call returns
 * before registering the types again.
 */
#include "screens/live/live_qml_types.h"

#include "screens/live/channel_list_state.h"
#include "screens/live/program_list_state.h"
#include "utils/qml_module.h"

#include <utility>

namespace lunor {

void registerLiveQmlTypes()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    // ChannelsState itself is registered with the Home browser's types.
    qml_module::addUncreatable<ChannelRowsModel>("ChannelRowsModel", QStringLiteral("Rows come from ChannelsState"));
    qml_module::addUncreatable<ProgramListState>("ProgramListState",
                                                 QStringLiteral("The programme list comes from ChannelsState"));
    qml_module::addUncreatable<ChannelListState>("ChannelListState", QStringLiteral("Only its view kinds are used"));
}

} // namespace lunor
