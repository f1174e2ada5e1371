// Reminder notifications over a real session bus, to a notification service of the
// test suite's own: what is sent, replacing and withdrawing, a click tuning the
// channel, re-arming at start, and no service at all.

#include "services/local_storage.h"
#include "services/notification_service.h"
#include "utils/async.h"
#include "utils/clock.h"

#include "platform/notifications.h"
#include "platform/registry.h"

#include "support/fake_notification_server.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lunor;
using namespace std::chrono_literals;
using platform::LocalNotifications;
using platform::Registry;
using test::FakeNotificationServer;

namespace {

class NotificationsOverDbus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "run the tests inside a session bus (dbus-run-session), as scripts/test.sh does";
        ASSERT_TRUE(m_dir.isValid());
        LocalStorage::resetForTests();
        blockingWait(LocalStorage::init(m_dir.path()));
        NotificationService::resetForTests();
        NotificationService::onTune = [this](const QString &id) { tuned.push_back(id); };
    }
    void TearDown() override
    {
        NotificationService::resetForTests();
        NotificationService::onTune = nullptr;
        Registry::instance().provide<LocalNotifications>(std::shared_ptr<LocalNotifications>());
        LocalStorage::resetForTests();
    }
    // Takes the notification service name (queued behind other test processes) and
    // points the application at it.
    void startServer()
    {
        server = std::make_unique<FakeNotificationServer>();
        ASSERT_TRUE(server->start()) << server->error().toStdString();
        Registry::instance().provide<LocalNotifications>(platform::createDbusNotifications());
    }
    bool schedule(const char *reminderId, std::chrono::milliseconds ahead)
    {
        return blockingWait(NotificationService::scheduleReminder(
            QStringLiteral("101"), QStringLiteral("UK: News 24"), QString::fromUtf8(reminderId),
            QStringLiteral("Evening News"), clock->wallNow().addMSecs(ahead.count())));
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scoped{clock};
    std::unique_ptr<FakeNotificationServer> server;
    std::vector<QString> tuned;
    QTemporaryDir m_dir;
};

TEST_F(NotificationsOverDbus, AReminderIsShownFiveMinutesBeforeAndAClickTunesItsChannel)
{
    startServer();
    ASSERT_TRUE(schedule("1767225600000", 6min));
    clock->advance(1min - 1ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(server->received().empty());
    clock->advance(1ms);
    ASSERT_TRUE(server->waitForNotifications(1));
    const test::ReceivedNotification n = server->received().front();
    EXPECT_EQ(n.appName, QStringLiteral("Lunor Live"));
    EXPECT_EQ(n.summary, QStringLiteral("Starting soon on UK: News 24"));
    EXPECT_EQ(n.body, QStringLiteral("Evening News"));
    EXPECT_EQ(n.replacesId, 0u);
    EXPECT_TRUE(n.actions.contains(QStringLiteral("default")));
    EXPECT_TRUE(n.hints.contains(QStringLiteral("sound-name"))); // alert and sound

    server->click(n.id, QStringLiteral("other")); // not the notification's own action
    server->click(n.id + 1000);                    // not ours
    server->click(n.id);
    EXPECT_TRUE(FakeNotificationServer::spinUntil([this] { return !tuned.empty(); }));
    EXPECT_EQ(tuned, std::vector<QString>({QStringLiteral("101")}));
}

TEST_F(NotificationsOverDbus, ARescheduledReminderReplacesItsNotificationAndCancellingWithdrawsIt)
{
    startServer();
    ASSERT_TRUE(schedule("r", 5min)); // due now
    ASSERT_TRUE(server->waitForNotifications(1));
    ASSERT_TRUE(schedule("r", 5min));
    ASSERT_TRUE(server->waitForNotifications(2));
    EXPECT_EQ(server->received()[1].replacesId, server->received()[0].id);

    blockingWait(NotificationService::cancelReminder(QStringLiteral("r")));
    ASSERT_TRUE(server->waitForClosed(1));
    EXPECT_EQ(server->closed(), QList<uint>{server->received()[0].id});
    // Withdrawn: a late click does nothing.
    server->click(server->received()[0].id);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tuned.empty());
}

TEST_F(NotificationsOverDbus, StoredRemindersAreReArmedWhenTheServiceStarts)
{
    const QDateTime now = clock->wallNow();
    blockingWait(LocalStorage::addReminder(QStringLiteral("102"), QStringLiteral("UK: Sports Live"),
                                           QStringLiteral("Match Night"),
                                           now.addSecs(120).toLocalTime().toString(Qt::ISODate)));
    blockingWait(LocalStorage::addReminder(QStringLiteral("103"), QStringLiteral("UKX: Music Box"),
                                           QStringLiteral("Chart Countdown"),
                                           now.addSecs(-120).toLocalTime().toString(Qt::ISODate)));
    startServer();
    blockingWait(NotificationService::init());
    ASSERT_TRUE(server->waitForNotifications(1));
    EXPECT_EQ(server->received()[0].summary, QStringLiteral("Starting soon on UK: Sports Live"));
    server->click(server->received()[0].id);
    EXPECT_TRUE(FakeNotificationServer::spinUntil([this] { return !tuned.empty(); }));
    EXPECT_EQ(tuned, std::vector<QString>({QStringLiteral("102")}));
    EXPECT_EQ(server->received().size(), 1u); // the started programme is not announced
}

TEST_F(NotificationsOverDbus, WithoutANotificationServiceNothingIsScheduled)
{
    // A bus name nobody owns (and no test takes).
    Registry::instance().provide<LocalNotifications>(
        platform::createDbusNotifications(QStringLiteral("org.lunor.tests.NoNotifications")));
    EXPECT_FALSE(schedule("r", 1h));
    EXPECT_FALSE(NotificationService::isInitialised());
    EXPECT_EQ(NotificationService::pendingForTests(), 0);
}

} // namespace
