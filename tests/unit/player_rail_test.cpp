// The player's channel rail and its small tools, without a window: the rail's rows
// (all, recently watched), card sizes and the cards that fit, the moves and held-key
// jumps, opening, the filter chips, the idle close and its key hook; the audio dialog,
// the overflow sheet, the picture-in-picture notice and the sleep timer. The virtual
// clock, a fake engine, a real local store and the test navigator.

#include "support/fake_engine.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "screens/live/channel_list_state.h"
#include "screens/player/player_state.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "widgets/player/player_channel_overlay.h"
#include "widgets/player/player_sheets.h"
#include "widgets/snack_bars.h"
#include "widgets/video_screen_android.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include <chrono>

using namespace lunor;
using namespace std::chrono_literals;
using ui::KeyKind;
using ui::LogicalKey;

namespace {

std::vector<int> indexesOf(const std::vector<ChannelRowRef> &rows)
{
    std::vector<int> out;
    for (const ChannelRowRef &r : rows)
        out.push_back(r.index);
    return out;
}

TextRecord recent(const char *id, bool live)
{
    TextRecord r;
    if (id)
        r.insert(QStringLiteral("id"), QString::fromLatin1(id));
    r.insert(QStringLiteral("isLive"), live ? QStringLiteral("true") : QStringLiteral("false"));
    return r;
}

class PlayerRailTest : public test::PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        SnackBars::instance().clear();
    }
    void TearDown() override
    {
        SnackBars::instance().clear();
        PlayerTest::TearDown();
    }

    // `n` channels published, live on channel `playing` (1-based), selected.
    PlayerState &startLive(int n, int playing)
    {
        ListProvider::instance().updateListModel(channelsOf(n));
        Controller::instance().setSelectedChannelIndex(playing - 1);
        return startPlayer(channelUrl(playing), QStringLiteral("Channel"), true);
    }
    ui::Route *top() const { return navigator.currentRoute(); }
};

// ---------------------------------------------------------------------------------------
// Rows

