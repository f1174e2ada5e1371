// The rails Discover places: your top channels, tonight on TV, continue watching and
// the series rows, with the roads from their tiles into the player.

#include "discover_test_support.h"

#include "platform/ui/navigator.h"
#include "services/favourites.h"
#include "widgets/rails/continue_watching_rail_state.h"
#include "widgets/rails/rail_play.h"
#include "widgets/rails/sw_series_rail_state.h"
#include "widgets/rails/tonight_rail_state.h"
#include "widgets/rails/top_channels_rail_state.h"

#include <QCoroTask>
#include <QPointer>

using namespace lunor;
using namespace lunor::test;
using namespace std::chrono_literals;

namespace {

// One call to the openPlayer service. The recorder fills the fields by position, so their order
// must stay url, then title.
struct Opened
{
    QString url;
    QString title;
};

// Records the player roads and answers the PIN question as told.
class RailRoads : public DiscoverStoreTest
{
protected:
    // The base goes first, so the store and providers are fresh before the player services are
    // replaced. Both lambdas capture this, so TearDown must take them out while the fixture still
    // exists.
    void SetUp() override
    {
        DiscoverStoreTest::SetUp();
        rail_play::services().openPlayer = [this](QString url, QString title) { opened.push_back({url, title}); };
        // Finishes without suspending, so a rail gets its reply at once. pinAnswer is read when
        // the question is asked, which lets a test change it between two plays.
        rail_play::services().promptParentalPin = [this](QObject *, QString name) -> QCoro::Task<bool> {
            asked.append(name);
            co_return pinAnswer;
        };
    }
    void TearDown() override
    {
        rail_play::resetServices();
        DiscoverStoreTest::TearDown();
    }

    // Adds to the count a channel already has. Each increment is waited for, so the stored counts
    // are settled on return.
    void open(const QString &id, int times)
    {
        for (int i = 0; i < times; ++i)
            blockingWait(LocalStorage::incrementChannelOpenCount(id));
    }
    static ui::Route *route()
    {
        ui::Route::Spec spec;
        spec.screen = QStringLiteral("Test");
        return new ui::Route(spec);
    }
    // Keeps the order of the items, so a comparison checks the ranking as well as the choice.
    static QStringList ids(const std::vector<TopChannelsRailState::Item> &items)
    {
        QStringList out;
        for (const auto &i : items)
            out.append(i.channel->id());
        return out;
    }

    std::vector<Opened> opened;
    QStringList asked;
    bool pinAnswer = true;
};

// A channel's position is its id less one: in numbered(5), id 4 sits at index 3.
ChannelList numbered(int n)
{
    ChannelVector out;
    for (int i = 1; i <= n; ++i)
        out.push_back(channel(QString::number(i), QStringLiteral("Channel %1").arg(i), QString::number(i)));
    return makeChannelList(std::move(out));
}

// --- Your top channels ---------------------------------------------------------------------

TEST_F(RailRoads, TopChannelsResolveFromTheRankingAndThePlaylist)
{
    const ChannelList five = numbered(5);
    // Two channels opened: hidden, even though both are in the playlist.
    open("1", 3);
    open("2", 2);
    EXPECT_TRUE(TopChannelsRailState::resolve(five).empty());
    // A zero count never counts toward the three.
    blockingWait(LocalStorage::setPrefValue(QStringLiteral("ch_opens_3"), qlonglong(0)));
    EXPECT_TRUE(TopChannelsRailState::resolve(five).empty());
    // Three ranked, only one of them in this playlist: one tile.
    open("9", 1);
    // Ids 1, 2 and 9 are ranked now, and this list holds just 2. The minimum of three is therefore
    // counted over the stored opens, not over the tiles that result.
    const ChannelList small = makeChannelList({channel("2", "Two"), channel("7", "Seven")});
    const auto one = TopChannelsRailState::resolve(small);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].index, 0);
    // Five opened: the top four, most opened first; the fifth never shows.
    open("4", 5);
    open("5", 4);
    // The counts are 5 for id 4, 4 for id 5, 3 for id 1 and 2 for id 2; id 9 is fifth with 1.
    EXPECT_EQ(ids(TopChannelsRailState::resolve(five)), (QStringList{"4", "5", "1", "2"}));
    // A later channel with the same id wins, with its own position.
    const ChannelList dup = makeChannelList({channel("4", "Old"), channel("5", "Five"), channel("1", "One"),
                                             channel("4", "New")});
    const auto resolved = TopChannelsRailState::resolve(dup);
    ASSERT_EQ(resolved.size(), 3u);
    EXPECT_EQ(resolved[0].channel->name(), QStringLiteral("New"));
    EXPECT_EQ(resolved[0].index, 3);
    // No playlist yet: hidden.
    EXPECT_TRUE(TopChannelsRailState::resolve(makeChannelList({})).empty());
    EXPECT_TRUE(TopChannelsRailState::resolve(nullptr).empty());
}

