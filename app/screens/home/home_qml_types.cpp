#include "screens/home/home_qml_types.h"

#include "providers/list_models.h"
#include "screens/films/films_qml_types.h"
#include "screens/home/home_state.h"
#include "screens/live/channels_state.h"
#include "widgets/image_views.h"
#include "widgets/more_menu.h"
#include "widgets/nav_tiles.h"

#include <QQmlEngine>

namespace lunor {

void registerSharedViewQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    constexpr const char *uri = "Lunor";
    qmlRegisterSingletonInstance(uri, 1, 0, "ImageViews", &ImageViews::instance());
    qmlRegisterType<ChannelListModel>(uri, 1, 0, "ChannelListModel");
    qmlRegisterType<VodListModel>(uri, 1, 0, "VodListModel");
    qmlRegisterType<ChannelsState>(uri, 1, 0, "ChannelsState");
    qmlRegisterSingletonInstance(uri, 1, 0, "MoreMenuEntries", &MoreMenuEntries::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "NavTiles", &NavTiles::instance());
    // Home hosts the film browser.
    registerFilmsQmlTypes();
}

void registerHomeQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerSharedViewQmlTypes();
    qmlRegisterType<HomeState>("Lunor", 1, 0, "HomeState");
}

} // namespace lunor