TEST_F(PlayerRailTest, HistoryRowsAreTheRecentLiveChannelsStillListedNewestFirstEachOnce)
{
    // Channels c1..c4; a second channel with id "c2" at position 4 stands for that id.
    ChannelVector channels;
    for (int i = 1; i <= 4; ++i)
        channels.push_back(makeChannel(QStringLiteral("c%1").arg(i), QString::number(i), QStringLiteral("C"),
                                       channelUrl(i)));
    channels.push_back(makeChannel(QStringLiteral("c2"), QStringLiteral("5"), QStringLiteral("C2 again"), channelUrl(5)));
    const ChannelList list = makeChannelList(std::move(channels));

    struct Case
    {
        const char *name;
        QList<TextRecord> recent;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"newest first", {recent("c3", true), recent("c1", true)}, {2, 0}},
        {"films and other entries skipped", {recent("c3", false), recent("c1", true)}, {0}},
        {"a repeated id once", {recent("c1", true), recent("c3", true), recent("c1", true)}, {0, 2}},
        {"a channel that is gone skipped", {recent("c9", true), recent("c4", true)}, {3}},
        {"an entry without id skipped", {recent(nullptr, true), recent("", true), recent("c1", true)}, {0}},
        {"a shared id maps to its later channel", {recent("c2", true)}, {4}},
        {"nothing watched", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(indexesOf(player_channel_overlay::historyRows(list, c.recent)), c.rows);
    }
    EXPECT_TRUE(player_channel_overlay::historyRows(nullptr, {recent("c1", true)}).empty());
    EXPECT_EQ(indexesOf(player_channel_overlay::playerOverlayRows(list, PlayerChannelOverlayFilter::All)),
              (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(PlayerRailTest, CardSizesAndTheCardsThatFitFollowTheDeviceClass)
{
    struct Case
    {
        const char *name;
        qreal width, height;
        int card, cardHeight, logo, fit;
    };
    const Case cases[] = {
        {"1280 landscape desktop", 1280, 720, 104, 150, 50, 11},
        {"360 portrait phone", 360, 740, 96, 168, 52, 3},
        {"1920 landscape tv", 1920, 1080, 108, 156, 54, 16},
        {"412 portrait phoneLarge", 412, 915, 100, 174, 52, 3},
        {"640 landscape tablet", 640, 360, 96, 142, 50, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceClass dc = Responsive::classFor(c.width);
        const bool landscape = c.width > c.height;
        const int card = player_channel_overlay::cardWidth(dc, landscape);
        EXPECT_EQ(card, c.card);
        EXPECT_EQ(player_channel_overlay::cardHeight(dc, landscape), c.cardHeight);
        EXPECT_EQ(player_channel_overlay::logoHeight(dc, landscape), c.logo);
        EXPECT_EQ(player_channel_overlay::visibleCards(c.width, card), c.fit);
    }
    EXPECT_EQ(player_channel_overlay::visibleCards(100, 96), 2) << "never below 2";
    EXPECT_EQ(player_channel_overlay::visibleCards(20000, 88), 100) << "never above 100";

    // The view's state publishes the count for the window it follows.
    Responsive::instance().setSize({1280, 720});
    Controller::instance().setVisibleOverlayCards(5);
    PlayerChannelOverlayState view;
    EXPECT_EQ(Controller::instance().visibleOverlayCards(), 11);
    Responsive::instance().setSize({360, 740});
    EXPECT_EQ(Controller::instance().visibleOverlayCards(), 3);
    EXPECT_EQ(view.cardWidth(), 96);
    Responsive::instance().setSize({1280, 720});
}

TEST_F(PlayerRailTest, TheFocusedCardScrollsIntoViewWithinTheList)
{
    EXPECT_EQ(player_channel_overlay::scrollTarget(0, 30, 104, 2000), 0) << "the first card: clamped to 0";
    EXPECT_EQ(player_channel_overlay::scrollTarget(5, 30, 104, 2000), 5 * 114 - 10);
    EXPECT_EQ(player_channel_overlay::scrollTarget(29, 30, 104, 2000), 2000) << "clamped to the extent";
    EXPECT_EQ(player_channel_overlay::scrollTarget(99, 30, 104, 9000), 29 * 114 - 10) << "the index clamped";
    EXPECT_EQ(player_channel_overlay::scrollTarget(3, 0, 104, 2000), 0) << "no rows";
}

// ---------------------------------------------------------------------------------------
// Opening, moves and the filter

TEST_F(PlayerRailTest, OpeningPutsTheCursorOnTheSelectedChannelAndTheChipsRecomputeIt)
{
    PlayerState &p = startLive(6, 4);
    press(LogicalKey::Left);
    ASSERT_TRUE(p.channelsOpen());
    EXPECT_EQ(p.focusLayer(), PlayerState::FocusLayer::Menu);
    EXPECT_EQ(Controller::instance().currentFocusNode(), 0);
    EXPECT_EQ(p.overlayIndex(), 3);
    EXPECT_EQ(p.railRows()->rowCount(), 6);

    // History: channel 2 then 5 were watched; the selected channel 4 is not among them.
    blockingWait(LocalStorage::addRecentlyWatched({QStringLiteral("c5"), QStringLiteral("5"), channelUrl(5), {}, true}));
    blockingWait(LocalStorage::addRecentlyWatched({QStringLiteral("c2"), QStringLiteral("2"), channelUrl(2), {}, true}));
    p.setOverlayFilter(1);
    EXPECT_EQ(p.overlayFilter(), PlayerChannelOverlayFilter::History);
    EXPECT_EQ(indexesOf(*p.overlayRows()), (std::vector<int>{1, 4}));
    EXPECT_EQ(p.overlayIndex(), 0);
    EXPECT_EQ(p.railRows()->rowCount(), 2);
    Controller::instance().setSelectedChannelIndex(4);
    p.setOverlayFilter(1);
    EXPECT_EQ(p.overlayIndex(), 1) << "the selected channel's row";

    // The rows are kept while nothing changes; an opening reads the history afresh.
    const ChannelRows before = p.overlayRows();
    EXPECT_EQ(p.overlayRows(), before);
    blockingWait(LocalStorage::addRecentlyWatched({QStringLiteral("c6"), QStringLiteral("6"), channelUrl(6), {}, true}));
    EXPECT_EQ(p.overlayRows(), before);
    p.closeChannels();
    EXPECT_EQ(p.overlayFilter(), PlayerChannelOverlayFilter::History) << "the filter survives a close";
    p.openChannels();
    EXPECT_EQ(indexesOf(*p.overlayRows()), (std::vector<int>{5, 1, 4}));
    EXPECT_EQ(p.overlayIndex(), 2);

    // Nothing watched is still listed: no rows; ALL brings every channel back.
    blockingWait(LocalStorage::clearRecentlyWatched());
    p.openChannels();
    EXPECT_EQ(p.overlayRowCount(), 0);
    EXPECT_TRUE(press(LogicalKey::Right)) << "handled, nothing to move";
    EXPECT_TRUE(press(LogicalKey::Select));
    EXPECT_EQ(p.currentUrl(), channelUrl(4));
    p.setOverlayFilter(0);
    EXPECT_EQ(p.overlayRowCount(), 6);
    EXPECT_EQ(p.overlayIndex(), 4);
}

TEST_F(PlayerRailTest, KeyDownsStepWithWrapAndHeldKeysJumpAScreenfulWithoutWrap)
{
    PlayerState &p = startLive(60, 1);
    press(LogicalKey::Left);
    ASSERT_EQ(p.overlayIndex(), 0);

    // Key-downs: one row, wrapping at both ends; the selection follows, nothing plays.
    Controller::instance().setScrolledProgramIndex(7);
    EXPECT_TRUE(press(LogicalKey::Left));
    EXPECT_EQ(p.overlayIndex(), 59);
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), 59);
    EXPECT_EQ(Controller::instance().scrolledProgramIndex(), -1);
    press(LogicalKey::Down);
    EXPECT_EQ(p.overlayIndex(), 0);
    press(LogicalKey::Right);
    EXPECT_EQ(p.overlayIndex(), 1);
    press(LogicalKey::Up);
    EXPECT_EQ(p.overlayIndex(), 0);
    EXPECT_EQ(p.currentUrl(), channelUrl(1));

    // Repeats: a screenful (clamped to 2..50), no wrap, at most every 120 ms.
    struct Case
    {
        int visible;
        int from;
        int direction;
        int to;
    };
    const Case cases[] = {
        {11, 0, 1, 11}, {3, 10, 1, 13}, {1, 10, 1, 12}, {100, 0, 1, 50}, {11, 55, 1, 59}, {11, 5, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible << " visible from " << c.from);
        Controller::instance().setVisibleOverlayCards(c.visible);
        while (p.overlayIndex() != c.from)
            p.moveOverlayRail(ui::makeKey(LogicalKey::Right), c.from > p.overlayIndex() ? 1 : -1);
        clock->advance(200ms);
        EXPECT_TRUE(press(c.direction > 0 ? LogicalKey::Right : LogicalKey::Left, KeyKind::Repeat));
        EXPECT_EQ(p.overlayIndex(), c.to);
    }
    Controller::instance().setVisibleOverlayCards(11);
    while (p.overlayIndex() != 30)
        p.moveOverlayRail(ui::makeKey(LogicalKey::Right), 1);
    clock->advance(200ms);
    press(LogicalKey::Right, KeyKind::Repeat);
    ASSERT_EQ(p.overlayIndex(), 41);
    clock->advance(119ms);
    press(LogicalKey::Right, KeyKind::Repeat);
    EXPECT_EQ(p.overlayIndex(), 41) << "a repeat 119 ms after a jump is dropped";
    clock->advance(1ms);
    press(LogicalKey::Right, KeyKind::Repeat);
    EXPECT_EQ(p.overlayIndex(), 52);
    EXPECT_EQ(p.currentUrl(), channelUrl(1));
}

TEST_F(PlayerRailTest, SelectOrATapPlaysTheCardAndClosesTheRail)
{
    PlayerState &p = startLive(5, 2);
    press(LogicalKey::Left);
    press(LogicalKey::Right);
    press(LogicalKey::Right);
    EXPECT_TRUE(press(LogicalKey::Select));
    EXPECT_EQ(p.currentUrl(), channelUrl(4));
    EXPECT_FALSE(p.channelsOpen());
    EXPECT_EQ(p.focusLayer(), PlayerState::FocusLayer::Video);

    p.openChannels();
    EXPECT_EQ(p.overlayIndex(), 3);
    p.tapOverlayRow(0);
    settle();
    EXPECT_EQ(p.currentUrl(), channelUrl(1));
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), 0);
    EXPECT_FALSE(p.channelsOpen());
}

