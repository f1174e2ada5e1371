// The two panes of the live channels screen: the channel list (which view shows, the
// programme on air with its 30 s cache, the subtitle, the entry intervals, row order,
// the visible count) and the programme list (row states, the entry on air at window
// edges on the virtual clock, the scroll decision, the watch-live road).

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "screens/live/channel_list_state.h"
#include "screens/live/program_list_state.h"
#include "services/local_storage.h"

#include "live_test_support.h"
#include "signin_test_support.h"

using namespace lunor;
using namespace lunor::test::live;
using namespace std::chrono_literals;
using View = ChannelListState::View;

namespace {

class LivePanes : public lunor::test::SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        Controller::instance().resetForTests();
        ChannelListState::clearNowCacheForTests();
    }
    void TearDown() override
    {
        ProgramListState::resetServices();
        ChannelListState::clearNowCacheForTests();
        Controller::instance().resetForTests();
        SigninStoreTest::TearDown();
    }
};

TEST(ChannelListView, ByPlaylistState)
{
    const struct
    {
        bool channels, error, loaded, rows;
        View view;
    } cases[] = {
        {false, true, false, false, View::Failed},
        {false, true, true, false, View::Failed},
        {false, false, false, false, View::Loading},
        {false, false, true, false, View::EmptyPlaylist},
        {true, false, true, false, View::NoMatch},
        {true, true, true, true, View::List}, // an error with channels keeps the list
        {true, false, true, true, View::List},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChannelListState::viewFor(c.channels, c.error, c.loaded, c.rows), c.view)
            << c.channels << c.error << c.loaded << c.rows;
}

TEST(ChannelListRules, EntryIntervalsRowOrderAndVisibleCount)
{
    using Interval = std::optional<std::pair<double, double>>;
    EXPECT_EQ(ChannelListState::staggerInterval(0), Interval({0.0, 0.4}));
    EXPECT_EQ(ChannelListState::staggerInterval(1), Interval({0.04, 0.44}));
    const Interval last = ChannelListState::staggerInterval(14);
    ASSERT_TRUE(last);
    EXPECT_NEAR(last->first, 0.56, 1e-9);
    EXPECT_NEAR(last->second, 0.96, 1e-9);
    EXPECT_EQ(ChannelListState::staggerInterval(15), std::nullopt);
    EXPECT_EQ(ChannelListState::staggerIntervalList(15), QVariantList());

    const ListModelPtr a = makeChannel({"1", "A", "1", "x"});
    const ListModelPtr b = makeChannel({"2", "B", "2", "x"});
    const auto rows = [](std::vector<ChannelRowRef> r) { return std::make_shared<const std::vector<ChannelRowRef>>(std::move(r)); };
    const ChannelRows ab = rows({{0, a}, {1, b}});
    EXPECT_TRUE(ChannelListState::sameRowOrder(ab, ab));
    EXPECT_TRUE(ChannelListState::sameRowOrder(ab, rows({{0, a}, {1, b}})));
    EXPECT_FALSE(ChannelListState::sameRowOrder(ab, rows({{1, b}, {0, a}})));
    EXPECT_FALSE(ChannelListState::sameRowOrder(ab, rows({{0, a}})));
    EXPECT_FALSE(ChannelListState::sameRowOrder(ab, nullptr));

    EXPECT_EQ(ChannelListState::visibleCount(600, 64), 9);
    EXPECT_EQ(ChannelListState::visibleCount(640, 64), 10);
    EXPECT_EQ(ChannelListState::visibleCount(30, 64), 0);
    EXPECT_EQ(ChannelListState::visibleCount(600, 0), 0);
    Controller::instance().setVisibleChannelRows(7);
    ChannelListState::publishVisibleCount(0);
    EXPECT_EQ(Controller::instance().visibleChannelRows(), 7) << "0 leaves the count";
    ChannelListState::publishVisibleCount(12);
    EXPECT_EQ(Controller::instance().visibleChannelRows(), 12);
    Controller::instance().resetForTests();
}

