// Channel zapping against a fake engine on the virtual clock: the roads compared (target,
// wrap, PIN, open count, recently watched), typed digits and their 1.5 s commit, locked
// channels, swaps racing each other and what every swap resets.

#include "support/fake_engine.h"

#include "focusNodes/controller.h"
#include "providers/list_provider.h"
#include "screens/player/player_state.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "widgets/video_screen_android.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace lunor;
using namespace std::chrono_literals;
using ui::KeyKind;
using ui::LogicalKey;

namespace {

class PlayerZapTest : public test::PlayerTest
{
protected:
    // Opens counted for `id`: the ranking lists the ids with any opens.
    static bool openCounted(const QString &id) { return LocalStorage::getTopChannelIds().contains(id); }
    static qsizetype recentCount() { return LocalStorage::getRecentlyWatched().size(); }

    void lockChannel(const QString &id)
    {
        blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
        blockingWait(LocalStorage::toggleLockedChannel(id));
    }
};

enum class Road { Adjacent, Step };

struct RoadCase
{
    const char *label;
    Road road;
    int direction;
    int channels;      // list size
    int playing;       // 1-based channel playing; 0: an address in no list
    int selection;     // Controller.selectedChannelIndex before
    int target;        // 1-based channel that plays after; 0: nothing changes
    bool counted;      // open counted and recently watched written
};

const RoadCase kRoads[] = {
    {"next channel", Road::Adjacent, +1, 3, 2, 1, 3, true},
    {"next at the last wraps to the first", Road::Adjacent, +1, 3, 3, 2, 1, true},
    {"previous at the first wraps to the last", Road::Adjacent, -1, 3, 1, 0, 3, true},
    {"one channel: up does nothing", Road::Adjacent, +1, 1, 1, 0, 0, false},
    {"one channel: down does nothing", Road::Adjacent, -1, 1, 1, 0, 0, false},
    {"not in the list, no selection: the channel after the first", Road::Adjacent, +1, 3, 0, -1, 2, true},
    {"not in the list: after the selection", Road::Adjacent, +1, 3, 0, 1, 3, true},
    {"not in the list: a selection past the end is clamped", Road::Adjacent, -1, 3, 0, 9, 2, true},
    {"track next", Road::Step, +1, 3, 2, 1, 3, false},
    {"track next at the last does not wrap", Road::Step, +1, 3, 3, 2, 0, false},
    {"track previous at the first does not wrap", Road::Step, -1, 3, 1, 0, 0, false},
    {"track next, one channel", Road::Step, +1, 1, 1, 0, 0, false},
    {"track previous, not in the list: the first", Road::Step, -1, 3, 0, 2, 1, false},
};

TEST_F(PlayerZapTest, RoadsCompared)
{
    for (const RoadCase &row : kRoads) {
        SCOPED_TRACE(row.label);
        blockingWait(LocalStorage::clearRecentlyWatched());
        ListProvider::instance().updateListModel(channelsOf(row.channels));
        const QString start = row.playing ? channelUrl(row.playing) : QStringLiteral("https://panel.example/x.ts");
        startPlayer(start, QStringLiteral("start"), true);
        Controller::instance().setSelectedChannelIndex(row.selection);
        const qsizetype opens = engine().opened.size();
        const bool countedBefore = row.target && openCounted(QStringLiteral("c%1").arg(row.target));

        if (row.road == Road::Adjacent)
            detach(player->zapAdjacent(row.direction), "zap");
        else
            detach(player->stepChannel(row.direction), "step");
        settle();

        if (row.target) {
            const QString id = QStringLiteral("c%1").arg(row.target);
            EXPECT_EQ(player->currentUrl(), channelUrl(row.target));
            EXPECT_EQ(player->currentName(), QStringLiteral("%1. Channel %1").arg(row.target));
            EXPECT_EQ(engine().opened.size(), opens + 1);
            EXPECT_EQ(engine().opened.last(), channelUrl(row.target));
            EXPECT_EQ(Controller::instance().selectedChannelIndex(), row.target - 1);
            EXPECT_TRUE(Controller::instance().liveMode());
            if (!countedBefore) {
                EXPECT_EQ(openCounted(id), row.counted);
            }
            EXPECT_EQ(recentCount(), row.counted ? 1 : 0);
        } else {
            EXPECT_EQ(player->currentUrl(), start);
            EXPECT_EQ(engine().opened.size(), opens);
            EXPECT_EQ(Controller::instance().selectedChannelIndex(), row.selection);
            EXPECT_EQ(recentCount(), 0);
        }
    }
}

TEST_F(PlayerZapTest, ZapAdjacentDoesNothingInFilmMode)
{
    ListProvider::instance().updateListModel(channelsOf(3));
    startPlayer(filmUrl(1), QStringLiteral("Film"), false);
    detach(player->zapAdjacent(1), "zap");
    settle();
    EXPECT_EQ(player->currentUrl(), filmUrl(1));
}

TEST_F(PlayerZapTest, TypedDigitsCommit1500msAfterTheLast)
{
    ChannelVector channels;
    channels.push_back(makeChannel("a", "5", "Five", channelUrl(5)));
    channels.push_back(makeChannel("b", "70", "Seventy", channelUrl(70)));
    channels.push_back(makeChannel("c", "701", "Seven-o-one", channelUrl(701)));
    channels.push_back(makeChannel("d", "2345", "Many", channelUrl(2345)));
    channels.push_back(makeChannel("e", "701", "Second 701", channelUrl(702)));
    ListProvider::instance().updateListModel(makeChannelList(std::move(channels)));
    startPlayer(channelUrl(5), QStringLiteral("5. Five"), true);

    press(LogicalKey::Digit7);
    clock->advance(1000ms);
    press(LogicalKey::Digit0);
    clock->advance(1400ms);
    press(LogicalKey::Digit1, KeyKind::Down, true);
    EXPECT_EQ(player->zapDigits(), QStringLiteral("701"));
    clock->advance(1499ms);
    EXPECT_EQ(player->currentUrl(), channelUrl(5));
    clock->advance(1ms);
    // The first channel numbered exactly "701".
    EXPECT_EQ(player->currentUrl(), channelUrl(701));
    EXPECT_EQ(player->currentName(), QStringLiteral("701. Seven-o-one"));
    EXPECT_TRUE(player->zapDigits().isEmpty());
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), 2);
    // Typed digits neither count an open nor write recently watched.
    EXPECT_TRUE(LocalStorage::getTopChannelIds().isEmpty());
    EXPECT_TRUE(LocalStorage::getRecentlyWatched().isEmpty());

    // A fifth digit drops the oldest.
    for (LogicalKey key : {LogicalKey::Digit1, LogicalKey::Digit2, LogicalKey::Digit3, LogicalKey::Digit4,
                           LogicalKey::Digit5})
        press(key);
    EXPECT_EQ(player->zapDigits(), QStringLiteral("2345"));
    clock->advance(PlayerState::kZapCommit);
    EXPECT_EQ(player->currentUrl(), channelUrl(2345));

    // Leading zeros count: "05" finds no channel "5"; nothing happens.
    press(LogicalKey::Digit0);
    press(LogicalKey::Digit5);
    clock->advance(PlayerState::kZapCommit);
    EXPECT_EQ(player->currentUrl(), channelUrl(2345));
    EXPECT_TRUE(player->zapDigits().isEmpty());
}