TEST_F(PlayerRailTest, TheRailClosesAfterEightSecondsWithoutActivityAndAKeyRestartsTheWait)
{
    PlayerState &p = startLive(5, 1);
    press(LogicalKey::Left);
    clock->advance(7s);
    ASSERT_TRUE(p.channelsOpen());

    // Any key the application receives restarts the wait and still reaches its target.
    QObject target;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &key));
    clock->advance(7s);
    EXPECT_TRUE(p.channelsOpen());
    p.bumpChannelsIdle(); // a pointer over the panel
    clock->advance(7s);
    EXPECT_TRUE(p.channelsOpen());
    clock->advance(1s);
    EXPECT_FALSE(p.channelsOpen());
    EXPECT_EQ(p.focusLayer(), PlayerState::FocusLayer::Video);
}

// ---------------------------------------------------------------------------------------
// Audio tracks

TEST_F(PlayerRailTest, FewerThanTwoAudioTracksShowTheSnackBarAndNoDialog)
{
    for (int tracks : {-1, 0, 1}) {
        SCOPED_TRACE(tracks);
        SnackBars::instance().clear();
        PlayerState &p = startLive(3, 1);
        if (tracks < 0) {
            p.setVideo(nullptr); // no engine view
        } else {
            QList<EngineAudioTrack> list;
            for (int i = 0; i < tracks; ++i)
                list.append({QString::number(i + 1), {}, QStringLiteral("eng"), true});
            engine().setTracks(list);
        }
        const int depth = navigator.depth();
        p.showAudioTracks();
        settle();
        EXPECT_EQ(navigator.depth(), depth);
        EXPECT_EQ(SnackBars::instance().text(), player_sheets::kOneTrackText);
        clock->advance(3900ms);
        EXPECT_TRUE(SnackBars::instance().showing());
        clock->advance(100ms);
        EXPECT_FALSE(SnackBars::instance().showing()) << "4 s";
    }
}