TEST_F(RailRoads, TopChannelsFollowTheirRouteWhileCovered)
{
    ListProvider::instance().updateListModel(numbered(5));
    // Two opened channels are one short of the three needed, so the first count is 0.
    open("1", 1);
    open("2", 1);
    TopChannelsRailState rail;
    ui::Navigator nav;
    nav.push(route());
    // The route has to be pushed first, because currentRoute() is the one the rail will follow.
    rail.attachTo(nav.currentRoute());
    EXPECT_EQ(rail.count(), 0);
    // In front: a notification resolves at once.
    open("3", 1);
    EXPECT_EQ(rail.count(), 3);
    // Covered (the player on top): only marked stale.
    nav.push(route());
    open("4", 2);
    EXPECT_TRUE(rail.isStale());
    // Reading count() while covered does not resolve either: channel 4 would be a fourth tile, yet
    // the old three stay.
    EXPECT_EQ(rail.count(), 3);
    // Back in front: resolved again.
    nav.pop();
    EXPECT_FALSE(rail.isStale());
    EXPECT_EQ(rail.count(), 4);
    EXPECT_EQ(rail.items().front().channel->id(), QStringLiteral("4"));
    // A new playlist object resolves again too.
    ListProvider::instance().updateListModel(makeChannelList({channel("4", "Four")}));
    // Four channels are still ranked, so the rail stays visible, but the new list holds just id 4.
    EXPECT_EQ(rail.count(), 1);
    // The tile: "CH " and the number as stored when nothing is on air.
    EXPECT_EQ(rail.itemsValue().front().toMap().value("subtitle").toString(), QStringLiteral("CH "));
}

TEST_F(RailRoads, ChannelRoadAsksForThePinOfALockedChannelAndCountsOnlyWhenPlayed)
{
    // The numbers carry the cases: " 7 " must be trimmed into the title "7. One", and the blank
    // one must give no prefix.
    const ChannelList list = makeChannelList({channel("1", "One", " 7 "), channel("2", "Bare", "  "),
                                              channel("3", "Three", "3")});
    ListProvider::instance().updateListModel(list);
    open("1", 1);
    open("2", 1);
    open("3", 1);
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    blockingWait(LocalStorage::toggleLockedChannel(QStringLiteral("1")));
    TopChannelsRailState rail;
    ASSERT_EQ(rail.count(), 3);
    // Each channel has one open, so the row is looked up by id and no order among ties is assumed.
    const int row = [&] {
        for (int i = 0; i < rail.count(); ++i)
            if (rail.items()[size_t(i)].channel->id() == QStringLiteral("1"))
                return i;
        return -1;
    }();
    // Cancel: nothing counted, nothing opened.
    pinAnswer = false;
    rail.play(row);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, (QStringList{"7. One"}));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(LocalStorage::prefValue(QStringLiteral("ch_opens_1")).toLongLong(), 1);
    // The right PIN: live mode, the selection, one more open, history, the player.
    pinAnswer = true;
    rail.play(row);
    QCoreApplication::processEvents();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, QStringLiteral("7. One"));
    EXPECT_EQ(opened[0].url, channelUrl("1"));
    EXPECT_TRUE(Controller::instance().liveMode());
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), 0);
    // One open from the setup and one from this play; the cancelled try added none.
    EXPECT_EQ(LocalStorage::prefValue(QStringLiteral("ch_opens_1")).toLongLong(), 2);
    EXPECT_EQ(LocalStorage::getRecentlyWatched().front().value("name"), QStringLiteral("7. One"));
    // An unlocked channel with a blank number plays under its bare name, no question.
    asked.clear();
    // Playing channel 1 may have reordered the rows, so channel 2 is looked up afresh. Its own
    // play can move it only toward the front, so the loop cannot meet it twice.
    for (int i = 0; i < rail.count(); ++i)
        if (rail.items()[size_t(i)].channel->id() == QStringLiteral("2"))
            rail.play(i);
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(opened.back().title, QStringLiteral("Bare"));
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), 1);
    // Rows outside the rail do nothing.
    rail.play(7);
    rail.play(-1);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(RailRoads, ARailGoneDuringThePinQuestionPlaysNothing)
{
    ListProvider::instance().updateListModel(numbered(3));
    for (const char *id : {"1", "2", "3"})
        open(id, 1);
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    blockingWait(LocalStorage::toggleLockedChannel(QStringLiteral("1")));
    // Takes one second of virtual time to answer, so the test can act while the question is still
    // open.
    rail_play::services().promptParentalPin = [&](QObject *, QString) -> QCoro::Task<bool> {
        co_await m_clock->sleep(1s);
        co_return true;
    };
    auto rail = std::make_unique<TopChannelsRailState>();
    for (int i = 0; i < rail->count(); ++i)
        if (rail->items()[size_t(i)].channel->id() == QStringLiteral("1"))
            rail->play(i);
    // The play is now suspended in the question. Whatever follows its wait must notice that the
    // rail is gone before using it.
    rail.reset();
    // Passes the one-second sleep, so the answer does arrive and is yes; the missing rail alone
    // keeps the player shut.
    m_clock->advance(2s);
    EXPECT_TRUE(opened.empty());
}

