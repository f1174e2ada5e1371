// The player's volume and brightness against fakes of the platform's system volume and
// application brightness, a real local store and the virtual clock: the volume state
// machine, the drags and their throttling, the debounced preference writes, the card's
// figure, the listener hand-over between players, and the engine's volume where no
// system volume answers.

#include "support/fake_engine.h"

#include "platform/registry.h"
#include "platform/services.h"
#include "screens/player/player_state.h"
#include "screens/player/player_volume.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace lunor;
using namespace std::chrono_literals;

namespace {

class FakeSystemVolume final : public platform::SystemVolume
{
public:
    std::optional<double> volume() const override { return level; }
    bool setVolume(double v) override
    {
        sets.append(v);
        level = v;
        return true;
    }
    void setListener(std::function<void(double)> l) override
    {
        listener = std::move(l);
        ++listenerInstalls;
    }
    // The outside world changes the level.
    void report(double v)
    {
        level = v;
        if (listener)
            listener(v);
    }

    std::optional<double> level;
    QList<double> sets;
    std::function<void(double)> listener;
    int listenerInstalls = 0;
};

class FakeBrightness final : public platform::ScreenBrightness
{
public:
    double brightness() const override { return level; }
    void setBrightness(double v) override { level = v; }
    void reset() override
    {
        level = 1.0;
        ++resets;
    }
    double level = 1.0;
    int resets = 0;
};

QVariant stored(const char *key)
{
    return LocalStorage::prefValue(QString::fromLatin1(key));
}

class PlayerVolumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Registry::instance().provide<platform::SystemVolume>(system);
        platform::Registry::instance().provide<platform::ScreenBrightness>(brightness);
        PlayerVolume::resetListenerForTests();
    }
    void TearDown() override
    {
        controls.clear();
        platform::Registry::instance().provide<platform::SystemVolume>(nullptr);
        platform::Registry::instance().provide<platform::ScreenBrightness>(nullptr);
        PlayerVolume::resetListenerForTests();
    }

    // A controller made active and read in, as a player's start does.
    PlayerVolume &make()
    {
        PlayerVolume::Hooks hooks;
        hooks.mounted = [] { return true; };
        hooks.setEngineVolume = [this](double v) { engineSets.append(v); };
        controls.push_back(std::make_unique<PlayerVolume>(std::move(hooks)));
        PlayerVolume &c = *controls.back();
        c.makeActive();
        blockingWait(c.initVolume());
        blockingWait(c.initBrightness());
        return c;
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scopedClock{clock};
    test::ScopedLocalStore store;
    std::shared_ptr<FakeSystemVolume> system = std::make_shared<FakeSystemVolume>();
    std::shared_ptr<FakeBrightness> brightness = std::make_shared<FakeBrightness>();
    std::vector<std::unique_ptr<PlayerVolume>> controls;
    QList<double> engineSets;
};

