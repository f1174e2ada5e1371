#include "screens/discover/discover_qml_types.h"

#include "screens/discover/discover_state.h"
#include "widgets/rails/continue_watching_rail_state.h"
#include "widgets/rails/sw_series_rail_state.h"
#include "widgets/rails/top_channels_rail_state.h"
#include "widgets/rails/tonight_rail_state.h"

#include <QQmlEngine>

namespace lunor {

void registerDiscoverQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    constexpr const char *uri = "Lunor";
    qmlRegisterType<DiscoverScreenState>(uri, 1, 0, "DiscoverScreenState");
    qmlRegisterType<TopChannelsRailState>(uri, 1, 0, "TopChannelsRailState");
    qmlRegisterType<TonightRailState>(uri, 1, 0, "TonightRailState");
    qmlRegisterType<ContinueWatchingRailState>(uri, 1, 0, "ContinueWatchingRailState");
    qmlRegisterType<SwSeriesRailState>(uri, 1, 0, "SwSeriesRailState");
}

} // namespace lunor