TEST_F(PlayerRailTest, TheAudioDialogListsTheTracksAndOnlyAChoiceReachesTheEngine)
{
    PlayerState &p = startPlayer(filmUrl(1), QStringLiteral("Film"), false);
    engine().setTracks({{QStringLiteral("1"), {}, QStringLiteral("eng"), true},
                        {QStringLiteral("2"), {}, QStringLiteral("ger"), false},
                        {QStringLiteral("3"), QStringLiteral("Director's commentary"), QStringLiteral("eng"), false}});

    // Back: nothing changes.
    p.showAudioTracks();
    settle();
    ASSERT_EQ(top()->screen(), QStringLiteral("AudioTracksDialog"));
    const QVariantList rows = top()->properties().value(QStringLiteral("tracks")).toList();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("ENG"));
    EXPECT_TRUE(rows[0].toMap().value(QStringLiteral("selected")).toBool());
    EXPECT_EQ(rows[1].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("GER"));
    EXPECT_EQ(rows[2].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Director's commentary"));
    EXPECT_TRUE(navigator.maybePop());
    settle();
    EXPECT_TRUE(engine().audioSelections.isEmpty());
    EXPECT_FALSE(SnackBars::instance().showing());

    // A choice goes to the engine once the dialog has closed.
    p.showAudioTracks();
    settle();
    ASSERT_EQ(top()->screen(), QStringLiteral("AudioTracksDialog"));
    navigator.pop(QStringLiteral("2"));
    settle();
    EXPECT_EQ(engine().audioSelections, QStringList{QStringLiteral("2")});

    // The player closed while the dialog was open: the answer goes nowhere.
    p.showAudioTracks();
    settle();
    ui::Route *dialog = top();
    ASSERT_EQ(dialog->screen(), QStringLiteral("AudioTracksDialog"));
    p.dispose();
    navigator.removeRoute(dialog, QStringLiteral("3"));
    settle();
    EXPECT_EQ(engine().audioSelections, QStringList{QStringLiteral("2")});
}

