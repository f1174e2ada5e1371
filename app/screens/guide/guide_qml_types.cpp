#include "screens/guide/guide_qml_types.h"

#include "screens/guide/epg_guide_state.h"
#include "screens/recent/recently_watched_state.h"
#include "screens/reminders/reminders_screen_state.h"
#include "screens/search/search_screen_state.h"
#include "utils/qml_module.h"
#include "widgets/watchers/reminder_watcher.h"

#include <utility>

namespace lunor {

void registerGuideQmlTypes()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    qml_module::addType<ReminderWatcherState>("ReminderWatcherState");
    qml_module::addType<EpgGuideState>("EpgGuideState");
    qml_module::addType<RemindersScreenState>("RemindersScreenState");
    qml_module::addType<RecentlyWatchedScreenState>("RecentlyWatchedScreenState");
    qml_module::addType<SearchScreenState>("SearchScreenState");
}

} // namespace lunor
