// The player screen's lifecycle against a fake engine: the playback report and the list
// loads after the first frame, the address lookups, following the published channel
// list, the wake lock counted per player, the last channel, leaving for "/home" and the
// active player. The virtual clock; a real local store in a throw-away folder.

#include "support/fake_engine.h"

#include "focusNodes/controller.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/player/player_state.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/orientation.h"
#include "widgets/video_screen_android.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace lunor;
using namespace std::chrono_literals;
using ui::LogicalKey;

namespace {

class PlayerScreenTest : public test::PlayerTest
{
protected:
    static VodList films()
    {
        VodVector out;
        for (int i = 1; i <= 2; ++i)
            out.push_back(VodModel::fromJson(Json::object({{QStringLiteral("id"), QStringLiteral("f%1").arg(i)},
                                                           {QStringLiteral("name"), QStringLiteral("Film %1").arg(i)},
                                                           {QStringLiteral("url"), filmUrl(i)}})));
        return makeVodList(std::move(out));
    }
};

TEST_F(PlayerScreenTest, EmptyListsAreLoadedAfterTheFirstFrameAndTheReportWaitsForThem)
{
    holdLoads = true;
    playlistAnswer = channelsOf(3);
    vodAnswer = films();
    startPlayer(channelUrl(2), QStringLiteral("2. Channel 2"), true);
    EXPECT_EQ(playlistLoads, 1);
    EXPECT_EQ(vodLoads, 1);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(player->pendingReportUrl(), channelUrl(2));

    loadGates.at(1)->succeed(); // the films: not the playing address
    EXPECT_TRUE(reports.isEmpty());
    loadGates.at(0)->succeed();
    EXPECT_EQ(reports, QStringList{QStringLiteral("channel:c2")});
    EXPECT_FALSE(player->pendingReportUrl());
}

TEST_F(PlayerScreenTest, HeldListsAreNotLoadedAgainAndAFilmIsReportedByItsId)
{
    ListProvider::instance().updateListModel(channelsOf(2));
    VodProvider::instance().updateListModel(films());
    startPlayer(filmUrl(2), QStringLiteral("Film 2"), false);
    EXPECT_EQ(playlistLoads, 0);
    EXPECT_EQ(vodLoads, 0);
    EXPECT_EQ(reports, QStringList{QStringLiteral("vod:f2")});
}

TEST_F(PlayerScreenTest, AnEpisodeIsNeverReportedAndStaysRememberedUntilAZap)
{
    ListProvider::instance().updateListModel(channelsOf(2));
    VodProvider::instance().updateListModel(films());
    const QString episode = QStringLiteral("https://panel.example/series/u/p/9001.mkv");
    startPlayer(episode, QStringLiteral("S01E01"), false);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(player->pendingReportUrl(), episode);
    player->retryPendingReport();
    EXPECT_TRUE(reports.isEmpty());

    press(LogicalKey::TrackNext);
    EXPECT_EQ(reports, QStringList{QStringLiteral("channel:c1")});
    EXPECT_FALSE(player->pendingReportUrl());
}

TEST_F(PlayerScreenTest, APlayerClosedWhileTheListLoadsIsLeftAlone)
{
    holdLoads = true;
    playlistAnswer = channelsOf(3);
    startPlayer(channelUrl(2), QStringLiteral("2. Channel 2"), true);
    player.reset();
    for (const auto &gate : loadGates)
        gate->succeed();
    settle();
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(PlayerScreenTest, LookupsTakeTheLaterOfTwoChannelsWithOneAddressAndFollowTheListObject)
{
    ChannelVector channels;
    channels.push_back(makeChannel("a", "1", "One", channelUrl(1)));
    channels.push_back(makeChannel("b", "2", "Two", channelUrl(1)));
    channels.push_back(makeChannel("c", "3", "Three", channelUrl(3)));
    ListProvider::instance().updateListModel(makeChannelList(std::move(channels)));
    startPlayer(channelUrl(1), QStringLiteral("One"), true);
    EXPECT_EQ(player->channelIndexByUrl().value(channelUrl(1)), 1);
    EXPECT_EQ(reports, QStringList{QStringLiteral("channel:b")});

    // A new list object replaces the channels and, in live mode, reselects the channel.
    ChannelVector reloaded;
    reloaded.push_back(makeChannel("z", "0", "Zero", channelUrl(9)));
    reloaded.push_back(makeChannel("a", "1", "One", channelUrl(1)));
    ListProvider::instance().updateListModel(makeChannelList(std::move(reloaded)));
    EXPECT_EQ(player->channels()->size(), 2u);
    EXPECT_EQ(player->channelIndexByUrl().value(channelUrl(1)), 1);
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), 1);
}

