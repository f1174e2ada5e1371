// Reminder notifications on the virtual clock, with a recording stand-in for the
// platform's notifications: when they are shown, with what, what a click does, and
// the re-arming of stored reminders at start. (The D-Bus side has its own
// integration test.)

#include "services/local_storage.h"
#include "services/notification_service.h"
#include "utils/async.h"
#include "utils/clock.h"

#include "platform/notifications.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lunor;
using namespace std::chrono_literals;
using platform::LocalNotification;
using platform::LocalNotifications;
using platform::NotificationError;
using platform::Registry;

namespace {

class RecordingNotifications final : public LocalNotifications {
public:
    int initCalls = 0;
    int failInits = 0; // the next n initialisations fail
    std::vector<LocalNotification> shown;
    std::vector<qint32> closed;
    std::function<void(const QString &)> clickHandler;

    QCoro::Task<> initialise() override
    {
        ++initCalls;
        if (failInits > 0) {
            --failInits;
            throw NotificationError("org.freedesktop.DBus.Error.ServiceUnknown");
        }
        co_return;
    }
    QCoro::Task<> show(LocalNotification notification) override
    {
        shown.push_back(std::move(notification));
        co_return;
    }
    QCoro::Task<> close(qint32 id) override
    {
        closed.push_back(id);
        co_return;
    }
    void setClickHandler(std::function<void(const QString &)> handler) override { clickHandler = std::move(handler); }
};

class NotificationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        LocalStorage::resetForTests();
        blockingWait(LocalStorage::init(m_dir.path()));
        NotificationService::resetForTests();
        NotificationService::onTune = [this](const QString &id) { tuned.push_back(id); };
        Registry::instance().provide<LocalNotifications>(plugin);
    }
    void TearDown() override
    {
        NotificationService::resetForTests();
        NotificationService::onTune = nullptr;
        Registry::instance().provide<LocalNotifications>(std::shared_ptr<LocalNotifications>());
        LocalStorage::resetForTests();
    }

    bool schedule(const QString &reminderId, QDateTime start)
    {
        return blockingWait(NotificationService::scheduleReminder(QStringLiteral("101"), QStringLiteral("UK: News 24"),
                                                                  reminderId, QStringLiteral("Evening News"), start));
    }
    QDateTime in(std::chrono::milliseconds d) const { return clock->wallNow().addMSecs(d.count()); }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scoped{clock};
    std::shared_ptr<RecordingNotifications> plugin = std::make_shared<RecordingNotifications>();
    std::vector<QString> tuned;
    QTemporaryDir m_dir;
};

TEST(NotificationIds, StableIntIdIsThe31BitStringHash)
{
    EXPECT_EQ(NotificationService::stableIntId(QString()), 0);
    EXPECT_EQ(NotificationService::stableIntId(QStringLiteral("abc")), 96354);
    EXPECT_EQ(NotificationService::stableIntId(QStringLiteral("1767225600000")),
              NotificationService::stableIntId(QStringLiteral("1767225600000")));
    // Long texts wrap within 31 bits: reference computed in 64 bits.
    const QString longText = QString(200, QChar(0xFFFF)) + QStringLiteral("1767225600123");
    qint64 reference = 0;
    for (QChar c : longText)
        reference = (reference * 31 + c.unicode()) & 0x7FFFFFFF;
    EXPECT_EQ(NotificationService::stableIntId(longText), reference);
    EXPECT_GE(NotificationService::stableIntId(longText), 0);
}

TEST_F(NotificationServiceTest, AProgrammeInSixMinutesIsAnnouncedFiveMinutesBefore)
{
    ASSERT_TRUE(schedule(QStringLiteral("1767225600000"), in(6min)));
    EXPECT_EQ(plugin->initCalls, 1); // scheduling initialised first
    clock->advance(60s - 1ms);
    EXPECT_TRUE(plugin->shown.empty());
    clock->advance(1ms);
    ASSERT_EQ(plugin->shown.size(), 1u);
    const LocalNotification &n = plugin->shown.front();
    EXPECT_EQ(n.id, NotificationService::stableIntId(QStringLiteral("1767225600000")));
    EXPECT_EQ(n.title, QStringLiteral("Starting soon on UK: News 24"));
    EXPECT_EQ(n.body, QStringLiteral("Evening News"));
    EXPECT_EQ(n.payload, QStringLiteral("tune:101"));
    EXPECT_EQ(NotificationService::pendingForTests(), 0);
    clock->advance(1h);
    EXPECT_EQ(plugin->shown.size(), 1u);
}

TEST_F(NotificationServiceTest, TheLeadTimeDecidesWhetherAndWhenToNotify)
{
    EXPECT_FALSE(schedule(QStringLiteral("r1"), in(4min)));
    EXPECT_TRUE(schedule(QStringLiteral("r2"), in(5min))); // due right away
    EXPECT_TRUE(schedule(QStringLiteral("r3"), in(2h)));
    EXPECT_FALSE(schedule(QStringLiteral("r4"), QDateTime()));
    ASSERT_EQ(plugin->shown.size(), 1u);
    EXPECT_EQ(plugin->shown[0].id, NotificationService::stableIntId(QStringLiteral("r2")));
    clock->advance(1h + 55min - 1s);
    EXPECT_EQ(plugin->shown.size(), 1u);
    clock->advance(1s);
    ASSERT_EQ(plugin->shown.size(), 2u);
    EXPECT_EQ(plugin->shown[1].id, NotificationService::stableIntId(QStringLiteral("r3")));
}