TEST_F(PlayerZapTest, DigitsOrTrackNextDuringAFilmSwitchToLive)
{
    ListProvider::instance().updateListModel(channelsOf(3));
    startPlayer(filmUrl(1), QStringLiteral("Film"), false);
    press(LogicalKey::Digit2);
    clock->advance(PlayerState::kZapCommit);
    EXPECT_EQ(player->currentUrl(), channelUrl(2));
    EXPECT_TRUE(Controller::instance().liveMode());

    startPlayer(filmUrl(1), QStringLiteral("Film"), false);
    press(LogicalKey::TrackNext);
    EXPECT_EQ(player->currentUrl(), channelUrl(1));
    EXPECT_TRUE(Controller::instance().liveMode());
}

TEST_F(PlayerZapTest, ALockedChannelAsksForThePinOnEveryLiveRoad)
{
    ListProvider::instance().updateListModel(channelsOf(3));
    lockChannel(QStringLiteral("c3"));
    pinAnswer = false;

    struct Attempt
    {
        const char *label;
        std::function<void()> run;
    };
    const Attempt attempts[] = {
        {"channel up", [this] { press(LogicalKey::ChannelUp); }},
        {"track next", [this] { press(LogicalKey::TrackNext); }},
        {"digits", [this] {
             press(LogicalKey::Digit3);
             clock->advance(PlayerState::kZapCommit);
         }},
        {"rail", [this] {
             player->openChannels();
             detach(player->switchToLiveChannel(2, ListProvider::instance().list()->at(2)), "rail");
             settle();
         }},
    };
    for (const Attempt &attempt : attempts) {
        SCOPED_TRACE(attempt.label);
        pinAsked.clear();
        startPlayer(channelUrl(2), QStringLiteral("2. Channel 2"), true);
        Controller::instance().setSelectedChannelIndex(1);
        const qsizetype opens = engine().opened.size();
        attempt.run();
        // Refused: the stream, the selection and the rail stay as they were.
        EXPECT_EQ(pinAsked, QStringList{QStringLiteral("Channel 3")});
        EXPECT_EQ(player->currentUrl(), channelUrl(2));
        EXPECT_EQ(engine().opened.size(), opens);
        EXPECT_EQ(Controller::instance().selectedChannelIndex(), 1);
        if (QByteArray(attempt.label) == "rail") {
            EXPECT_TRUE(player->channelsOpen());
        }
    }

    // Answered: the channel plays.
    pinAnswer = true;
    pinAsked.clear();
    startPlayer(channelUrl(2), QStringLiteral("2. Channel 2"), true);
    press(LogicalKey::Up);
    EXPECT_EQ(pinAsked.size(), 1);
    EXPECT_EQ(player->currentUrl(), channelUrl(3));
}

