// What the player draws over the picture, decided without a window: the mini guide and
// its cache, the quality chip, the paused-behind-live badge, the gestures, the overlay
// timers, which layers show, the screen's Back order, the resume prompt's keys, and the
// film transport bar's snapshots, drags and buttons.

#include "support/fake_engine.h"

#include "focusNodes/controller.h"
#include "providers/list_provider.h"
#include "screens/player/player_route.h"
#include "screens/player/player_state.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "widgets/player/vod_bottom_bar_state.h"
#include "widgets/video_screen_android.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace lunor;
using namespace std::chrono_literals;
using ui::LogicalKey;

namespace {

class PlayerOverlaysTest : public test::PlayerTest
{
protected:
    qint64 nowMs() const { return clock->wallNowMs(); }
    // Guide times are passed as text in whole seconds. The division drops the milliseconds, which
    // is why the tests round their base time down to a second before building entries.
    static QString secs(qint64 ms) { return QString::number(ms / 1000); }
    static EPG entry(qint64 startMs, qint64 stopMs, const char *title)
    {
        return EPG(secs(startMs), secs(stopMs), QString::fromLatin1(title));
    }
    // Three channels; channel 1 carries `guide`.
    void publishChannels(std::vector<EPG> guide)
    {
        // The guide is attached before the list is published, so a player that reads the list on
        // arrival already finds it. Position 0 is channel 1; the other two are given no guide
        // here.
        ChannelList list = channelsOf(3);
        list->at(0)->setEpg(std::move(guide));
        ListProvider::instance().updateListModel(list);
    }
};

// ---------------------------------------------------------------------------------------
// Mini guide

TEST_F(PlayerOverlaysTest, MiniGuideTable)
{
    const qint64 t = (nowMs() / 1000) * 1000;
    struct Case
    {
        const char *name;
        std::vector<EPG> guide;
        QString now, next;
        bool times;
    };
    // An entry needs both a start and a stop to be found on air. In the zero-length row Blip wins
    // over After, although both start at the same second, and it has no span to measure progress
    // over, so the times flag is false.
    const Case cases[] = {
        {"on air with a next", {entry(t - 600'000, t - 60'000, "Old"), entry(t - 60'000, t + 600'000, "News"),
                                entry(t + 600'000, t + 1'200'000, "Film")},
         "News", "Film", true},
        {"the last entry on air: no next", {entry(t - 60'000, t + 600'000, "News")}, "News", "", true},
        {"nothing on air", {entry(t + 60'000, t + 600'000, "Later")}, "", "", false},
        {"entries without times", {EPG(QString(), QString(), QStringLiteral("Untimed"))}, "", "", false},
        {"start equal to end at now: on air, no progress row", {entry(t, t, "Blip"), entry(t, t + 1000, "After")},
         "Blip", "After", false},
        {"no guide", {}, "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        publishChannels(c.guide);
        PlayerState &p = startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
        EXPECT_EQ(p.programTitle(), c.now);
        EXPECT_EQ(p.nextTitle(), c.next);
        EXPECT_EQ(p.hasProgramTimes(), c.times);
    }
}

TEST_F(PlayerOverlaysTest, TheGuideCacheHoldsUntilTheProgrammeEndsOrThirtySecondsAndAZapClearsIt)
{
    // Rounded down so that the expected cache limit, t + 10 s, matches exactly what the guide can
    // hold in whole seconds. Now may lie up to 999 ms after t, so the checks at 9 s and 11 s leave
    // room on both sides of the programme's end.
    const qint64 t = (nowMs() / 1000) * 1000;
    publishChannels({entry(t - 60'000, t + 10'000, "News"), entry(t + 10'000, t + 600'000, "Film")});
    PlayerState &p = startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
    EXPECT_EQ(p.programTitle(), QStringLiteral("News"));
    EXPECT_EQ(p.miniEpgValidUntilMs(), t + 10'000);
    clock->advance(9s);
    EXPECT_EQ(p.programTitle(), QStringLiteral("News"));
    clock->advance(2s);
    EXPECT_EQ(p.programTitle(), QStringLiteral("Film"));
    EXPECT_EQ(p.nextTitle(), QString());

    // A zap to a channel without a guide: cleared, then valid for 30 s.
    press(LogicalKey::ChannelDown);
    settle();
    // ChannelDown from the first of three channels wraps round to the third, which has no guide.
    ASSERT_EQ(p.currentUrl(), channelUrl(3));
    EXPECT_EQ(p.programTitle(), QString());
    EXPECT_EQ(p.miniEpgValidUntilMs(), nowMs() + PlayerState::kNothingOnAirValidMs);
}

TEST_F(PlayerOverlaysTest, AGuideReadBeforeStartOrBeforeTheListArrivedIsNotKept)
{
    const qint64 t = (nowMs() / 1000) * 1000;
    // The clock does not move in this test. If the empty answer were cached here, it would still
    // be valid when the list arrives and would hide News.
    PlayerState &p = startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
    EXPECT_EQ(p.programTitle(), QString()) << "no list yet";
    publishChannels({entry(t - 60'000, t + 600'000, "News")});
    EXPECT_EQ(p.programTitle(), QStringLiteral("News")) << "the list that arrives is read at once";

    // A view binding asks before the screen starts (the address is not known yet).
    PlayerState second;
    // The read before start comes back empty although the list is already published. It must not
    // be kept either, since start follows at the same virtual time and has to give News.
    second.setUrl(channelUrl(1));
    EXPECT_EQ(second.programTitle(), QString());
    second.start();
    EXPECT_EQ(second.programTitle(), QStringLiteral("News"));
}

TEST_F(PlayerOverlaysTest, AnAddressNoLongerListedShowsNoGuideRatherThanAnotherChannels)
{
    const qint64 t = (nowMs() / 1000) * 1000;
    publishChannels({entry(t - 60'000, t + 600'000, "First channel's news")});
    // The address matches no entry. Falling back to position 0 would show the first channel's
    // news, which is the one title published here.
    PlayerState &p = startPlayer(QStringLiteral("https://panel.example/live/u/p/999.ts"), QStringLiteral("Gone"), true);
    EXPECT_EQ(p.programTitle(), QString());
    EXPECT_EQ(p.nextTitle(), QString());
}

TEST_F(PlayerOverlaysTest, FilmsHaveNoGuide)
{
    const qint64 t = (nowMs() / 1000) * 1000;
    publishChannels({entry(t - 60'000, t + 600'000, "News")});
    // The address is channel 1's, which does have a programme on air, so the live flag being false
    // is the only thing that keeps the title empty.
    PlayerState &p = startPlayer(channelUrl(1), QStringLiteral("Film"), false);
    EXPECT_EQ(p.programTitle(), QString());
}

// ---------------------------------------------------------------------------------------
// Texts

TEST_F(PlayerOverlaysTest, QualityLabelsByCaseSensitivePrefix)
{
    // HD+ begins with HD and takes its label, while hd does not, because case counts. Whatever
    // matches no known prefix, the empty string included, falls back to Auto.
    const std::pair<const char *, const char *> cases[] = {
        {"Auto", "Auto"}, {"HD", "HD"}, {"HD+", "HD"}, {"hd", "Auto"}, {"SD", "SD"},
        {"Low", "Low"},   {"low", "Auto"}, {"", "Auto"}, {"Ultra", "Auto"},
    };
    for (const auto &[stored, label] : cases)
        EXPECT_EQ(PlayerState::normalizeQualityLabel(QString::fromLatin1(stored)), QString::fromLatin1(label)) << stored;
}

TEST_F(PlayerOverlaysTest, QualityChipFollowsTheStoredQuality)
{
    PlayerState &p = startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
    EXPECT_EQ(p.qualityChip(), QString()) << "Auto draws nothing";
    // The player is not restarted after the store changes, so the chip has to pick up the new
    // value by itself.
    blockingWait(LocalStorage::setStreamQuality(QStringLiteral("SD")));
    EXPECT_EQ(p.qualityChip(), QStringLiteral("SD"));
}

TEST_F(PlayerOverlaysTest, BehindLiveBadge)
{
    PlayerState &p = startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
    engine().setPlaying(false);
    // The badge starts above 3 s, so the first text appears at 4 s. The next 56 s bring the pause
    // to 60 s, where the text changes to minutes and seconds.
    clock->advance(3s);
    EXPECT_EQ(p.behindLiveText(), QString()) << "3 s: none";
    clock->advance(1s);
    EXPECT_EQ(p.behindLiveText(), QString::fromUtf8("PAUSED \u00B7 4s BEHIND LIVE"));
    clock->advance(56s);
    EXPECT_EQ(p.behindLiveText(), QString::fromUtf8("PAUSED \u00B7 1m 0s BEHIND LIVE"));
    engine().setPlaying(true);
    clock->advance(1s);
    EXPECT_EQ(p.behindLiveText(), QString()) << "gone at the next tick";
    EXPECT_EQ(p.behindLive(), 0ms);

    // It also counts while a stream is failing (the engine reports not playing).
    engine().setPlaying(false);
    engine().emitError(QStringLiteral("loading failed"));
    // The count begins again at this second pause: 5 s, with none of the earlier minute carried
    // over.
    clock->advance(5s);
    EXPECT_EQ(p.behindLive(), 5s);
}

TEST_F(PlayerOverlaysTest, FormatBehindAndClockTexts)
{
    // Minutes appear from 60 s on, and the seconds are not padded: 605 s is 10 times 60 plus 5, so
    // 10m 5s.
    EXPECT_EQ(PlayerState::formatBehind(4s), QStringLiteral("4s"));
    EXPECT_EQ(PlayerState::formatBehind(59s), QStringLiteral("59s"));
    EXPECT_EQ(PlayerState::formatBehind(60s), QStringLiteral("1m 0s"));
    EXPECT_EQ(PlayerState::formatBehind(605s), QStringLiteral("10m 5s"));
    // The moment is built in local time and formatted in local time, so the expected 07:05 holds
    // in whatever time zone the test runs.
    const QDateTime local(QDate(2026, 3, 4), QTime(7, 5));
    EXPECT_EQ(PlayerState::fmtHm(local.toMSecsSinceEpoch()), QStringLiteral("07:05"));
}

// ---------------------------------------------------------------------------------------
// Gestures, timers, layers, Back

TEST_F(PlayerOverlaysTest, DoubleTapSeeksByHalvesAndTheMiddleLineSeeksBack)
{
    // Only a tap strictly right of the middle goes forward: at a width of 1000, 500 seeks back and
    // 500.5 seeks forward.
    EXPECT_FALSE(PlayerState::doubleTapSeeksForward(500, 1000));
    EXPECT_TRUE(PlayerState::doubleTapSeeksForward(500.5, 1000));
    EXPECT_FALSE(PlayerState::doubleTapSeeksForward(0, 1000));

    PlayerState &p = startPlayer(filmUrl(1), QStringLiteral("Film"), false);
    // Seeks are recorded as absolute positions in seconds. Both taps count from the reported 100,
    // giving 90 and then 110, so the first seek does not shift the base of the second.
    engine().setPosition(100);
    p.onDoubleTap(500, 1000);
    p.onDoubleTap(900, 1000);
    EXPECT_EQ(engine().seeks, (QList<double>{90, 110}));

    PlayerState &live = startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
    live.onDoubleTap(900, 1000);
    EXPECT_TRUE(engine().seeks.isEmpty()) << "live: nothing";
}

TEST_F(PlayerOverlaysTest, HorizontalSwipesBySignOfVelocity)
{
    PlayerState &p = startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
    p.onHorizontalDragEnd(0); // zero counts as leftward: opens the aspect panel
    EXPECT_TRUE(p.aspectRatiosOpen());
    p.onHorizontalDragEnd(300); // rightward closes it
    EXPECT_FALSE(p.aspectRatiosOpen());
    p.onHorizontalDragEnd(300); // rightward again opens the rail
    EXPECT_TRUE(p.channelsOpen());
    p.onHorizontalDragEnd(-300); // leftward closes it
    EXPECT_FALSE(p.channelsOpen());

    PlayerState &film = startPlayer(filmUrl(1), QStringLiteral("Film"), false);
    film.onHorizontalDragEnd(300);
    EXPECT_FALSE(film.aspectRatiosOpen()) << "film: only leftward acts";
    // Zero is treated differently in the two modes. Live takes it as leftward, while a film needs
    // a velocity below zero, so here 0 leaves the panel closed and -1 opens it.
    film.onHorizontalDragEnd(0);
    EXPECT_FALSE(film.aspectRatiosOpen());
    film.onHorizontalDragEnd(-1);
    EXPECT_TRUE(film.aspectRatiosOpen());
    film.onHorizontalDragEnd(-1);
    EXPECT_FALSE(film.aspectRatiosOpen());
}

TEST_F(PlayerOverlaysTest, TapShowsControlsForFiveSecondsAndInLiveTheInfoBarForEight)
{
    PlayerState &p = startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
    // Lets the overlays shown at the start run out, so that what appears next comes from the tap
    // alone.
    clock->advance(PlayerState::kOverlayTime);
    ASSERT_FALSE(p.controlsVisible());
    ASSERT_FALSE(p.miniEpgVisible());

    // Counted from this tap, the controls are due to hide at 5 s and the information bar at 8 s.
    // The bump at 4 s moves only the controls, to 9 s. At 8 s the bar is gone and the controls
    // remain; at 9 s they go too.
    p.toggleControls();
    EXPECT_TRUE(p.controlsVisible());
    EXPECT_TRUE(p.miniEpgVisible());
    clock->advance(4s);
    p.bumpControlsTimer(); // a button press keeps them 5 s more
    clock->advance(4s);
    EXPECT_TRUE(p.controlsVisible());
    EXPECT_FALSE(p.miniEpgVisible()) << "the information bar's 8 s ran out";
    clock->advance(1s);
    EXPECT_FALSE(p.controlsVisible());

    // Hiding the controls leaves the information bar.
    p.toggleControls();
    p.toggleControls();
    EXPECT_FALSE(p.controlsVisible());
    EXPECT_TRUE(p.miniEpgVisible());

    // The title pill toggles the bar (8 s).
    p.toggleMiniEpg();
    EXPECT_FALSE(p.miniEpgVisible());
    p.toggleMiniEpg();
    clock->advance(PlayerState::kInfoBarTime - 1ms);
    EXPECT_TRUE(p.miniEpgVisible());
    clock->advance(1ms);
    EXPECT_FALSE(p.miniEpgVisible());

    // Bumping while hidden does not show them.
    p.bumpControlsTimer();
    EXPECT_FALSE(p.controlsVisible());
}

TEST_F(PlayerOverlaysTest, WhichLayersShow)
{
    PlayerState &p = startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
    EXPECT_TRUE(p.topBarShown());
    EXPECT_TRUE(p.infoBarShown());
    EXPECT_TRUE(p.moreChipShown());
    EXPECT_FALSE(p.filmBarActive());

    // The open aspect panel hides the top bar, the information bar and the chip even though their
    // time has not run out.
    p.openAspectRatios();
    EXPECT_FALSE(p.topBarShown());
    EXPECT_FALSE(p.infoBarShown());
    EXPECT_FALSE(p.moreChipShown());
    EXPECT_TRUE(p.sleepBadgeFaded());
    p.closeAspectRatios();

    // Waits out the controls first, so that the top bar seen below is owed to the channel rail and
    // not to a running count.
    clock->advance(PlayerState::kOverlayTime);
    p.openChannels();
    EXPECT_TRUE(p.topBarShown()) << "the rail shows the top bar";
    EXPECT_FALSE(p.infoBarShown());
    EXPECT_TRUE(p.sleepBadgeFaded());
    p.closeChannels();

    // Film: the bar is active with the controls and hidden under the resume prompt.
    blockingWait(LocalStorage::setVodPosition(filmUrl(2), 754, 5400, false));
    // The player holds a plain pointer to the video state, so it is dropped before the video. The
    // new pair is built the other way round, video first, because setVideo needs an existing
    // object.
    player.reset();
    video.reset();
    Controller::instance().setLiveMode(false);
    video = std::make_unique<VideoScreenAndroidState>();
    video->setUrl(filmUrl(2));
    video->start();
    engine().finishOpen();
    player = std::make_unique<PlayerState>();
    player->setUrl(filmUrl(2));
    player->setVideo(video.get());
    player->start();
    settle();
    ASSERT_EQ(video->resumePromptAt(), 754);
    // Active and shown are separate: under the resume prompt the bar is active but not drawn.
    // Answering the prompt makes it visible, while the sleep sheet ends the active state itself.
    EXPECT_TRUE(player->filmBarActive());
    EXPECT_FALSE(player->filmBarShown());
    EXPECT_FALSE(player->moreChipShown());
    video->startOverFromPrompt();
    EXPECT_TRUE(player->filmBarShown());
    player->openSleepSheet();
    EXPECT_FALSE(player->filmBarActive());
}

TEST_F(PlayerOverlaysTest, BackClosesSleepSheetThenPanelThenAspectThenLeaves)
{
    PlayerState &p = startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
    // The rail is opened after the sheet, yet Back closes the sheet first. The order is fixed by
    // layer and does not follow which one was opened last.
    p.openSleepSheet();
    p.openChannels();
    EXPECT_FALSE(p.handleBackRequest());
    EXPECT_FALSE(p.sleepSheetOpen());
    EXPECT_TRUE(p.channelsOpen());
    EXPECT_FALSE(p.handleBackRequest());
    EXPECT_FALSE(p.channelsOpen());
    p.openAspectRatios();
    EXPECT_FALSE(p.handleBackRequest());
    EXPECT_FALSE(p.aspectRatiosOpen());
    EXPECT_NE(topRoute(), QStringLiteral("/home"));
    // The return value is false for closing a layer and for leaving alike, so it cannot tell the
    // two apart. The route on top does, once the navigation has settled.
    EXPECT_FALSE(p.handleBackRequest());
    settle();
    EXPECT_EQ(topRoute(), QStringLiteral("/home"));
}

TEST_F(PlayerOverlaysTest, OpeningAPlayerFromAPlayerStopsTheOlderEngineFirstAndLeavesOnePlayerRoute)
{
    PlayerState &p = startPlayer(channelUrl(1), QStringLiteral("Channel 1"), true);
    // The fixture keeps weak pointers to its engines. This strong one keeps the old engine alive
    // after the player lets go of it, so its dispose count can still be read.
    const std::shared_ptr<test::FakeEngine> older = engines.last().lock();
    player::openPlayer(navigator, channelUrl(2), QStringLiteral("Channel 2"));
    EXPECT_FALSE(p.isMounted());
    EXPECT_EQ(older->disposeCount, 1);
    EXPECT_EQ(video->player(), nullptr);
    player::openPlayer(navigator, channelUrl(3), QStringLiteral("Channel 3"));
    // Counted over the whole stack, because a player route left below the top one would not show
    // up in a check of the top route alone.
    int players = 0;
    for (ui::Route *route : navigator.stack())
        players += route->screen() == player::kPlayerScreen ? 1 : 0;
    EXPECT_EQ(players, 1);
}

// ---------------------------------------------------------------------------------------
// The resume prompt with the remote

TEST_F(PlayerOverlaysTest, TheResumePromptIsAnsweredWithArrowsAndSelect)
{
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "resume" : "start over");
        player.reset(); // a film closing writes its own resume point
        video.reset();
        // Has to come after the resets above, otherwise the closing film could overwrite the 25 s
        // stored here. It has to come before the start, which is when the prompt reads it.
        blockingWait(LocalStorage::setVodPosition(filmUrl(1), 25, 5400, false));
        PlayerState &p = startPlayer(filmUrl(1), QStringLiteral("Film"), false);
        ASSERT_EQ(video->resumePromptAt(), 25);
        EXPECT_EQ(video->resumePromptTime(), QStringLiteral("0:25"));
        EXPECT_EQ(video->resumeSelection(), 1) << "Resume first";
        // A known position makes a leaked arrow key visible: if Left still reached the film, a
        // seek would be recorded.
        engine().setPosition(3);
        press(LogicalKey::Left);
        EXPECT_EQ(video->resumeSelection(), 0);
        EXPECT_TRUE(engine().seeks.isEmpty()) << "arrows no longer seek under the prompt";
        if (resume)
            press(LogicalKey::Right);
        // Selection 1 resumes and 0 starts over. Left has moved it to 0, and Right moved it back
        // in the resume round. Resuming seeks to the stored 25 s, while starting over sends no
        // seek at all.
        press(LogicalKey::Select);
        EXPECT_FALSE(video->resumePromptAt());
        EXPECT_EQ(engine().togglePauses, 0) << "select answered the prompt, not play/pause";
        if (resume)
            EXPECT_EQ(engine().seeks, QList<double>{25});
        else
            EXPECT_TRUE(engine().seeks.isEmpty());
        // Afterwards the keys are the film's again.
        press(LogicalKey::Select);
        EXPECT_EQ(engine().togglePauses, 1);
        (void)p;
    }
}

// ---------------------------------------------------------------------------------------
// The film transport bar

TEST(VodBottomBarFormat, TimeFormat)
{
    // Minutes are padded only when an hour stands before them: 754 s is 12:34, while 3725 s is one
    // hour, two minutes and five seconds, 1:02:05. Negative times read as zero.
    const std::pair<int, const char *> cases[] = {
        {0, "0:00"}, {754, "12:34"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {-5, "0:00"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(VodBottomBarState::fmt(std::chrono::seconds(seconds)), QString::fromLatin1(text)) << seconds;
    // Part of a second is cut off, not rounded up.
    EXPECT_EQ(VodBottomBarState::fmt(999ms), QStringLiteral("0:00"));
}

class VodBottomBarTest : public test::PlayerTest
{
protected:
    // Built on first use, because the video state it points to exists only after startPlayer. Call
    // it after the start; later calls return the same bar, with the same counter connected.
    VodBottomBarState &bar()
    {
        if (!m_bar) {
            m_bar = std::make_unique<VodBottomBarState>();
            m_bar->setVideo(video.get());
            QObject::connect(m_bar.get(), &VodBottomBarState::interaction, [this] { ++interactions; });
        }
        return *m_bar;
    }
    void TearDown() override
    {
        // The bar holds a plain pointer to the video state, so it has to go before the base class
        // tears the player down.
        m_bar.reset();
        test::PlayerTest::TearDown();
    }
    int interactions = 0;

private:
    std::unique_ptr<VodBottomBarState> m_bar;
};

TEST_F(VodBottomBarTest, SnapshotsOnlyWhileActiveAndAtOnceWhenItBecomesActive)
{
    startPlayer(filmUrl(1), QStringLiteral("Film"), false);
    engine().setDuration(5400);
    engine().setPosition(10);
    VodBottomBarState &b = bar();
    clock->advance(1s);
    EXPECT_EQ(b.elapsedText(), QStringLiteral("0:00")) << "inactive: no snapshot";
    // The clock does not move between this call and the checks, so the snapshot is taken by the
    // activation itself and not by the next tick.
    b.setActive(true);
    EXPECT_EQ(b.elapsedText(), QStringLiteral("0:10"));
    EXPECT_EQ(b.totalText(), QStringLiteral("1:30:00"));
    EXPECT_TRUE(b.playing());
    engine().setPlaying(false);
    engine().setPosition(11);
    // A change in the engine reaches the bar with the periodic snapshot, so one full interval has
    // to pass before the new state can be read.
    clock->advance(VodBottomBarState::kSnapEvery);
    EXPECT_FALSE(b.playing());
    EXPECT_EQ(b.elapsedText(), QStringLiteral("0:11"));
    b.setActive(false);
    engine().setPlaying(true);
    clock->advance(1s);
    EXPECT_FALSE(b.playing()) << "the icon does not change while inactive";
}

TEST_F(VodBottomBarTest, AnUnknownDurationShowsZerosADisabledSliderAndButtonsStillAct)
{
    startPlayer(filmUrl(1), QStringLiteral("Film"), false);
    engine().setPosition(std::nullopt);
    engine().setDuration(std::nullopt);
    VodBottomBarState &b = bar();
    b.setActive(true);
    EXPECT_EQ(b.elapsedText(), QStringLiteral("0:00"));
    EXPECT_EQ(b.totalText(), QStringLiteral("0:00"));
    EXPECT_FALSE(b.sliderEnabled());
    // With no duration the maximum falls back to 1 and not 0, which keeps the slider's range from
    // being empty.
    EXPECT_EQ(b.sliderMax(), 1.0);
    b.dragStart(0.5);
    EXPECT_FALSE(b.dragging()) << "a disabled slider takes no drag";
    b.playPause();
    // An unknown position counts as 0, so the targets are 10 and -10. The bar passes the negative
    // one on without clamping it.
    b.forward10();
    b.back10();
    EXPECT_EQ(engine().togglePauses, 1);
    EXPECT_EQ(engine().seeks, (QList<double>{10, -10}));
    // One for each button press. The refused drag adds nothing.
    EXPECT_EQ(interactions, 3);
}

TEST_F(VodBottomBarTest, ADragPastTheEndShowsTheTotalSendsNothingAndSeeksOnRelease)
{
    startPlayer(filmUrl(1), QStringLiteral("Film"), false);
    engine().setDuration(600);
    engine().setPosition(60);
    VodBottomBarState &b = bar();
    b.setActive(true);
    // The slider works in milliseconds and the engine in seconds, so 60'000 here is the engine's
    // position 60.
    b.dragStart(60'000);
    EXPECT_EQ(interactions, 1);
    // Only the slider value is held to the total of 600'000. The text follows the raw drag
    // position, and 900 s reads as 15:00.
    b.dragUpdate(900'000);
    EXPECT_EQ(b.sliderValue(), 600'000) << "clamped to the total";
    EXPECT_EQ(b.elapsedText(), QStringLiteral("15:00"));
    engine().setPosition(61);
    clock->advance(1s);
    EXPECT_TRUE(b.dragging());
    EXPECT_EQ(b.elapsedText(), QStringLiteral("15:00")) << "a drag freezes the snapshot";
    EXPECT_TRUE(engine().seeks.isEmpty()) << "nothing reaches the engine during the drag";
    // The seek uses the value given at release, not the last update. The fraction of a millisecond
    // is dropped before the change to seconds: 300'500.7 becomes 300'500 and then 300.5.
    b.dragEnd(300'500.7);
    EXPECT_FALSE(b.dragging());
    EXPECT_EQ(engine().seeks, QList<double>{300.5});
}

} // namespace
