// FakeNotificationServer: a desktop notification service of the test suite's own
// (org.freedesktop.Notifications) on the session bus, on a bus connection of its own.
// It records every notification it is sent and can "click" one.
//
// Test processes run at the same time on one session bus, and only one of them can own
// the service name: start() queues for the name and waits (bounded) until it is this
// server's, so tests that use the name take turns. The name is released when the
// server dies.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace lunor::test {

struct ReceivedNotification {
    uint id = 0; // as this server handed it out
    QString appName;
    uint replacesId = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    static constexpr const char *kServiceName = "org.freedesktop.Notifications";

    // `service`: another bus name, for tests that must not take turns.
    explicit FakeNotificationServer(QString service = QString::fromLatin1(kServiceName));
    ~FakeNotificationServer() override;

    // Registers the object and waits until the service name is ours. Returns false
    // (with the reason in error()) when there is no session bus or the wait ran out.
    bool start(int waitForNameMs = 120000);
    QString error() const { return m_error; }

    const std::vector<ReceivedNotification> &received() const { return m_received; }
    QList<uint> closed() const { return m_closed; }
    // Runs the event loop until `count` notifications have arrived (bounded); returns
    // whether they did.
    bool waitForNotifications(std::size_t count, int timeoutMs = 10000);
    bool waitForClosed(int count, int timeoutMs = 10000);

    // Runs the event loop until `done` holds or the time runs out; returns `done()`.
    static bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10000);

    // Emits ActionInvoked(id, action) as a notification service does on a click.
    void click(uint id, const QString &action = QStringLiteral("default"));
    // Capabilities answered by GetCapabilities.
    void setCapabilities(QStringList capabilities) { m_capabilities = std::move(capabilities); }

public Q_SLOTS:
    // The org.freedesktop.Notifications methods.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QString m_service;
    QString m_connectionName;
    QDBusConnection m_bus;
    QString m_error;
    bool m_registered = false;
    uint m_nextId = 1;
    QStringList m_capabilities{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
    std::vector<ReceivedNotification> m_received;
    QList<uint> m_closed;
};

} // namespace lunor::test
