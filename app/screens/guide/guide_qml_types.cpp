#include "screens/guide/guide_qml_types.h"

#include "screens/guide/epg_guide_state.h"
#include "screens/recent/recently_watched_state.h"
#include "screens/reminders/reminders_screen_state.h"
#include "screens/search/search_screen_state.h"
#include "widgets/watchers/reminder_watcher.h"

#include <QQmlEngine>

namespace lunor {

void registerGuideQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    constexpr const char *uri = "Lunor";
    qmlRegisterType<ReminderWatcherState>(uri, 1, 0, "ReminderWatcherState");
    qmlRegisterType<EpgGuideState>(uri, 1, 0, "EpgGuideState");
    qmlRegisterType<RemindersScreenState>(uri, 1, 0, "RemindersScreenState");
    qmlRegisterType<RecentlyWatchedScreenState>(uri, 1, 0, "RecentlyWatchedScreenState");
    qmlRegisterType<SearchScreenState>(uri, 1, 0, "SearchScreenState");
}

} // namespace lunor
