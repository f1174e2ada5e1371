#include "support/fake_notification_server.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>

namespace lunor::test {

namespace {

const QString kObjectPath = QStringLiteral("/org/freedesktop/Notifications");

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("lunor-fake-notifications-%1").arg(++counter);
}

} // namespace

FakeNotificationServer::FakeNotificationServer(QString service)
    : m_service(std::move(service))
    , m_connectionName(nextConnectionName())
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
}

FakeNotificationServer::~FakeNotificationServer()
{
    if (m_bus.isConnected()) {
        if (m_registered)
            m_bus.interface()->unregisterService(m_service);
        m_bus.unregisterObject(kObjectPath);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeNotificationServer::spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        // Wait for events (D-Bus messages arrive through the event loop) a little at a time.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool FakeNotificationServer::start(int waitForNameMs)
{
    if (!m_bus.isConnected()) {
        m_error = QStringLiteral("no session bus: ") + m_bus.lastError().message();
        return false;
    }
    if (!m_bus.registerObject(kObjectPath, this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        m_error = QStringLiteral("cannot register the object");
        return false;
    }
    const auto reply = m_bus.interface()->registerService(m_service, QDBusConnectionInterface::QueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        m_error = QStringLiteral("cannot ask for the name: ") + reply.error().message();
        return false;
    }
    m_registered = true;
    // Queued behind another test process: wait for our turn.
    const bool owned = spinUntil(
        [this] { return m_bus.interface()->serviceOwner(m_service).value() == m_bus.baseService(); },
        waitForNameMs);
    if (!owned)
        m_error = QStringLiteral("the service name stayed taken");
    return owned;
}

bool FakeNotificationServer::waitForNotifications(std::size_t count, int timeoutMs)
{
    return spinUntil([&] { return m_received.size() >= count; }, timeoutMs);
}

bool FakeNotificationServer::waitForClosed(int count, int timeoutMs)
{
    return spinUntil([&] { return m_closed.size() >= count; }, timeoutMs);
}

void FakeNotificationServer::click(uint id, const QString &action)
{
    Q_EMIT ActionInvoked(id, action);
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString & /*appIcon*/,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int expireTimeout)
{
    ReceivedNotification n;
    n.id = replacesId != 0 ? replacesId : m_nextId++;
    n.appName = appName;
    n.replacesId = replacesId;
    n.summary = summary;
    n.body = body;
    n.actions = actions;
    n.hints = hints;
    n.expireTimeout = expireTimeout;
    m_received.push_back(n);
    return n.id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    m_closed.append(id);
    Q_EMIT NotificationClosed(id, 3); // closed by a call to CloseNotification
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return m_capabilities;
}

QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("lunor tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

} // namespace lunor::test
