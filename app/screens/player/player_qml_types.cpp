#include "screens/player/player_qml_types.h"

#include "main/entry_qml_types.h"
#include "screens/films/films_qml_types.h"
#include "screens/home/home_qml_types.h"
#include "screens/live/live_qml_types.h"
#include "screens/player/channel_preview_state.h"
#include "screens/player/player_state.h"
#include "widgets/player/player_channel_overlay.h"
#include "widgets/player/player_sheets.h"

#include <QQmlEngine>

namespace lunor {

void registerPlayerQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qmlRegisterType<PlayerState>("Lunor", 1, 0, "PlayerState");
    qmlRegisterType<PlayerChannelOverlayState>("Lunor", 1, 0, "PlayerChannelOverlayState");
    qmlRegisterType<TrackPickerState>("Lunor", 1, 0, "TrackPickerState");
    // The rail shows the live list's rows model.
    registerLiveQmlTypes();
    qmlRegisterType<ChannelPreviewState>("Lunor", 1, 0, "ChannelPreviewState");
    // The film panel hosts the film browser.
    main::registerEntryQmlTypes();
    registerHomeQmlTypes();
    registerFilmsQmlTypes();
}

} // namespace lunor