TEST_F(PlayerScreenTest, TheLastChannelIsWrittenForEveryKindOfStream)
{
    const QString addresses[] = {channelUrl(1), filmUrl(1), QStringLiteral("https://panel.example/series/u/p/7.mp4"),
                                 QStringLiteral("https://panel.example/timeshift/u/p/60/2026-01-01:10-00/101.ts")};
    int i = 0;
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        const QString title = QStringLiteral("title %1").arg(++i);
        startPlayer(address, title, address == channelUrl(1));
        EXPECT_EQ(LocalStorage::prefValue(QString::fromLatin1(LocalStorage::kLastChannelName)).toString(), title);
        EXPECT_TRUE(LocalStorage::getLastChannelUrl());
    }
}

// Counts the resets of the screen brightness.
class BrightnessResets final : public platform::ScreenBrightness
{
public:
    double brightness() const override { return 0.5; }
    void setBrightness(double) override {}
    void reset() override { ++resets; }
    int resets = 0;
};

TEST_F(PlayerScreenTest, TheWakeLockAndTheBrightnessStayWithTheNewerOfTwoOverlappingPlayers)
{
    auto brightness = std::make_shared<BrightnessResets>();
    platform::Registry::instance().provide<platform::ScreenBrightness>(brightness);
    startPlayer(channelUrl(1), QStringLiteral("one"), true);
    EXPECT_TRUE(wakeHolds->enabled());
    EXPECT_EQ(PlayerState::activePlayer(), player.get());

    // A second player starts before the first goes (push-replacement).
    auto second = makeSecondPlayer(channelUrl(2));
    EXPECT_EQ(PlayerState::activePlayer(), second.get());
    player.reset();
    EXPECT_TRUE(wakeHolds->enabled());
    EXPECT_EQ(brightness->resets, 0);
    // The older one going left the newer one active.
    EXPECT_EQ(PlayerState::activePlayer(), second.get());

    second.reset();
    EXPECT_FALSE(wakeHolds->enabled());
    EXPECT_EQ(brightness->resets, 1);
    EXPECT_EQ(PlayerState::activePlayer(), nullptr);
    platform::Registry::instance().provide<platform::ScreenBrightness>(nullptr);
}

TEST_F(PlayerScreenTest, LeavingUnlocksOrLocksByTheShortestSideThenReplacesWithHome)
{
    for (const int side : {600, 599}) {
        SCOPED_TRACE(side);
        shortestSide = side;
        framesAwaited = 0;
        startPlayer(channelUrl(1), QStringLiteral("one"), true);
        Controller::instance().setCurrentFocusNode(5);
        const int depth = navigator.depth();
        press(LogicalKey::Escape);
        const QStringList asked = orientation_helper::preferredOrientations();
        if (side >= PlayerState::kTabletSide) {
            EXPECT_EQ(asked.size(), 4);
            EXPECT_EQ(framesAwaited, 0);
        } else {
            EXPECT_EQ(asked.size(), 1);
            EXPECT_EQ(framesAwaited, 1);
        }
        EXPECT_TRUE(Controller::instance().skipNextAutoStart());
        EXPECT_EQ(Controller::instance().currentFocusNode(), 0);
        EXPECT_EQ(topRoute(), QStringLiteral("/home"));
        EXPECT_EQ(navigator.depth(), depth);
    }
}

TEST_F(PlayerScreenTest, APlayerClosedWhileLeavingNavigatesNowhere)
{
    shortestSide = 400;
    holdFrame = true;
    startPlayer(channelUrl(1), QStringLiteral("one"), true);
    press(LogicalKey::Red);
    ASSERT_EQ(frameGates.size(), 1);
    player.reset();
    frameGates.first()->succeed();
    settle();
    EXPECT_EQ(topRoute(), QStringLiteral("player"));
    EXPECT_FALSE(Controller::instance().skipNextAutoStart());
}

TEST_F(PlayerScreenTest, TheBarsShowingAtStartHideTogetherAfter5s)
{
    startPlayer(channelUrl(1), QStringLiteral("one"), true);
    EXPECT_TRUE(player->controlsVisible());
    EXPECT_TRUE(player->miniEpgVisible());
    clock->advance(PlayerState::kOverlayTime - 1ms);
    EXPECT_TRUE(player->controlsVisible());
    clock->advance(1ms);
    EXPECT_FALSE(player->controlsVisible());
    EXPECT_FALSE(player->miniEpgVisible());
}

} // namespace