TEST_F(PlayerZapTest, WithParentalControlOffNoRoadAsks)
{
    ListProvider::instance().updateListModel(channelsOf(3));
    blockingWait(LocalStorage::toggleLockedChannel(QStringLiteral("c3")));
    ASSERT_FALSE(LocalStorage::isParentalEnabled());
    startPlayer(channelUrl(2), QStringLiteral("2. Channel 2"), true);
    press(LogicalKey::Up);
    EXPECT_TRUE(pinAsked.isEmpty());
    EXPECT_EQ(player->currentUrl(), channelUrl(3));
}

TEST_F(PlayerZapTest, TypingThePlayingLockedChannelAsksAndThenChangesNothing)
{
    ListProvider::instance().updateListModel(channelsOf(3));
    lockChannel(QStringLiteral("c2"));
    startPlayer(channelUrl(2), QStringLiteral("2. Channel 2"), true);
    const qsizetype opens = engine().opened.size();
    press(LogicalKey::Digit2);
    clock->advance(PlayerState::kZapCommit);
    EXPECT_EQ(pinAsked.size(), 1);
    EXPECT_EQ(engine().opened.size(), opens);
}

TEST_F(PlayerZapTest, APlayerClosedDuringThePinQuestionPlaysNothing)
{
    ListProvider::instance().updateListModel(channelsOf(3));
    lockChannel(QStringLiteral("c3"));
    holdPin = true;
    startPlayer(channelUrl(2), QStringLiteral("2. Channel 2"), true);
    const qsizetype opens = engine().opened.size();
    press(LogicalKey::Up);
    ASSERT_EQ(pinGates.size(), 1);

    player.reset();
    pinGates.first()->succeed();
    settle();
    EXPECT_EQ(engine().opened.size(), opens);
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), -1);
}