// --- Tonight on TV ---------------------------------------------------------------------------

class TonightRail : public RailRoads
{
protected:
    // Local time of `day` at hh:mm:ss in the test's zone, as epoch seconds.
    static qint64 at(QDate day, int h, int m, int s = 0)
    {
        return QDateTime(day, QTime(h, m, s), Qt::LocalTime).toSecsSinceEpoch();
    }
    // The id doubles as the channel number, each programme lasts 1800 seconds, and the guide keeps
    // the order given.
    static ListModelPtr withStarts(const QString &id, std::vector<std::pair<qint64, QString>> starts)
    {
        std::vector<Json> guide;
        for (const auto &[start, title] : starts)
            guide.push_back(entry(start, start + 1800, title));
        return channel(id, QStringLiteral("Channel ") + id, id, guide);
    }
    static QStringList titles(const std::vector<TonightRailState::Pick> &picks)
    {
        QStringList out;
        for (const auto &p : picks)
            out.append(p.programme.title());
        return out;
    }
    // As a member it is set before SetUp and put back after TearDown, so at() and the rail agree
    // on the zone throughout.
    ScopedZone m_zone{"Europe/Berlin"};
};

TEST_F(TonightRail, WindowRulesOnNormalAndChangeOverDays)
{
    // A normal day, the 23-hour day and the 25-hour day of the zone.
    for (const QDate day : {QDate(2025, 3, 12), QDate(2025, 3, 30), QDate(2025, 10, 26)}) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        // window() works in milliseconds and at() in seconds, hence the factor of 1000. Adding
        // hours to midnight would fail on the change-over days: midnight plus 19.5 hours is 20:30
        // local on 30 March and 18:30 on 26 October.
        const auto [open, close] = TonightRailState::window(at(day, 12, 0) * 1000);
        EXPECT_EQ(open / 1000, at(day, 19, 30));
        EXPECT_EQ(close / 1000, at(day, 23, 59));
        const ChannelList list = makeChannelList({
            withStarts("1", {{at(day, 19, 15), "Too early"}, {at(day, 22, 0), "Late film"}}),
            withStarts("2", {{at(day, 19, 30), "At the opening"}}),
            withStarts("3", {{at(day, 23, 59), "At the close"}}),
            withStarts("4", {{at(day, 23, 59, 30), "After the close"}}),
            withStarts("5", {{at(day, 21, 0), "   "}, {at(day, 21, 30), "Behind a blank title"}}),
            withStarts("6", {{at(day, 21, 5), "Nine o'five"}}),
        });
        qint64 next = 0;
        // At 18:00: 19:15 is out, 19:30 in, 23:59:00 in, 23:59:30 out; a blank first title
        // blocks its channel; sorted by start.
        auto picks = TonightRailState::resolve(list, at(day, 18, 0) * 1000, next);
        EXPECT_EQ(titles(picks), (QStringList{"At the opening", "Nine o'five", "Late film", "At the close"}));
        EXPECT_EQ(next / 1000, at(day, 19, 30));
        // At 21:10 only programmes starting from then on (the blank title has begun, so
        // the channel's next programme counts).
        picks = TonightRailState::resolve(list, at(day, 21, 10) * 1000, next);
        // The 19:30 and 21:05 programmes have begun and their channels have nothing later, so both
        // channels drop out.
        EXPECT_EQ(titles(picks), (QStringList{"Behind a blank title", "Late film", "At the close"}));
        // At 23:59 nothing, and the next time is left alone.
        next = 42;
        // "At the close" starts in this very second and is still not offered: a start at 23:59 is
        // inside the window, but a reading at 23:59 comes too late.
        EXPECT_TRUE(TonightRailState::resolve(list, at(day, 23, 59) * 1000, next).empty());
        EXPECT_EQ(next, 42);
        // The start shows as local 24-hour time.
        setLocalTime(QDateTime(day, QTime(18, 0), Qt::LocalTime));
        ListProvider::instance().updateListModel(list);
        TonightRailState rail;
        EXPECT_EQ(rail.itemsValue().value(1).toMap().value("subtitle").toString(),
                  QStringLiteral("21:05 \u00B7 Channel 6"));
    }
}

