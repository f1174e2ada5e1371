#pragma once
// ReminderWatcher: the reminder check around every screen, and the road a tapped
// reminder notification takes. Until the reminder screens exist, the watcher only
// passes its child through and a tune request is parked in the shared navigation
// state (Controller::pendingTuneChannelId), where the live screens pick it up.

#include <QString>

namespace lunor {

class ReminderWatcher
{
public:
    ReminderWatcher() = delete;
    // The notification service's tune hook: the channel of a tapped reminder.
    static void tuneToChannelId(const QString &channelId);
};

} // namespace lunor
