#include "screens/home/home_qml_types.h"

#include "providers/list_models.h"
#include "screens/films/films_qml_types.h"
#include "screens/home/home_state.h"
#include "screens/live/channels_state.h"
#include "utils/qml_module.h"
#include "widgets/image_views.h"
#include "widgets/more_menu.h"
#include "widgets/nav_tiles.h"

#include <utility>

namespace lunor {

void registerSharedViewQmlTypes()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    qml_module::addSingleton("ImageViews", &ImageViews::instance());
    qml_module::addType<ChannelListModel>("ChannelListModel");
    qml_module::addType<VodListModel>("VodListModel");
    qml_module::addType<ChannelsState>("ChannelsState");
    qml_module::addSingleton("MoreMenuEntries", &MoreMenuEntries::instance());
    qml_module::addSingleton("NavTiles", &NavTiles::instance());
    // Home hosts the film browser.
    registerFilmsQmlTypes();
}

void registerHomeQmlTypes()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    registerSharedViewQmlTypes();
    qml_module::addType<HomeState>("HomeState");
}

} // namespace lunor
