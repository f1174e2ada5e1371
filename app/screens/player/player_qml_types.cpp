#include "screens/player/player_qml_types.h"

#include "main/entry_qml_types.h"
#include "screens/films/films_qml_types.h"
#include "screens/home/home_qml_types.h"
#include "screens/live/live_qml_types.h"
#include "screens/player/channel_preview_state.h"
#include "screens/player/player_state.h"
#include "utils/qml_module.h"
#include "widgets/player/player_channel_overlay.h"
#include "widgets/player/player_sheets.h"

#include <utility>

namespace lunor {

void registerPlayerQmlTypes()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    qml_module::addType<PlayerState>("PlayerState");
    qml_module::addType<PlayerChannelOverlayState>("PlayerChannelOverlayState");
    qml_module::addType<TrackPickerState>("TrackPickerState");
    // The rail shows the live list's rows model.
    registerLiveQmlTypes();
    qml_module::addType<ChannelPreviewState>("ChannelPreviewState");
    // The film panel hosts the film browser.
    main::registerEntryQmlTypes();
    registerHomeQmlTypes();
    registerFilmsQmlTypes();
}

} // namespace lunor