TEST_F(PlayerZapTest, RailSelectOfThePlayingChannelOnlyClosesTheRail)
{
    ListProvider::instance().updateListModel(channelsOf(3));
    startPlayer(channelUrl(2), QStringLiteral("2. Channel 2"), true);
    player->openChannels();
    const qsizetype opens = engine().opened.size();
    detach(player->switchToLiveChannel(1, ListProvider::instance().list()->at(1)), "rail");
    settle();
    EXPECT_FALSE(player->channelsOpen());
    EXPECT_EQ(engine().opened.size(), opens);

    // Another row: counted, written to recently watched, rail closed, selection = row.
    player->openChannels();
    detach(player->switchToLiveChannel(0, ListProvider::instance().list()->at(0)), "rail");
    settle();
    EXPECT_FALSE(player->channelsOpen());
    EXPECT_EQ(player->currentUrl(), channelUrl(1));
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), 0);
    EXPECT_EQ(LocalStorage::getTopChannelIds(), QStringList{QStringLiteral("c1")});
    EXPECT_EQ(LocalStorage::getRecentlyWatched().size(), 1);
}

TEST_F(PlayerZapTest, QuickZapsLeaveTheLastChannelPlayingWhateverOrderTheOpensFinish)
{
    ListProvider::instance().updateListModel(channelsOf(4));
    startPlayer(channelUrl(1), QStringLiteral("1. Channel 1"), true);
    press(LogicalKey::Up);
    press(LogicalKey::Up);
    press(LogicalKey::Up);
    EXPECT_EQ(player->currentUrl(), channelUrl(4));
    EXPECT_EQ(video->currentUrl(), channelUrl(4));
    ASSERT_EQ(engine().opened.last(), channelUrl(4));

    // The newest open finishes first, then the older ones fail as superseded.
    engine().finishOpen(-1);
    EXPECT_TRUE(video->ready());
    engine().failOpen(QStringLiteral("superseded"), -2);
    engine().failOpen(QStringLiteral("superseded"), -3);
    settle();
    EXPECT_TRUE(video->ready());
    EXPECT_FALSE(video->hasError());
    EXPECT_EQ(video->currentUrl(), channelUrl(4));
    EXPECT_EQ(player->currentUrl(), channelUrl(4));
}

TEST_F(PlayerZapTest, ASwapResetsDigitsShowsTheBarsFor5sAndReports)
{
    ListProvider::instance().updateListModel(channelsOf(3));
    startPlayer(channelUrl(1), QStringLiteral("1. Channel 1"), true);
    clock->advance(PlayerState::kOverlayTime);
    EXPECT_FALSE(player->controlsVisible());
    EXPECT_FALSE(player->miniEpgVisible());
    reports.clear();

    press(LogicalKey::Digit9);
    Controller::instance().setLiveMode(false);
    player->swapToChannel(true, QStringLiteral("2. Channel 2"), channelUrl(2));
    EXPECT_TRUE(Controller::instance().liveMode());
    EXPECT_TRUE(player->zapDigits().isEmpty());
    EXPECT_TRUE(player->controlsVisible());
    EXPECT_TRUE(player->miniEpgVisible());
    EXPECT_EQ(reports, QStringList{QStringLiteral("channel:c2")});
    EXPECT_EQ(LocalStorage::prefValue(QString::fromLatin1(LocalStorage::kLastChannelName)).toString(),
              QStringLiteral("2. Channel 2"));
    // The cancelled digit timer never commits "9".
    clock->advance(PlayerState::kZapCommit);
    EXPECT_EQ(player->currentUrl(), channelUrl(2));

    clock->advance(PlayerState::kOverlayTime - PlayerState::kZapCommit - 1ms);
    EXPECT_TRUE(player->controlsVisible());
    clock->advance(1ms);
    EXPECT_FALSE(player->controlsVisible());
    EXPECT_FALSE(player->miniEpgVisible());

    // The address playing: nothing at all.
    player->swapToChannel(true, QStringLiteral("again"), channelUrl(2));
    EXPECT_FALSE(player->controlsVisible());
    EXPECT_EQ(player->currentName(), QStringLiteral("2. Channel 2"));
    EXPECT_EQ(reports.size(), 1);
}

} // namespace
