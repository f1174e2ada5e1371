#include "widgets/watchers/reminder_watcher.h"

#include "focusNodes/controller.h"

namespace lunor {

void ReminderWatcher::tuneToChannelId(const QString &channelId)
{
    if (channelId.isEmpty())
        return;
    Controller::instance().setPendingTuneChannelId(channelId);
}

} // namespace lunor