TEST_F(TonightRail, ShowsThreeOrMoreTwelveAtMostAndDropsAStartedPick)
{
    const QDate day(2025, 3, 12);
    setLocalTime(QDateTime(day, QTime(18, 0), Qt::LocalTime));
    // Two picks: hidden.
    ListProvider::instance().updateListModel(makeChannelList({withStarts("1", {{at(day, 20, 0), "A"}}),
                                                              withStarts("2", {{at(day, 21, 0), "B"}})}));
    TonightRailState rail;
    EXPECT_EQ(rail.count(), 0);
    // Thirteen channels: the first twelve in playlist order, then sorted by start.
    ChannelVector many;
    // Starts run against the playlist order, from 22:59 for channel 1 back to 22:48 for channel
    // 12, so sorting has to turn the twelve round.
    for (int i = 1; i <= 12; ++i)
        many.push_back(withStarts(QString::number(i), {{at(day, 23, 0) - i * 60, QStringLiteral("P%1").arg(i)}}));
    many.push_back(withStarts(QStringLiteral("13"), {{at(day, 23, 30), QStringLiteral("P13")}}));
    ListProvider::instance().updateListModel(makeChannelList(many));
    ASSERT_EQ(rail.count(), 12);
    EXPECT_EQ(rail.picks().front().programme.title(), QStringLiteral("P12"));
    EXPECT_EQ(rail.picks().back().programme.title(), QStringLiteral("P1"));
    // Once the earliest pick has started, the next read drops it and brings in the
    // thirteenth channel.
    m_clock->advance(std::chrono::seconds(at(day, 23, 0) - 12 * 60 - at(day, 18, 0) + 1));
    // Channel 12 has no later programme, so channels 1 to 11 and channel 13 make up the twelve.
    ASSERT_EQ(rail.count(), 12);
    EXPECT_EQ(rail.picks().front().programme.title(), QStringLiteral("P11"));
    EXPECT_EQ(rail.picks().back().programme.title(), QStringLiteral("P13"));
    // A tile tunes its channel at its playlist position.
    rail.tune(11);
    QCoreApplication::processEvents();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, QStringLiteral("13. Channel 13"));
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), 12);
}

// --- Continue watching -------------------------------------------------------------------------