TEST_F(NotificationServiceTest, ReschedulingReplacesAndCancellingWithdraws)
{
    ASSERT_TRUE(schedule(QStringLiteral("r"), in(10min)));
    ASSERT_TRUE(schedule(QStringLiteral("r"), in(20min)));
    EXPECT_EQ(NotificationService::pendingForTests(), 1);
    clock->advance(5min);
    EXPECT_TRUE(plugin->shown.empty());
    clock->advance(10min);
    EXPECT_EQ(plugin->shown.size(), 1u);

    ASSERT_TRUE(schedule(QStringLiteral("gone"), in(30min)));
    blockingWait(NotificationService::cancelReminder(QStringLiteral("gone")));
    blockingWait(NotificationService::cancelReminder(QStringLiteral("never scheduled")));
    clock->advance(1h);
    EXPECT_EQ(plugin->shown.size(), 1u);
    EXPECT_EQ(plugin->closed, std::vector<qint32>({NotificationService::stableIntId(QStringLiteral("gone")),
                                                   NotificationService::stableIntId(QStringLiteral("never scheduled"))}));
}

TEST_F(NotificationServiceTest, AClickTunesOnlyForATunePayload)
{
    blockingWait(NotificationService::init());
    ASSERT_TRUE(plugin->clickHandler);
    plugin->clickHandler(QStringLiteral("tune:101"));
    plugin->clickHandler(QStringLiteral("open:101"));
    plugin->clickHandler(QStringLiteral("tune:"));
    plugin->clickHandler(QString());
    plugin->clickHandler(QStringLiteral("tune:tune:7"));
    EXPECT_EQ(tuned, std::vector<QString>({QStringLiteral("101"), QStringLiteral("tune:7")}));
    NotificationService::onTune = nullptr;
    EXPECT_NO_THROW(plugin->clickHandler(QStringLiteral("tune:101")));
}

TEST_F(NotificationServiceTest, AFailedStartIsLoggedAndTriedAgainByTheNextSchedule)
{
    plugin->failInits = 2;
    blockingWait(NotificationService::init());
    EXPECT_FALSE(NotificationService::isInitialised());
    EXPECT_FALSE(schedule(QStringLiteral("r"), in(1h))); // tries again, fails again
    EXPECT_EQ(plugin->initCalls, 2);
    EXPECT_EQ(NotificationService::pendingForTests(), 0);
    EXPECT_TRUE(schedule(QStringLiteral("r"), in(1h)));
    EXPECT_EQ(plugin->initCalls, 3);
    EXPECT_TRUE(NotificationService::isInitialised());

    // Without any notification service at all.
    NotificationService::resetForTests();
    Registry::instance().provide<LocalNotifications>(std::shared_ptr<LocalNotifications>());
    EXPECT_FALSE(schedule(QStringLiteral("r"), in(1h)));
}

TEST_F(NotificationServiceTest, StoredRemindersAreReArmedAtStart)
{
    auto add = [](const char *channel, const char *title, QDateTime start) {
        return blockingWait(LocalStorage::addReminder(QString::fromUtf8(channel), QStringLiteral("Channel ") + channel,
                                                      QString::fromUtf8(title),
                                                      start.toLocalTime().toString(Qt::ISODateWithMs)));
    };
    const QDateTime now = clock->wallNow();
    add("101", "Started", now.addSecs(-60));        // its programme has begun: never
    add("102", "Imminent", now.addSecs(120));        // its time passed: at once
    const QString laterId = add("103", "Later", now.addSecs(3600)); // in 55 minutes
    blockingWait(LocalStorage::addReminder(QStringLiteral("104"), QStringLiteral("X"), QStringLiteral("Unreadable"),
                                           QStringLiteral("soon")));

    blockingWait(NotificationService::init());
    ASSERT_EQ(plugin->shown.size(), 1u);
    EXPECT_EQ(plugin->shown[0].body, QStringLiteral("Imminent"));
    EXPECT_EQ(plugin->shown[0].title, QStringLiteral("Starting soon on Channel 102"));
    EXPECT_EQ(plugin->shown[0].payload, QStringLiteral("tune:102"));
    EXPECT_EQ(NotificationService::pendingForTests(), 1);

    blockingWait(NotificationService::init()); // once per run
    EXPECT_EQ(NotificationService::pendingForTests(), 1);
    clock->advance(55min);
    ASSERT_EQ(plugin->shown.size(), 2u);
    EXPECT_EQ(plugin->shown[1].id, NotificationService::stableIntId(laterId));
}

TEST_F(NotificationServiceTest, AMachineThatSleptPastTheStartShowsNothing)
{
    ASSERT_TRUE(schedule(QStringLiteral("r"), in(30min)));
    // Wall time jumps (the machine was suspended); the monotonic timers lag behind.
    clock->setWallTime(clock->wallNow().addSecs(31 * 60));
    clock->advance(1min);
    EXPECT_TRUE(plugin->shown.empty());
    EXPECT_EQ(NotificationService::pendingForTests(), 0);

    ASSERT_TRUE(schedule(QStringLiteral("s"), in(30min)));
    clock->setWallTime(clock->wallNow().addSecs(27 * 60));
    clock->advance(1min); // the next check sees the time has come
    EXPECT_EQ(plugin->shown.size(), 1u);
}

} // namespace
