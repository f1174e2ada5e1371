// The player's platform hooks without a player: the wake lock held per owner, what the
// application's lifecycle does to the wake lock, the volume write and the brightness,
// and who gives the brightness back.

#include "support/fake_engine.h"

#include "platform/registry.h"
#include "platform/services.h"
#include "platform/ui/lifecycle.h"
#include "screens/player/player_platform.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace lunor;
using ui::AppLifecycle;

namespace {

class Brightness final : public platform::ScreenBrightness
{
public:
    double brightness() const override { return 1.0; }
    void setBrightness(double) override {}
    void reset() override { ++resets; }
    int resets = 0;
};

class PlayerPlatformTest : public ::testing::Test
{
protected:
    PlayerPlatformTest()
    {
        auto &registry = platform::Registry::instance();
        m_previousWake = registry.get<platform::WakeLock>();
        m_previousBrightness = registry.get<platform::ScreenBrightness>();
        registry.provide<platform::WakeLock>(holds);
        registry.provide<platform::ScreenBrightness>(brightness);
        AppLifecycle::instance().update(Qt::ApplicationActive, QWindow::Windowed);
    }
    ~PlayerPlatformTest() override
    {
        // Later suites see an application in front, never one left in the background.
        AppLifecycle::instance().update(Qt::ApplicationActive, QWindow::Windowed);
        auto &registry = platform::Registry::instance();
        registry.provide<platform::WakeLock>(m_previousWake);
        registry.provide<platform::ScreenBrightness>(m_previousBrightness);
    }

    std::unique_ptr<PlayerPlatform> make(const char *owner)
    {
        PlayerPlatform::Hooks hooks;
        hooks.mounted = [this] { return mounted; };
        hooks.persistVolume = [this]() -> QCoro::Task<> {
            ++volumeWrites;
            co_return;
        };
        return std::make_unique<PlayerPlatform>(QString::fromLatin1(owner), std::move(hooks));
    }

    std::shared_ptr<test::WakeHolds> holds = std::make_shared<test::WakeHolds>();
    std::shared_ptr<Brightness> brightness = std::make_shared<Brightness>();
    bool mounted = true;
    int volumeWrites = 0;

private:
    std::shared_ptr<platform::WakeLock> m_previousWake;
    std::shared_ptr<platform::ScreenBrightness> m_previousBrightness;
};

TEST_F(PlayerPlatformTest, TheLifecycleTable)
{
    struct Case
    {
        const char *name;
        Qt::ApplicationState app;
        QWindow::Visibility window;
        bool mounted;
        int volumeWrites, brightnessResets;
        bool awake;
    };
    const Case cases[] = {
        {"minimised: volume written, brightness back", Qt::ApplicationActive, QWindow::Minimized, true, 1, 1, false},
        {"hidden application", Qt::ApplicationHidden, QWindow::FullScreen, true, 1, 1, false},
        {"focus lost only: nothing", Qt::ApplicationInactive, QWindow::FullScreen, true, 0, 0, false},
        {"back in front: awake again", Qt::ApplicationActive, QWindow::FullScreen, true, 0, 0, true},
        {"an owner no longer on screen does nothing", Qt::ApplicationActive, QWindow::Minimized, false, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppLifecycle::instance().update(Qt::ApplicationInactive, QWindow::FullScreen);
        auto player = make("p");
        player->start();
        holds->holders.clear(); // what the change does, not what start did
        volumeWrites = 0;
        brightness->resets = 0;
        mounted = c.mounted;
        AppLifecycle::instance().update(c.app, c.window);
        EXPECT_EQ(volumeWrites, c.volumeWrites);
        EXPECT_EQ(brightness->resets, c.brightnessResets);
        EXPECT_EQ(holds->holders.contains(QStringLiteral("p")), c.awake);
        player->stop(false);
        mounted = true;
    }
}

TEST_F(PlayerPlatformTest, OfTwoPlayersTheOneThatStaysKeepsTheScreenAwakeAndOnlyTheOwnerResetsTheBrightness)
{
    auto older = make("older");
    auto newer = make("newer");
    older->start();
    newer->start();
    older->stop(false); // the newer one owns the brightness
    EXPECT_EQ(holds->holders, QSet<QString>{QStringLiteral("newer")});
    EXPECT_EQ(brightness->resets, 0);
    newer->stop(true);
    EXPECT_TRUE(holds->holders.isEmpty());
    EXPECT_EQ(brightness->resets, 1);

    // A stopped player no longer follows the lifecycle.
    AppLifecycle::instance().update(Qt::ApplicationActive, QWindow::Minimized);
    EXPECT_EQ(volumeWrites, 0);
    EXPECT_TRUE(holds->holders.isEmpty());
}

} // namespace