class ContinueRail : public RailRoads
{
protected:
    // Position and duration are in seconds. A film needs both a history entry and a resume point
    // to qualify, and each flag leaves one out. A later call gives newer history.
    void watch(const QString &id, qint64 pos, qint64 dur, bool withHistory = true, bool withPoint = true)
    {
        if (withPoint)
            blockingWait(LocalStorage::setVodPosition(filmUrl(id), pos, dur));
        if (withHistory)
            blockingWait(LocalStorage::addRecentlyWatched({id, QStringLiteral("Film ") + id, filmUrl(id), {}, false}));
    }
    static QStringList ids(const std::vector<ContinueWatchingRailState::Item> &items)
    {
        QStringList out;
        for (const auto &i : items)
            out.append(i.film.id());
        return out;
    }
};

TEST_F(ContinueRail, JoinsHistoryResumePointsAndTheFilmList)
{
    VodVector films;
    for (const char *id : {"p4", "p5", "p90", "p91", "nohist", "nopoint", "m1", "gone-by-url"})
        films.push_back(film(QString::fromLatin1(id), QString::fromLatin1(id)));
    const VodList list = makeVodList(films);
    // The next four films test the limits of the watched share: 4% and 91% are out, 5% and 90% are
    // in.
    watch("p4", 40, 1000);
    watch("p5", 50, 1000);
    watch("p90", 900, 1000);
    watch("p91", 910, 1000);
    watch("nohist", 500, 1000, false, true);
    watch("nopoint", 500, 1000, true, false);
    watch("left", 500, 1000); // not in the film list
    watch("m1", 1000, 3000);
    EXPECT_EQ(ids(ContinueWatchingRailState::resolve(list)), (QStringList{"m1", "p90", "p5"}));
    const auto items = ContinueWatchingRailState::resolve(list);
    // 2000 seconds are left, which is 33.3 minutes, rounded up.
    EXPECT_EQ(items[0].minutesLeft(), 34);
    EXPECT_NEAR(items[0].progress(), 1.0 / 3, 1e-9);
    // Live entries never count.
    blockingWait(LocalStorage::addRecentlyWatched({QStringLiteral("m1"), QStringLiteral("m1"), filmUrl("m1"), {}, true}));
    EXPECT_EQ(ids(ContinueWatchingRailState::resolve(list)), (QStringList{"p90", "p5"}));
    // No film list: hidden.
    EXPECT_TRUE(ContinueWatchingRailState::resolve(makeVodList({})).empty());
}

TEST_F(ContinueRail, ThirteenQualifyingFilmsGiveTheTwelveNewest)
{
    VodVector films;
    for (int i = 0; i < 13; ++i) {
        films.push_back(film(QString::number(i), QStringLiteral("F%1").arg(i)));
        // All stand at 10%, so the cap of twelve decides alone; film 0, watched first, falls out.
        watch(QString::number(i), 100, 1000);
    }
    const auto items = ContinueWatchingRailState::resolve(makeVodList(films));
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items.front().film.id(), QStringLiteral("12"));
    EXPECT_EQ(items.back().film.id(), QStringLiteral("1"));
}

TEST_F(ContinueRail, StaleWhileCoveredAndPlayingWritesNoHistory)
{
    VodProvider::instance().updateListModel(makeVodList({film("a", "A", " 4 "), film("b", "B")}));
    ContinueWatchingRailState rail;
    ui::Navigator nav;
    nav.push(route());
    rail.attachTo(nav.currentRoute());
    watch("a", 100, 1000);
    EXPECT_EQ(rail.count(), 1);
    nav.push(route());
    watch("b", 100, 1000);
    EXPECT_TRUE(rail.isStale());
    EXPECT_EQ(rail.count(), 1);
    nav.pop();
    EXPECT_EQ(rail.count(), 2);

    const QList<TextRecord> before = LocalStorage::getRecentlyWatched();
    // Both values are set to what play() has to change, so the checks below cannot pass by chance.
    Controller::instance().setLiveMode(true);
    Controller::instance().setSelectedVodIndex(3);
    rail.play(1); // "a", second newest
    // No event loop turn comes first, so a film must reach the player within play() itself.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, QStringLiteral("4. A"));
    EXPECT_EQ(opened[0].url, filmUrl("a"));
    EXPECT_FALSE(Controller::instance().liveMode());
    EXPECT_EQ(Controller::instance().selectedVodIndex(), -1);
    EXPECT_EQ(LocalStorage::getRecentlyWatched(), before);
    EXPECT_EQ(rail.itemsValue().value(0).toMap().value("left").toString(), QStringLiteral("15 min left"));
}