TEST_F(PlayerVolumeTest, VolumeStateMachine)
{
    enum class Act { Up, Down, Mute, Outside };
    struct Step
    {
        Act act;
        double outside = 0;
    };
    struct Case
    {
        const char *name;
        std::optional<double> start;
        std::vector<Step> steps;
        double volume;
        bool muted;
        double lastAudible;
        std::optional<double> lastSet;
    };
    const Case cases[] = {
        {"unreadable starts at 0.8", std::nullopt, {}, 0.8, false, 0.8, std::nullopt},
        {"read 0.40", 0.40, {}, 0.40, false, 0.40, std::nullopt},
        {"read 0 is muted", 0.0, {}, 0.0, true, 0.8, std::nullopt},
        {"step up", 0.40, {{Act::Up}}, 0.45, false, 0.45, 0.45},
        {"step down to 0 leaves the flag", 0.05, {{Act::Down}, {Act::Down}}, 0.0, false, 0.05, 0.0},
        {"a report of 0 then mutes", 0.05, {{Act::Down}, {Act::Outside, 0.0}}, 0.0, true, 0.05, 0.0},
        {"mute remembers, unmute restores", 0.6, {{Act::Mute}, {Act::Mute}}, 0.6, false, 0.6, 0.6},
        {"muting at 0 keeps 0.8 to restore", 0.05, {{Act::Down}, {Act::Mute}, {Act::Mute}}, 0.8, false, 0.8, 0.8},
        {"outside change", 0.5, {{Act::Outside, 0.7}}, 0.7, false, 0.7, std::nullopt},
        {"outside change under 0.001 ignored", 0.5, {{Act::Outside, 0.5009}}, 0.5, false, 0.5, std::nullopt},
        {"outside clamps", 0.5, {{Act::Outside, 1.7}}, 1.0, false, 1.0, std::nullopt},
        {"up clamps at 1", 0.98, {{Act::Up}}, 1.0, false, 1.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controls.clear();
        PlayerVolume::resetListenerForTests();
        system->level = c.start;
        system->sets.clear();
        PlayerVolume &v = make();
        for (const Step &s : c.steps) {
            switch (s.act) {
            case Act::Up:
                blockingWait(v.changeVolume(0.05));
                break;
            case Act::Down:
                blockingWait(v.changeVolume(-0.05));
                break;
            case Act::Mute:
                blockingWait(v.toggleMute());
                break;
            case Act::Outside:
                system->report(s.outside);
                break;
            }
        }
        EXPECT_NEAR(v.volume(), c.volume, 1e-9);
        EXPECT_EQ(v.muted(), c.muted);
        EXPECT_NEAR(v.lastAudibleVolume(), c.lastAudible, 1e-9);
        if (c.lastSet) {
            ASSERT_FALSE(system->sets.isEmpty());
            EXPECT_NEAR(system->sets.last(), *c.lastSet, 1e-9);
        } else {
            EXPECT_TRUE(system->sets.isEmpty());
        }
        EXPECT_TRUE(engineSets.isEmpty()) << "a system volume answers: the engine's stays";
    }
}

TEST_F(PlayerVolumeTest, MuteShowsTheVolumeCardForEightHundredMillisecondsAndOutsideChangesShowNone)
{
    system->level = 0.5;
    PlayerVolume &v = make();
    system->report(0.3);
    EXPECT_FALSE(v.showVolumeOverlay());
    blockingWait(v.toggleMute());
    EXPECT_TRUE(v.showVolumeOverlay());
    EXPECT_FALSE(v.showBrightnessOverlay());
    clock->advance(PlayerVolume::kFeedbackTime - 1ms);
    EXPECT_TRUE(v.showVolumeOverlay());
    v.showOverlay(true); // the other card replaces it at once
    EXPECT_TRUE(v.showBrightnessOverlay());
    EXPECT_FALSE(v.showVolumeOverlay());
    clock->advance(PlayerVolume::kFeedbackTime);
    EXPECT_FALSE(v.showBrightnessOverlay());
}

TEST_F(PlayerVolumeTest, DragsAdjustBrightnessOnTheLeftAndVolumeFromTheMiddleLineOn)
{
    system->level = 0.2;
    brightness->level = 0.0;
    PlayerVolume &v = make();
    ASSERT_DOUBLE_EQ(v.brightness(), 0.0);

    // Left half, up by half the height: brightness 0 -> 1.
    v.startVerticalDrag(100, 1000);
    v.updateVerticalDrag(-300, 600);
    EXPECT_DOUBLE_EQ(v.brightness(), 1.0);
    EXPECT_DOUBLE_EQ(brightness->level, 1.0);
    EXPECT_TRUE(v.showBrightnessOverlay());
    v.endVerticalDrag();
    EXPECT_TRUE(system->sets.isEmpty());

    // Exactly on the middle line, up by half the height: volume +0.5.
    v.startVerticalDrag(500, 1000);
    v.updateVerticalDrag(-300, 600);
    EXPECT_NEAR(v.volume(), 0.7, 1e-9);
    EXPECT_TRUE(v.showVolumeOverlay());
    v.endVerticalDrag();
    EXPECT_NEAR(system->sets.last(), 0.7, 1e-9);
}

TEST_F(PlayerVolumeTest, AVolumeDragSetsTheSystemAtMostEveryEightyMillisecondsAndIgnoresOutsideReports)
{
    system->level = 0.5;
    PlayerVolume &v = make();
    v.startVerticalDrag(900, 1000);
    for (int i = 0; i < 5; ++i) {
        v.updateVerticalDrag(-6, 600); // +0.01 each
        clock->advance(10ms);
    }
    EXPECT_TRUE(system->sets.isEmpty()) << "nothing before the first 80 ms";
    system->report(0.1); // ignored while dragging
    EXPECT_NEAR(v.volume(), 0.55, 1e-9);
    clock->advance(30ms);
    ASSERT_EQ(system->sets.size(), 1);
    EXPECT_NEAR(system->sets.last(), 0.55, 1e-9) << "the latest value";
    v.updateVerticalDrag(-6, 600);
    clock->advance(40ms);
    EXPECT_EQ(system->sets.size(), 1);
    v.endVerticalDrag();
    ASSERT_EQ(system->sets.size(), 2);
    EXPECT_NEAR(system->sets.last(), 0.56, 1e-9);
    clock->advance(200ms);
    EXPECT_EQ(system->sets.size(), 2) << "the throttle ended with the drag";
    // The echo of the final set changes nothing.
    const double shown = v.volume();
    system->report(shown);
    EXPECT_EQ(v.volume(), shown);
}

TEST_F(PlayerVolumeTest, PreferenceWritesAreDebouncedAndPersistWritesTheAudibleLevelWhileMuted)
{
    system->level = 0.5;
    PlayerVolume &v = make();
    blockingWait(v.changeVolume(0.05));
    clock->advance(100ms);
    blockingWait(v.changeVolume(0.05));
    clock->advance(PlayerVolume::kPrefsDelay - 1ms);
    EXPECT_FALSE(stored(LocalStorage::kPlayerVolume).isValid());
    clock->advance(1ms);
    EXPECT_NEAR(stored(LocalStorage::kPlayerVolume).toDouble(), 0.6, 1e-9);
    EXPECT_FALSE(stored(LocalStorage::kPlayerMuted).toBool());

    // Muting queues no volume; persisting before leaving writes the audible level.
    blockingWait(v.toggleMute());
    EXPECT_EQ(v.pendingVolume(), std::nullopt);
    EXPECT_EQ(v.pendingMuted(), true);
    blockingWait(v.persistVolumeBeforeNavigation());
    EXPECT_EQ(v.pendingMuted(), std::nullopt);
    EXPECT_NEAR(stored(LocalStorage::kPlayerVolume).toDouble(), 0.6, 1e-9);
    EXPECT_TRUE(stored(LocalStorage::kPlayerMuted).toBool());
    clock->advance(1s);
    EXPECT_TRUE(stored(LocalStorage::kPlayerMuted).toBool());
}

TEST_F(PlayerVolumeTest, TheCardFigureTruncates)
{
    EXPECT_EQ(PlayerVolume::percent(0.5), 50);
    EXPECT_EQ(PlayerVolume::percent(0.29), int(0.29 * 100.0)); // 28 in binary floating point
    EXPECT_EQ(PlayerVolume::percent(0.29), 28);
    EXPECT_EQ(PlayerVolume::percent(1.0), 100);
    EXPECT_EQ(PlayerVolume::percent(0.0), 0);
}

TEST_F(PlayerVolumeTest, TheOneListenerFollowsTheActivePlayerAndGoesWithIt)
{
    system->level = 0.5;
    PlayerVolume &first = make();
    EXPECT_EQ(system->listenerInstalls, 1);
    PlayerVolume &second = make();
    EXPECT_EQ(system->listenerInstalls, 1) << "one listener per process";
    system->report(0.7);
    EXPECT_NEAR(second.volume(), 0.7, 1e-9);
    EXPECT_NEAR(first.volume(), 0.5, 1e-9);

    // The older player going leaves the newer one's listener alone.
    first.release();
    system->report(0.9);
    EXPECT_NEAR(second.volume(), 0.9, 1e-9);

    second.release();
    EXPECT_FALSE(system->listener) << "removed with the active player";
}

TEST_F(PlayerVolumeTest, WithoutASystemVolumeTheEnginesVolumeStartsFromTheStoredLevel)
{
    platform::Registry::instance().provide<platform::SystemVolume>(nullptr);
    {
        PlayerVolume &v = make();
        EXPECT_NEAR(v.volume(), 0.8, 1e-9) << "nothing stored";
        EXPECT_EQ(engineSets, QList<double>{0.8});
        blockingWait(v.changeVolume(0.05));
        EXPECT_NEAR(engineSets.last(), 0.85, 1e-9);
        blockingWait(v.persistVolumeBeforeNavigation());
    }
    // A later player starts where this one left it.
    controls.clear();
    engineSets.clear();
    {
        PlayerVolume &v = make();
        EXPECT_NEAR(v.volume(), 0.85, 1e-9);
        EXPECT_EQ(engineSets.size(), 1);
        EXPECT_NEAR(engineSets.last(), 0.85, 1e-9);
        blockingWait(v.toggleMute());
        EXPECT_EQ(engineSets.last(), 0.0);
        blockingWait(v.persistVolumeBeforeNavigation());
    }
    controls.clear();
    {
        PlayerVolume &v = make();
        EXPECT_TRUE(v.muted());
        EXPECT_EQ(v.volume(), 0.0);
        blockingWait(v.toggleMute());
        EXPECT_NEAR(v.volume(), 0.85, 1e-9) << "unmuting restores the stored level";
    }
}

// Through the player: "=" steps the volume, the card shows the truncated percent.
class PlayerVolumeKeysTest : public test::PlayerTest
{
};

TEST_F(PlayerVolumeKeysTest, WithASystemVolumeOfFortyPercentEqualGivesFortyFive)
{
    auto fake = std::make_shared<FakeSystemVolume>();
    fake->level = 0.40;
    platform::Registry::instance().provide<platform::SystemVolume>(fake);
    PlayerState &p = startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
    settle();
    EXPECT_EQ(p.volumePercent(), 40);
    press(ui::LogicalKey::Equal);
    EXPECT_EQ(p.volumePercent(), 45);
    EXPECT_TRUE(p.showVolumeOverlay());
    EXPECT_NEAR(fake->sets.last(), 0.45, 1e-9);
    EXPECT_TRUE(engine().properties.isEmpty() || engine().properties.last().first != QStringLiteral("volume"));
}

TEST_F(PlayerVolumeKeysTest, WithoutASystemVolumeEqualSetsTheEnginesVolume)
{
    PlayerState &p = startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
    settle();
    press(ui::LogicalKey::Equal);
    EXPECT_EQ(p.volumePercent(), 85);
    ASSERT_FALSE(engine().properties.isEmpty());
    EXPECT_EQ(engine().properties.last(), (QPair<QString, QString>{QStringLiteral("volume"), QStringLiteral("85.0")}));
}

} // namespace