// The programme on air is looked up at most every 30 s per guide list; a replaced guide
// is looked up at once.
TEST_F(LivePanes, OnAirCacheAndSubtitle)
{
    const ListModelPtr channel = makeChannel({"9", "News", "9", "x"}, {
        entryAround(-20 * kMinuteMs, 10 * kMinuteMs, QStringLiteral("First")),
        entryAround(10 * kMinuteMs, 40 * kMinuteMs, QStringLiteral("Second")),
    });
    const EpgList guide = channel->epg();
    EXPECT_EQ(ChannelListState::currentEpg("9", guide)->title(), QStringLiteral("First"));
    m_clock->advance(std::chrono::milliseconds(10 * kMinuteMs + 1));
    EXPECT_EQ(ChannelListState::currentEpg("9", guide)->title(), QStringLiteral("Second"));
    m_clock->advance(31min);
    EXPECT_EQ(ChannelListState::currentEpg("9", guide), nullptr);
    const ListModelPtr other = makeChannel({"8", "Sport", "8", "x"}, {
        entryAround(-kMinuteMs, 20 * kMinuteMs, QStringLiteral("Match")),
    });
    EXPECT_EQ(ChannelListState::currentEpg("8", other->epg())->title(), QStringLiteral("Match"));
    m_clock->advance(29s);
    m_clock->setWallTime(m_clock->wallNow().addSecs(3600)); // wall clock jumps past the programme
    EXPECT_EQ(ChannelListState::currentEpg("8", other->epg())->title(), QStringLiteral("Match")) << "cached under 30 s";
    m_clock->advance(1s);
    EXPECT_EQ(ChannelListState::currentEpg("8", other->epg()), nullptr) << "looked up again at 30 s";
    // A replaced guide list is looked up at once.
    other->setEpg(std::vector<EPG>{entryAround(-kMinuteMs, kMinuteMs, QStringLiteral("Late news"))});
    EXPECT_EQ(ChannelListState::currentEpg("8", other->epg())->title(), QStringLiteral("Late news"));
    EXPECT_EQ(ChannelListState::currentEpg("8", EpgList()), nullptr);

    // Subtitles.
    ScopedZone utc("UTC0");
    const qint64 at1930 = QDateTime(QDate(2026, 1, 1), QTime(19, 30), QTimeZone::utc()).toMSecsSinceEpoch();
    const EPG titled(QString::number(at1930), QString::number(at1930 + kHourMs), QStringLiteral("Title"));
    const EPG untitled(QString::number(at1930), QString::number(at1930 + kHourMs), QString());
    const EPG noStart(QStringLiteral("?"), QString::number(at1930), QStringLiteral("Title"));
    const ListModelPtr commented = std::make_shared<ListModel>(ListModel::fromJson(
        Json::object({{"id", "1"}, {"channel_name", "N"}, {"comment", "Rolling news"}})));
    const ListModelPtr plain = makeChannel({"2", "P", "2", "x"});
    const struct
    {
        const EPG *entry;
        const ListModelPtr &channel;
        std::optional<QString> subtitle;
    } cases[] = {
        {&titled, plain, QStringLiteral("7:30 PM Title")},
        {&noStart, plain, QStringLiteral("Title")},
        {&untitled, commented, QStringLiteral("Rolling news")},
        {nullptr, commented, QStringLiteral("Rolling news")},
        {nullptr, plain, std::nullopt},
        {&untitled, plain, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChannelListState::nowPlayingSubtitle(c.entry, *c.channel), c.subtitle);
}

// Row states: overlapping entries (the first is live, the second past), an entry ending
// exactly now is live, unparsable times, the cursor only in zone 1, catch-up kinds only
// with a channel.
TEST_F(LivePanes, ProgrammeRowStates)
{
    const ListModelPtr channel = makeChannel({"5", "Arch", "5", "x", 1}, {
        entryAround(-2 * kHourMs, -kHourMs, QStringLiteral("Earlier")),
        entryAround(-kHourMs, 0, QStringLiteral("Ends now")),
        entryAround(-30 * kMinuteMs, 30 * kMinuteMs, QStringLiteral("Overlap")),
        EPG(QStringLiteral("bad"), QStringLiteral("worse"), QStringLiteral("Broken")),
        entryAround(kHourMs, 2 * kHourMs, QStringLiteral("Later")),
    });
    ProgramListState pane;
    pane.setConfiguration(channel->epg(), channel);
    EXPECT_EQ(Controller::instance().liveProgramIndex(), 1);
    const auto roles = [&](int role) {
        QList<QVariant> out;
        for (int i = 0; i < pane.rowCount(); ++i)
            out.append(pane.data(pane.index(i), role));
        return out;
    };
    EXPECT_EQ(roles(ProgramListState::LiveRole), (QList<QVariant>{false, true, false, false, false}));
    EXPECT_EQ(roles(ProgramListState::PastRole), (QList<QVariant>{true, false, true, false, false}));
    EXPECT_EQ(roles(ProgramListState::CatchupKindRole), (QList<QVariant>{1, 1, 2, 0, 0}));
    EXPECT_EQ(pane.data(pane.index(3), ProgramListState::TimeRole).toString(), QString());

    Controller::instance().setScrolledProgramIndex(4);
    EXPECT_EQ(roles(ProgramListState::CursorRole), (QList<QVariant>{false, false, false, false, false}));
    Controller::instance().setCurrentFocusNode(1);
    EXPECT_EQ(roles(ProgramListState::CursorRole), (QList<QVariant>{false, false, false, false, true}));

    // Without a channel: no entries, nothing on air.
    pane.setConfiguration(channel->epg(), nullptr);
    EXPECT_EQ(pane.rowCount(), 0);
    EXPECT_FALSE(pane.hasChannel());
    EXPECT_EQ(Controller::instance().liveProgramIndex(), -1);
}

// The entry on air moves with the clock: at the stop instant the programme is still
// live, a millisecond later the next one is; between two programmes nothing is.
TEST_F(LivePanes, OnAirIndexAtWindowEdges)
{
    const qint64 now = Clock::instance().wallNowMs();
    const ListModelPtr channel = makeChannel({"5", "Arch", "5", "x"}, {
        EPG(QString::number(now - kHourMs), QString::number(now + kMinuteMs), QStringLiteral("A")),
        EPG(QString::number(now + kMinuteMs), QString::number(now + 2 * kMinuteMs), QStringLiteral("B")),
        EPG(QString::number(now + 3 * kMinuteMs), QString::number(now + 4 * kMinuteMs), QStringLiteral("C")),
    });
    ProgramListState pane;
    pane.setConfiguration(channel->epg(), channel);
    const struct
    {
        qint64 at; // from the start
        int live;
    } steps[] = {
        {0, 0}, {kMinuteMs, 0}, {kMinuteMs + 1, 1}, {2 * kMinuteMs, 1}, {2 * kMinuteMs + 1, -1},
        {3 * kMinuteMs, 2}, {4 * kMinuteMs, 2}, {4 * kMinuteMs + 1, -1},
    };
    qint64 elapsed = 0;
    for (const auto &s : steps) {
        m_clock->advance(std::chrono::milliseconds(s.at - elapsed));
        elapsed = s.at;
        pane.initScroll(); // a rebuild of the screen
        EXPECT_EQ(Controller::instance().liveProgramIndex(), s.live) << s.at;
        EXPECT_EQ(pane.findCurrentProgramIndex(), s.live) << s.at;
    }
}

TEST(ProgrammeScroll, Decision)
{
    const struct
    {
        int live, cursor;
        bool cursorVisible;
        int target;
    } cases[] = {
        {3, -1, false, 3},  // no cursor: the entry on air at the top
        {3, -1, true, 3},
        {-1, -1, false, -1},
        {3, 7, false, 7},   // a cursor off screen
        {3, 7, true, -1},   // a cursor on screen: nowhere
        {-1, 2, false, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProgramListState::scrollTarget(c.live, c.cursor, c.cursorVisible), c.target)
            << c.live << " " << c.cursor << " " << c.cursorVisible;
}

// A tap runs catch-up only for entries that offer it; its watch-live road asks the PIN
// of a locked channel, skips the next automatic start and replaces Home with the player,
// without an open count or a history entry.
TEST_F(LivePanes, TapAndWatchLive)
{
    ui::Navigator nav;
    detach(nav.push(screenRoute(QStringLiteral("Home"))), "test");
    QStringList pinAsked;
    bool pinAnswer = false;
    int taps = 0;
    auto &s = ProgramListState::services();
    s.navigator = [&nav] { return &nav; };
    s.promptParentalPin = [&](QObject *, QString name) -> QCoro::Task<bool> {
        pinAsked.append(name);
        co_return pinAnswer;
    };
    s.catchupTap = [&](QObject *, ListModelPtr, EPG, std::function<void()> live) -> QCoro::Task<bool> {
        ++taps;
        live(); // the viewer chose "Watch live"
        co_return true;
    };
    const ListModelPtr channel = makeChannel({"5", "Arch", " 5", "x", 1}, {
        entryAround(-5 * kMinuteMs, 30 * kMinuteMs, QStringLiteral("Now")),
        entryAround(kHourMs, 2 * kHourMs, QStringLiteral("Later")),
    });
    ProgramListState pane;
    pane.setConfiguration(channel->epg(), channel);

    EXPECT_FALSE(blockingWait(pane.tapEntry(1))) << "a future programme offers nothing";
    EXPECT_FALSE(blockingWait(pane.tapEntry(7)));
    EXPECT_EQ(taps, 0);

    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    blockingWait(LocalStorage::toggleLockedChannel(QStringLiteral("5")));
    EXPECT_TRUE(blockingWait(pane.tapEntry(0)));
    EXPECT_EQ(pinAsked, QStringList{"Arch"});
    EXPECT_FALSE(Controller::instance().skipNextAutoStart());
    EXPECT_EQ(nav.currentRoute()->screen(), QStringLiteral("Home"));

    pinAnswer = true;
    EXPECT_TRUE(blockingWait(pane.tapEntry(0)));
    settleEvents();
    EXPECT_TRUE(Controller::instance().skipNextAutoStart());
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.currentRoute()->screen(), QStringLiteral("Player"));
    EXPECT_EQ(nav.currentRoute()->properties().value("name").toString(), QStringLiteral("5. Arch"));
    EXPECT_TRUE(LocalStorage::getTopChannelIds().isEmpty());
    EXPECT_TRUE(LocalStorage::getRecentlyWatched().isEmpty());

    // Without a channel, taps do nothing.
    pane.setConfiguration(channel->epg(), nullptr);
    EXPECT_FALSE(blockingWait(pane.tapEntry(0)));
    EXPECT_EQ(taps, 2);
}

} // namespace