// --- Series rows ---------------------------------------------------------------------------------

SwSeries series(const char *id, qint64 modified)
{
    SwSeries s;
    s.id = QString::fromLatin1(id);
    s.name = QStringLiteral("Series ") + s.id;
    s.modifiedAt = modified;
    return s;
}

TEST(SeriesRows, FavouritesRowOnlyWithAFavouriteInTheListAndNewestRowAlways)
{
    const QList<SwSeries> list{series("a", 5), series("b", 9), series("c", 1)};
    // Flattens each row to its kicker and ids, so one comparison covers the rows, their order and
    // their series.
    auto titles = [](const QList<SwSeriesRailState::Row> &rows) {
        QStringList out;
        for (const auto &r : rows) {
            QStringList names;
            for (const SwSeries &s : r.series)
                names.append(s.id);
            out.append(r.kicker + QLatin1Char(':') + names.join(QLatin1Char(',')));
        }
        return out;
    };
    EXPECT_EQ(titles(SwSeriesRailState::rowsFor(list, {})), (QStringList{"NEW:b,a,c"}));
    EXPECT_EQ(titles(SwSeriesRailState::rowsFor(list, {QStringLiteral("zz")})), (QStringList{"NEW:b,a,c"}));
    // a precedes c although c is named first, so the row does not follow the order of the
    // favourites passed in.
    EXPECT_EQ(titles(SwSeriesRailState::rowsFor(list, {QStringLiteral("c"), QStringLiteral("a")})),
              (QStringList{"YOURS:a,c", "NEW:b,a,c"}));
    EXPECT_TRUE(SwSeriesRailState::rowsFor({}, {QStringLiteral("a")}).isEmpty());
}

TEST_F(RailRoads, SeriesRailLoadsOnceFollowsFavouritesAndDropsALateAnswer)
{
    int loads = 0;
    // Hides the fixture's member of the same name, which records player calls.
    QList<SwSeries> opened;
    // Sleeps on the virtual clock, so the rail can be examined, or destroyed, before its list
    // arrives.
    SwSeriesRailState::services().loadSeries = [&]() -> QCoro::Task<QList<SwSeries>> {
        ++loads;
        co_await m_clock->sleep(1s);
        co_return QList<SwSeries>{series("7", 3), series("8", 2)};
    };
    SwSeriesRailState::services().openSeries = [&](QObject *, SwSeries s) { opened.append(s); };
    {
        // Removed before the answer: nothing happens.
        SwSeriesRailState gone;
    }
    m_clock->advance(2s);
    SwSeriesRailState rail;
    EXPECT_FALSE(rail.shown());
    m_clock->advance(2s);
    // One load for each rail made, including the one already removed.
    EXPECT_EQ(loads, 2);
    ASSERT_TRUE(rail.shown());
    EXPECT_EQ(rail.rows().size(), 1);
    int changes = 0;
    QObject::connect(&rail, &SwSeriesRailState::changed, [&] { ++changes; });
    blockingWait(Favourites::instance().toggle(QStringLiteral("series"), QStringLiteral("8")));
    EXPECT_GE(changes, 1);
    ASSERT_EQ(rail.rows().size(), 2);
    EXPECT_EQ(rail.rows().front().series.front().id, QStringLiteral("8"));
    // The favourites row has moved NEW to row 1, where 7 comes first, modified 3 against 2. There
    // is no row 2, so the next call opens nothing.
    rail.open(1, 0);
    rail.open(2, 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].id, QStringLiteral("7"));
    // A failed load keeps the rail hidden.
    SwSeriesRailState::services().loadSeries = []() -> QCoro::Task<QList<SwSeries>> {
        throw std::runtime_error("down");
        // Not reached, but it makes the lambda a coroutine, so the error is stored in the task and
        // surfaces where that is awaited.
        co_return {};
    };
    SwSeriesRailState failed;
    QCoreApplication::processEvents();
    EXPECT_FALSE(failed.shown());
    // The base TearDown resets neither of these. The lambdas also refer to locals of this test, so
    // they must go before those do.
    SwSeriesRailState::resetServices();
    Favourites::instance().resetForTests();
}

} // namespace
