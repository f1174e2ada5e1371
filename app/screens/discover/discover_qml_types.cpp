/*
 * Makes the Discover screen's state class and four rail state classes known to QML, once per
 * process.
 */
#include "screens/discover/discover_qml_types.h"

#include "screens/discover/discover_state.h"
#include "utils/qml_module.h"
#include "widgets/rails/continue_watching_rail_state.h"
#include "widgets/rails/sw_series_rail_state.h"
#include "widgets/rails/tonight_rail_state.h"
#include "widgets/rails/top_channels_rail_state.h"

#include <utility>

namespace lunor {

void registerDiscoverQmlTypes()
{
    static bool done = false;
    // std::exchange sets the flag and returns its old value in one step, so the first call passes
    // and later ones return before registering anything twice.
    if (std::exchange(done, true))
        return;
    qml_module::addType<DiscoverScreenState>("DiscoverScreenState");
    qml_module::addType<TopChannelsRailState>("TopChannelsRailState");
    qml_module::addType<TonightRailState>("TonightRailState");
    qml_module::addType<ContinueWatchingRailState>("ContinueWatchingRailState");
    qml_module::addType<SwSeriesRailState>("SwSeriesRailState");
}

} // namespace lunor