// ---------------------------------------------------------------------------------------
// Overflow sheet, tracks sheet, picture-in-picture

TEST_F(PlayerRailTest, TheOverflowSheetListsFiveEntriesLiveAndFourForAFilmAndRunsTheChoiceAfterClosing)
{
    auto labels = [](bool live) {
        QStringList out;
        for (const QVariant &e : player_sheets::overflowEntries(live))
            out << e.toMap().value(QStringLiteral("label")).toString()
                       + (e.toMap().value(QStringLiteral("divider")).toBool() ? QStringLiteral("|") : QString());
        return out;
    };
    EXPECT_EQ(labels(true), (QStringList{QStringLiteral("Browse channels|"), QStringLiteral("Subtitles & Audio"),
                                         QStringLiteral("Picture-in-Picture"), QStringLiteral("Aspect Ratio"),
                                         QStringLiteral("Sleep Timer")}));
    EXPECT_EQ(labels(false), (QStringList{QStringLiteral("Subtitles & Audio"), QStringLiteral("Picture-in-Picture"),
                                          QStringLiteral("Aspect Ratio"), QStringLiteral("Sleep Timer")}));

    PlayerState &p = startLive(3, 1);
    struct Case
    {
        QString choice;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {player_sheets::kChannelsChoice, [&] { return p.channelsOpen(); }},
        {player_sheets::kAspectChoice, [&] { return p.aspectRatiosOpen(); }},
        {player_sheets::kSleepChoice, [&] { return p.sleepSheetOpen(); }},
        {player_sheets::kPipChoice, [&] { return SnackBars::instance().text() == player_sheets::kPipText; }},
        {player_sheets::kTracksChoice, [&] { return top()->screen() == QLatin1String("TrackPickerSheet"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.choice));
        p.showPhoneOverflowMenu();
        settle();
        ASSERT_EQ(top()->screen(), QStringLiteral("PlayerOverflowSheet"));
        EXPECT_EQ(top()->properties().value(QStringLiteral("entries")).toList().size(), 5);
        EXPECT_FALSE(c.done());
        navigator.pop(c.choice);
        settle();
        EXPECT_TRUE(c.done());
        // Back to a plain player for the next row.
        while (navigator.currentRoute()->isPopup())
            navigator.pop();
        p.closeChannels();
        p.closeAspectRatios();
        p.closeSleepSheet();
        SnackBars::instance().clear();
    }
    // Dismissed: nothing runs.
    p.showPhoneOverflowMenu();
    settle();
    navigator.maybePop();
    settle();
    EXPECT_FALSE(p.channelsOpen() || p.aspectRatiosOpen() || p.sleepSheetOpen() || SnackBars::instance().showing());
}

TEST_F(PlayerRailTest, TheTracksSheetShowsTheStoredSwitchAndStoresAChange)
{
    blockingWait(LocalStorage::setSubtitlesEnabled(true));
    PlayerState &p = startLive(3, 1);
    p.showTrackPicker();
    settle();
    ASSERT_EQ(top()->screen(), QStringLiteral("TrackPickerSheet"));
    EXPECT_TRUE(top()->properties().value(QStringLiteral("subtitlesEnabled")).toBool());

    TrackPickerState sheet;
    sheet.setSubtitlesEnabled(true);
    EXPECT_EQ(sheet.subtitleTrackText(), QStringLiteral("Stream default"));
    sheet.changeSubtitles(false);
    settle();
    EXPECT_FALSE(LocalStorage::getSubtitlesEnabled());
    EXPECT_FALSE(sheet.subtitlesEnabled());
    EXPECT_EQ(sheet.subtitleTrackText(), QStringLiteral("Off"));
}

TEST_F(PlayerRailTest, ThePictureInPictureNoticeStaysUntilOk)
{
    PlayerState &p = startLive(3, 1);
    p.tryEnterPip();
    EXPECT_EQ(SnackBars::instance().text(), player_sheets::kPipText);
    EXPECT_EQ(SnackBars::instance().actionLabel(), QStringLiteral("OK"));
    clock->advance(10min);
    EXPECT_TRUE(SnackBars::instance().showing());
    SnackBars::instance().triggerAction();
    EXPECT_FALSE(SnackBars::instance().showing());
}

// ---------------------------------------------------------------------------------------
// Sleep timer

TEST_F(PlayerRailTest, TheSleepTimerCountsMinutesAndItsLastTickLeavesThePlayerOnce)
{
    PlayerState &p = startLive(3, 1);
    p.openSleepSheet();
    p.startSleepTimer(30);
    EXPECT_FALSE(p.sleepSheetOpen()) << "a choice closes the sheet";
    EXPECT_EQ(p.sleepMinutesLeft(), 30);
    clock->advance(59s);
    EXPECT_EQ(p.sleepMinutesLeft(), 30);
    clock->advance(1s);
    EXPECT_EQ(p.sleepMinutesLeft(), 29);

    // A new choice restarts the count; "Off" stops it.
    clock->advance(30s);
    p.startSleepTimer(15);
    clock->advance(59s);
    EXPECT_EQ(p.sleepMinutesLeft(), 15);
    p.startSleepTimer(0);
    clock->advance(20min);
    EXPECT_EQ(p.sleepMinutesLeft(), 0);
    EXPECT_NE(topRoute(), QStringLiteral("/home"));

    // The last of 2 minutes leaves once.
    int homes = 0;
    QObject::connect(&navigator, &ui::Navigator::routePushed, [&](ui::Route *r) {
        if (r->name() == QLatin1String("/home"))
            ++homes;
    });
    p.startSleepTimer(2);
    clock->advance(60s);
    EXPECT_EQ(p.sleepMinutesLeft(), 1);
    EXPECT_EQ(homes, 0);
    clock->advance(60s);
    settle();
    EXPECT_EQ(p.sleepMinutesLeft(), 0);
    EXPECT_EQ(homes, 1);
    EXPECT_EQ(topRoute(), QStringLiteral("/home"));
    clock->advance(5min);
    EXPECT_EQ(homes, 1);
}

TEST_F(PlayerRailTest, LeavingThePlayerBeforeTheEndCancelsTheSleepTimer)
{
    PlayerState &p = startLive(3, 1);
    p.startSleepTimer(1);
    p.dispose();
    clock->advance(5min);
    settle();
    EXPECT_EQ(p.sleepMinutesLeft(), 1);
    EXPECT_NE(topRoute(), QStringLiteral("/home"));
}

} // namespace
