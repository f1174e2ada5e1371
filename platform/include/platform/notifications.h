#pragma once
// Local notifications: show a notification now, withdraw it, and hear when the viewer
// clicks one. Scheduling for later is the application's own (there is no system
// scheduler for it on the desktop).

#include <QCoroTask>

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace lunor::platform {

// The notification service is missing or answered with an error. The message is a
// fixed word or the service's error name, never the notification's text.
class NotificationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LocalNotification {
    LocalNotification() = default; // not an aggregate: see the co_await notes in app/utils/async.h

    qint32 id = 0;    // ours; showing an id again replaces the earlier notification
    QString title;
    QString body;
    QString payload;  // handed back when the notification is clicked
};

class LocalNotifications {
public:
    static constexpr const char *kKey = "LocalNotificationsPlugin";
    virtual ~LocalNotifications() = default;

    // Connects to the notification service and starts listening for clicks. Throws
    // NotificationError when there is no service. May be called again after a failure.
    virtual QCoro::Task<> initialise() = 0;
    // Shows the notification now, with an alert and a sound, replacing an earlier one
    // of the same id. Throws NotificationError.
    virtual QCoro::Task<> show(LocalNotification notification) = 0;
    // Withdraws the notification of that id if it is still shown; never fails.
    virtual QCoro::Task<> close(qint32 id) = 0;
    // Called on the UI thread with the payload of a clicked notification.
    virtual void setClickHandler(std::function<void(const QString &payload)> handler) = 0;
};

// The desktop's notification service, org.freedesktop.Notifications on the session
// bus. `service` names another bus name for tests.
std::shared_ptr<LocalNotifications> createDbusNotifications(
    const QString &service = QStringLiteral("org.freedesktop.Notifications"));

} // namespace lunor::platform
