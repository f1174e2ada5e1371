// The wake lock over the suite's own session bus: a screen saver stand-in
// (org.freedesktop.ScreenSaver) counts the Inhibit and UnInhibit calls a player makes
// while a stream plays and after Back.

#include "support/fake_engine.h"
#include "support/fake_notification_server.h"

#include "platform/linux_services.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "screens/player/player_state.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>

#include <gtest/gtest.h>

using namespace lunor;

namespace {

class ScreenSaverStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    ScreenSaverStandIn()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("screensaver-stand-in")))
    {
    }
    ~ScreenSaverStandIn() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        QDBusConnection::disconnectFromBus(QStringLiteral("screensaver-stand-in"));
    }

    bool start()
    {
        if (!m_bus.isConnected()
            || !m_bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this,
                                     QDBusConnection::ExportAllSlots))
            return false;
        const auto reply = m_bus.interface()->registerService(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                              QDBusConnectionInterface::QueueService,
                                                              QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid())
            return false;
        return test::FakeNotificationServer::spinUntil([this] {
            return m_bus.interface()->serviceOwner(QStringLiteral("org.freedesktop.ScreenSaver")).value()
                == m_bus.baseService();
        });
    }

    QList<uint> inhibits;
    QList<uint> unInhibits;

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        Q_UNUSED(application);
        Q_UNUSED(reason);
        const uint cookie = 41 + uint(inhibits.size());
        inhibits.append(cookie);
        return cookie;
    }
    void UnInhibit(uint cookie) { unInhibits.append(cookie); }

private:
    QDBusConnection m_bus;
};

class WakeLockDbusTest : public test::PlayerTest
{
};

TEST_F(WakeLockDbusTest, OneInhibitWhileAStreamPlaysAndTheUnInhibitAfterBack)
{
    ScreenSaverStandIn saver;
    ASSERT_TRUE(saver.start()) << "no session bus or the name stayed taken";
    auto lock = platform::createDbusWakeLock();
    platform::Registry::instance().provide<platform::WakeLock>(lock);

    startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
    // A second holder (the video view while it plays) adds no second call.
    lock->enable(QStringLiteral("video-view"));
    ASSERT_TRUE(test::FakeNotificationServer::spinUntil([&] { return !saver.inhibits.isEmpty(); }));
    EXPECT_TRUE(lock->enabled());

    press(ui::LogicalKey::Back);
    settle();
    lock->disable(QStringLiteral("video-view"));
    EXPECT_TRUE(lock->enabled()) << "the player holds it until it goes";
    player.reset(); // the route's view goes with Back
    EXPECT_FALSE(lock->enabled());
    ASSERT_TRUE(test::FakeNotificationServer::spinUntil([&] { return !saver.unInhibits.isEmpty(); }));
    test::FakeNotificationServer::spinUntil([] { return false; }, 300);
    EXPECT_EQ(saver.inhibits.size(), 1);
    EXPECT_EQ(saver.unInhibits, saver.inhibits);
}

TEST_F(WakeLockDbusTest, ALockLetGoBeforeTheScreenSaverAnsweredGivesTheCookieBack)
{
    ScreenSaverStandIn saver;
    ASSERT_TRUE(saver.start());
    auto lock = platform::createDbusWakeLock();
    lock->enable(QStringLiteral("a"));
    lock->disable(QStringLiteral("a"));
    ASSERT_TRUE(test::FakeNotificationServer::spinUntil([&] { return !saver.unInhibits.isEmpty(); }));
    EXPECT_EQ(saver.unInhibits, saver.inhibits);
}

} // namespace

#include "wake_lock_dbus_test.moc"
