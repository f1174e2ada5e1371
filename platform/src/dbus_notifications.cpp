// Local notifications over the desktop's notification service
// (org.freedesktop.Notifications on the session bus).
//
// The service hands out its own notification ids; ours (LocalNotification::id) are
// mapped to them so that a notification can be replaced and withdrawn, and a click
// ("ActionInvoked" with the "default" action) can be traced back to its payload.

#include "platform/notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>
#include <QObject>
#include <QVariantMap>

#include <coroutine>
#include <map>
#include <memory>
#include <utility>

namespace lunor::platform {

namespace {

Q_LOGGING_CATEGORY(lcNotificationBus, "lunor.platform.notifications", QtInfoMsg)

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;

// Resumes the awaiting coroutine once the call has its reply (on the UI thread).
class PendingCallAwait {
public:
    explicit PendingCallAwait(QDBusPendingCall call)
        : m_call(std::move(call))
    {
    }
    bool await_ready() const { return m_call.isFinished(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        auto *watcher = new QDBusPendingCallWatcher(m_call);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, h] {
            watcher->deleteLater();
            h.resume();
        });
    }
    QDBusMessage await_resume() const { return m_call.reply(); }

private:
    QDBusPendingCall m_call;
};

void throwIfError(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw NotificationError(reply.errorName().isEmpty() ? "no_reply" : reply.errorName().toStdString());
}

} // namespace

// Receives the service's signals.
class NotificationSignals : public QObject {
    Q_OBJECT
public:
    std::function<void(uint id, const QString &action)> onAction;
    std::function<void(uint id)> onClosed;

public Q_SLOTS:
    void actionInvoked(uint id, const QString &action)
    {
        if (onAction)
            onAction(id, action);
    }
    void notificationClosed(uint id, uint /*reason*/)
    {
        if (onClosed)
            onClosed(id);
    }
};

namespace {

class DbusNotifications final : public LocalNotifications,
                                public std::enable_shared_from_this<DbusNotifications> {
public:
    explicit DbusNotifications(QString service)
        : m_service(std::move(service))
    {
        m_signals.onAction = [this](uint id, const QString &action) { clicked(id, action); };
        m_signals.onClosed = [this](uint id) { forget(id); };
    }

    ~DbusNotifications() override
    {
        if (m_listening)
            disconnectSignals();
    }

    QCoro::Task<> initialise() override
    {
        const auto keep = shared_from_this();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            throw NotificationError("no_session_bus");
        // Listen first, so no click between the check and the subscription is lost.
        if (!m_listening) {
            const bool actions = bus.connect(m_service, kPath, kInterface, QStringLiteral("ActionInvoked"),
                                             &m_signals, SLOT(actionInvoked(uint, QString)));
            const bool closed = bus.connect(m_service, kPath, kInterface, QStringLiteral("NotificationClosed"),
                                            &m_signals, SLOT(notificationClosed(uint, uint)));
            if (!actions || !closed) {
                disconnectSignals();
                throw NotificationError("subscribe_failed");
            }
            m_listening = true;
        }
        const QDBusMessage call =
            QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("GetCapabilities"));
        const QDBusMessage reply = co_await PendingCallAwait(bus.asyncCall(call, kCallTimeoutMs));
        throwIfError(reply);
        const QStringList capabilities = reply.arguments().value(0).toStringList();
        if (!capabilities.contains(QStringLiteral("actions")))
            qCDebug(lcNotificationBus, "the notification service takes no actions: clicks will not arrive");
    }

    QCoro::Task<> show(LocalNotification notification) override
    {
        const auto keep = shared_from_this();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            throw NotificationError("no_session_bus");
        const auto shown = m_serverIds.find(notification.id);
        const uint replaces = shown == m_serverIds.end() ? 0u : shown->second;

        QVariantMap hints;
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1))); // normal
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("lunor-live"));
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("Notify"));
        call << QStringLiteral("Lunor Live") << replaces << QString() << notification.title << notification.body
             << QStringList{QStringLiteral("default"), QStringLiteral("Watch")} << hints << qint32(-1);
        const QDBusMessage reply = co_await PendingCallAwait(bus.asyncCall(call, kCallTimeoutMs));
        throwIfError(reply);
        const uint serverId = reply.arguments().value(0).toUInt();
        if (replaces != 0 && replaces != serverId)
            m_payloads.erase(replaces);
        m_serverIds[notification.id] = serverId;
        m_payloads[serverId] = notification.payload;
    }

    QCoro::Task<> close(qint32 id) override
    {
        const auto keep = shared_from_this();
        const auto shown = m_serverIds.find(id);
        if (shown == m_serverIds.end())
            co_return;
        const uint serverId = shown->second;
        m_serverIds.erase(shown);
        m_payloads.erase(serverId);
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            co_return;
        QDBusMessage call =
            QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("CloseNotification"));
        call << serverId;
        // Already closed by the viewer or the service: nothing to do either way.
        co_await PendingCallAwait(bus.asyncCall(call, kCallTimeoutMs));
    }

    void setClickHandler(std::function<void(const QString &payload)> handler) override
    {
        m_clickHandler = std::move(handler);
    }

private:
    void clicked(uint serverId, const QString &action)
    {
        if (action != u"default")
            return;
        const auto it = m_payloads.find(serverId);
        if (it == m_payloads.end())
            return; // not one of ours
        const QString payload = it->second;
        if (m_clickHandler)
            m_clickHandler(payload);
    }

    void forget(uint serverId)
    {
        if (m_payloads.erase(serverId) == 0)
            return;
        std::erase_if(m_serverIds, [serverId](const auto &entry) { return entry.second == serverId; });
    }

    void disconnectSignals()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.disconnect(m_service, kPath, kInterface, QStringLiteral("ActionInvoked"), &m_signals,
                       SLOT(actionInvoked(uint, QString)));
        bus.disconnect(m_service, kPath, kInterface, QStringLiteral("NotificationClosed"), &m_signals,
                       SLOT(notificationClosed(uint, uint)));
        m_listening = false;
    }

    QString m_service;
    NotificationSignals m_signals;
    bool m_listening = false;
    std::map<qint32, uint> m_serverIds; // ours → the service's
    std::map<uint, QString> m_payloads; // the service's id → payload
    std::function<void(const QString &)> m_clickHandler;
};

} // namespace

std::shared_ptr<LocalNotifications> createDbusNotifications(const QString &service)
{
    return std::make_shared<DbusNotifications>(service);
}

} // namespace lunor::platform

#include "dbus_notifications.moc"
