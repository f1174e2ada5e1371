#pragma once
// NotificationService: system notifications for programme reminders.
//
// One notification 5 minutes before a programme the viewer asked to be reminded of,
// titled "Starting soon on <channel name>" with the programme title as its text and
// the payload "tune:<channel id>"; a click on it calls the tune hook with the channel
// id. The desktop shows notifications only now, so the schedule is kept here, timed on
// lunor::Clock against wall time, and rebuilt from the stored reminders
// (LocalStorage, "epg_reminders") when the service starts: a reminder whose
// notification time has passed while its programme has not started is notified at
// once; one whose programme has started is not.
//
// Static state only; everything runs on the UI thread.

#include <QCoroTask>

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>

namespace lunor {

class NotificationService {
public:
    NotificationService() = delete;

    // How long before the programme's start the notification is shown.
    static constexpr std::chrono::seconds kLeadTime{300};

    // Connects to the platform's notifications and installs the click handler; on the
    // first success also re-arms the stored reminders. Never fails: an error is
    // logged ("notif init: <error>") and the next schedule tries again.
    static QCoro::Task<> init();
    static bool isInitialised();

    // Schedules the reminder's notification for `start` - 5 minutes. False, with
    // nothing scheduled, when that moment has passed or the notifications are not
    // available. Scheduling a reminder id again replaces its notification.
    static QCoro::Task<bool> scheduleReminder(QString channelId, QString channelName, QString reminderId,
                                              QString programmeTitle, QDateTime start);
    // Drops the reminder's pending notification and withdraws it if shown. Never fails.
    static QCoro::Task<> cancelReminder(QString reminderId);

    // h = h * 31 + c over the UTF-16 code units, keeping the low 31 bits.
    static qint32 stableIntId(const QString &text);

    // The tune hook: called with the channel id of a clicked reminder notification.
    static inline std::function<void(const QString &channelId)> onTune;
    // A clicked notification's payload: "tune:<channel id>" calls onTune; anything
    // else is ignored.
    static void handleTap(const QString &payload);

#ifdef LUNOR_TESTING
    // Forgets the platform handle, the schedule and the start-up state.
    static void resetForTests();
    // Reminder notifications waiting for their time.
    static int pendingForTests();
#endif
};

} // namespace lunor
