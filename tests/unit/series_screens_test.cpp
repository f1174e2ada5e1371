// The series catalogue and the series page without a window: what the grid and the pill
// row show per filter and favourites, loading both lists together (one failure fails the
// load; "Try again" shows the spinner, then the grid), opening a page, and on the page
// the season order, the episode rows, the player's title and the road into the player.

#include "support/fake_engine.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "screens/series/series_page_state.h"
#include "screens/series/series_screen_state.h"
#include "services/favourites.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

using namespace lunor;
using namespace lunor::test;
using namespace std::chrono_literals;

namespace {

// The cover address and the plot are built from the id, so show("7", ...) gets the plot "Plot of
// 7" and each series in a test has its own values to compare against.
SwSeries show(const char *id, const char *name, const char *category)
{
    return SwSeries{QString::fromLatin1(id), QString::fromLatin1(name), QStringLiteral("https://img/%1.png").arg(id),
                    QStringLiteral("Plot of %1").arg(name), QString::fromLatin1(category), 0};
}

// The id is the season and number written side by side: season 1, number 5 gives "15", which is
// where the 15.mp4 in the player test comes from. Pairs such as (1, 12) and (11, 2) would share an
// id, so avoid mixing them in one test. With seconds left at 0 the page shows no minutes.
SwEpisode episode(int season, int number, const char *title, qint64 seconds = 0)
{
    return SwEpisode{QStringLiteral("%1%2").arg(season).arg(number), season, number, QString::fromUtf8(title),
                     QStringLiteral("mp4"), seconds, QString()};
}

class SeriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The controller is a singleton that outlives each test, so it is reset here and again in
        // TearDown.
        Controller::instance().resetForTests();
        // These routes carry only a name and build no page, so a push can be checked through the
        // navigator's depth, screen and properties.
        navigator.setRouteFactory([](const QString &name) {
            ui::Route::Spec spec;
            spec.name = name;
            return new ui::Route(std::move(spec));
        });
        auto &s = SeriesScreenState::services();
        // The sleep comes before the throw, so a failure arrives while the load is waiting and not
        // inside the call to load(). As a coroutine lambda reads its captures through the closure,
        // the stored function must outlive a suspended request.
        s.seriesList = [this]() -> QCoro::Task<QList<SwSeries>> {
            co_await Clock::instance().sleep(100ms);
            if (listFails)
                throw std::runtime_error("list");
            QList<SwSeries> copy = series; // a returned member would be moved from
            co_return copy;
        };
        // Answers at 50 ms, before the list's 100 ms, so a test that needs both replies has to
        // advance the virtual clock by at least 100 ms.
        s.seriesCategories = [this]() -> QCoro::Task<QList<SwCategory>> {
            co_await Clock::instance().sleep(50ms);
            if (categoriesFail)
                throw std::runtime_error("categories");
            QList<SwCategory> copy = categories;
            co_return copy;
        };
        s.navigator = [this]() { return &navigator; };
        auto &p = SeriesPageState::services();
        // The id is taken by value because the coroutine is still suspended after the caller's
        // argument may be gone. It is recorded before the sleep, so even a request that then fails
        // is counted in asked.
        p.seriesInfo = [this](QString id) -> QCoro::Task<SwSeriesInfo> {
            asked.append(id);
            co_await Clock::instance().sleep(10ms);
            if (signedOut)
                throw SignedOutError();
            SwSeriesInfo copy = info;
            co_return copy;
        };
        // signedOut is read on each call, so a test can flip it between two plays; the empty
        // string stands for "no address".
        p.episodeStreamUrl = [this](const SwEpisode &e) {
            return signedOut ? QString() : QStringLiteral("https://panel.example/series/u/p/%1.mp4").arg(e.id);
        };
        p.navigator = [this]() { return &navigator; };
    }
    void TearDown() override
    {
        // The service functions capture this fixture, so they have to be dropped before it is
        // destroyed, or the next use would reach a dead object.
        SeriesScreenState::resetServices();
        SeriesPageState::resetServices();
        Favourites::instance().resetForTests();
        Controller::instance().resetForTests();
    }
    // Writes the stored set directly instead of going through Favourites::toggle, and blocks until
    // the write is done, so the set is in place before a screen is built.
    static void favourites(QSet<QString> ids) { blockingWait(LocalStorage::setFavourites(QStringLiteral("series"), ids)); }
    static QStringList names(const QList<SwSeries> &list)
    {
        QStringList out;
        for (const SwSeries &s : list)
            out.append(s.name);
        return out;
    }
    static QStringList labels(const QVariantList &pills)
    {
        QStringList out;
        for (const QVariant &p : pills)
            out.append(p.toMap().value("label").toString());
        return out;
    }

    // Members are built in the order declared: scopedClock takes clock, so clock must stay above
    // it.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scopedClock{clock};
    ScopedLocalStore store;
    ui::Navigator navigator;
    // Harbour and Odd are in category 20 and North alone in 22; the expected rows and the index
    // checks below rely on this order.
    QList<SwSeries> series{show("7", "Harbour", "20"), show("8", "North", "22"), show("9", "Odd", "20")};
    QList<SwCategory> categories{{"20", "Crime"}, {"22", "Drama"}};
    bool listFails = false;
    bool categoriesFail = false;
    QStringList asked;
    SwSeriesInfo info;
    bool signedOut = false;
};

TEST_F(SeriesTest, VisibleSeriesAndPillRowTable)
{
    // The filter has three meanings: nullopt shows everything, an empty string shows the
    // favourites, and other text is a category id.
    struct Case {
        const char *name;
        QList<SwCategory> categories;
        QSet<QString> favourites;
        std::optional<QString> filter;
        QStringList visible;
        QStringList pills;
        QString empty;
    };
    const QList<SwCategory> one{{"20", "Crime"}};
    const QList<SwCategory> two{{"20", "Crime"}, {"22", "Drama"}};
    // The pill row appears once there is a favourite or more than one category. A single category
    // gets no pill of its own, and a favourite missing from the list still brings up the row,
    // though its grid is empty. Favourites {"9", "7"} come out as Harbour, Odd: list order
    // decides.
    const QList<Case> cases{
        {"one category, no favourites", one, {}, std::nullopt, {"Harbour", "North", "Odd"}, {}, "No series here yet"},
        {"one category, a favourite", one, {"8"}, std::nullopt, {"Harbour", "North", "Odd"}, {"All", "Favourites"}, {}},
        {"a favourite not in the list", one, {"99"}, QString(), {}, {"All", "Favourites"}, "No favourite series yet"},
        {"two categories", two, {}, std::nullopt, {"Harbour", "North", "Odd"}, {"All", "Favourites", "Crime", "Drama"}, {}},
        {"favourites filter", two, {"9", "7"}, QString(), {"Harbour", "Odd"}, {"All", "Favourites", "Crime", "Drama"}, {}},
        {"category filter", two, {}, QStringLiteral("20"), {"Harbour", "Odd"}, {"All", "Favourites", "Crime", "Drama"}, {}},
        {"empty category", two, {}, QStringLiteral("21"), {}, {"All", "Favourites", "Crime", "Drama"}, "No series here yet"},
        {"no favourites left", one, {}, QString(), {}, {}, "No favourite series yet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        categories = c.categories;
        favourites(c.favourites);
        SeriesScreenState screen;
        screen.load();
        // 200 ms is past both the 50 ms and the 100 ms reply, so the load has finished before the
        // filter is set.
        clock->advance(200ms);
        screen.setFilter(c.filter);
        EXPECT_EQ(names(screen.visible()), c.visible);
        EXPECT_EQ(screen.grid()->count(), c.visible.size());
        EXPECT_EQ(labels(screen.pills()), c.pills);
        EXPECT_EQ(screen.pillRowShown(), !c.pills.isEmpty());
        // An empty expected text means the case does not check emptyText(), not that the text must
        // be empty.
        if (!c.empty.isEmpty()) {
            EXPECT_EQ(screen.emptyText(), c.empty);
        }
    }
}

TEST_F(SeriesTest, OneFailedRequestFailsTheLoadAndTryAgainShowsTheSpinnerThenTheGrid)
{
    categoriesFail = true;
    SeriesScreenState screen;
    screen.load();
    EXPECT_FALSE(screen.loaded());
    EXPECT_FALSE(screen.error());
    // Covers the category failure at 50 ms and the list's success at 100 ms, so the checks below
    // show that a list which did arrive is still kept out of the grid.
    clock->advance(100ms);
    EXPECT_TRUE(screen.error());
    EXPECT_FALSE(screen.loaded());
    EXPECT_EQ(screen.grid()->count(), 0);

    categoriesFail = false;
    screen.load();
    EXPECT_FALSE(screen.error()); // the spinner: no error, no list yet
    EXPECT_FALSE(screen.loaded());
    clock->advance(100ms);
    EXPECT_TRUE(screen.loaded());
    EXPECT_EQ(screen.grid()->count(), 3);

    // A load that ends after the screen closed is dropped.
    auto closed = std::make_unique<SeriesScreenState>();
    closed->load();
    closed.reset();
    // The waiting requests resume here with their screen destroyed. There is no expectation to
    // read: the step passes by not crashing.
    clock->advance(100ms);
}

TEST_F(SeriesTest, FavouritesChangingRebuildTheGridAndAPosterOpensTheSeriesPage)
{
    // With one category the pill row depends on favourites alone, so toggling series 8 is what
    // makes it appear.
    categories = {{"20", "Crime"}};
    SeriesScreenState screen;
    screen.load();
    clock->advance(200ms);
    EXPECT_FALSE(screen.pillRowShown());
    blockingWait(Favourites::instance().toggle(QStringLiteral("series"), QStringLiteral("8")));
    EXPECT_TRUE(screen.pillRowShown());
    // Index 1 is North, id 8, the series just toggled.
    EXPECT_TRUE(screen.grid()->data(screen.grid()->index(1), SeriesGridModel::FavouriteRole).toBool());
    blockingWait(Favourites::instance().toggle(QStringLiteral("series"), QStringLiteral("8")));

    screen.openAt(1);
    ASSERT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.currentRoute()->screen(), QStringLiteral("SeriesPage"));
    // The series travels to the page as a map in the route's properties; turning it back must give
    // an equal series, so a field lost on the way fails here.
    const QVariantMap props = navigator.currentRoute()->properties().value("series").toMap();
    EXPECT_EQ(series_screen::seriesFromMap(props), series.at(1));
}

TEST_F(SeriesTest, EpisodeTitlesMinutesAndProgress)
{
    // Season and number are padded to at least two digits and longer numbers are kept whole: 1 and
    // 5 give S01E05, 12 and 104 give S12E104.
    const QList<std::tuple<int, int, QString>> titles{
        {1, 5, "Show - S01E05 Pilot"}, {12, 104, "Show - S12E104 Pilot"}, {0, 0, "Show - S00E00 Pilot"}};
    for (const auto &[season, number, text] : titles)
        EXPECT_EQ(SeriesPageState::episodeTitle("Show", episode(season, number, "Pilot")), text);

    // Less than a full minute gives no value instead of 0, while 3600 seconds give 60.
    EXPECT_FALSE(SeriesPageState::minutesOf(59));
    EXPECT_EQ(SeriesPageState::minutesOf(3600), 60);

    const SwEpisode e = episode(1, 1, "A");
    const QString url = SeriesPageState::services().episodeStreamUrl(e);
    EXPECT_FALSE(SeriesPageState::progressOf(e));
    // Progress is looked up by the episode's stream address, so the position is saved under that
    // same url: 600 of 1200 is 0.5.
    blockingWait(LocalStorage::setVodPosition(url, 600, 1200));
    EXPECT_DOUBLE_EQ(*SeriesPageState::progressOf(e), 0.5);
    // Writes the raw stored value, position then duration. 1500 / 1200 would be 1.25, and
    // progressOf caps it at 1.0.
    blockingWait(LocalStorage::setPrefValue(QStringLiteral("vod_pos_") + stored_address::toStored(url), QStringLiteral("1500|1200")));
    EXPECT_DOUBLE_EQ(*SeriesPageState::progressOf(e), 1.0);
}

TEST_F(SeriesTest, ThePageSelectsTheSmallestSeasonAndSwitchesSeasons)
{
    info.genre = "Crime";
    // Seasons are added as 2, 0, 1 so that neither the insertion order nor the first one added can
    // pass for the smallest. Season 0 counts as a real season.
    info.seasons[2] = {episode(2, 1, "Two one")};
    info.seasons[0] = {episode(0, 1, "Special"), episode(0, 2, "Special 2", 3600)};
    info.seasons[1] = {episode(1, 1, "One one")};
    SeriesPageState page;
    page.setSeries(series.at(0));
    page.load();
    EXPECT_FALSE(page.loaded());
    clock->advance(10ms);
    EXPECT_EQ(asked, QStringList{"7"});
    EXPECT_EQ(page.selectedSeason(), 0);
    EXPECT_EQ(page.genre(), QStringLiteral("Crime"));
    // Read through the Qt property system by name, so renaming the property breaks this check even
    // if the C++ getters still work.
    EXPECT_EQ(page.property("seasonNumbers").toList(), (QVariantList{0, 1, 2}));
    const QVariantList rows = page.property("episodes").toList();
    ASSERT_EQ(rows.size(), 2);
    // The first special has 0 seconds, so its minutes are an empty string and not "0 min".
    EXPECT_EQ(rows.at(0).toMap().value("minutes").toString(), QString());
    EXPECT_EQ(rows.at(1).toMap().value("minutes").toString(), QStringLiteral("60 min"));
    page.selectSeason(2);
    EXPECT_EQ(page.episodes().first().title, QStringLiteral("Two one"));
}

TEST_F(SeriesTest, AFailedLoadKeepsTheSeriesCoverAndPlot)
{
    signedOut = true;
    SeriesPageState page;
    page.setSeries(series.at(1));
    page.load();
    clock->advance(200ms);
    EXPECT_TRUE(page.error());
    EXPECT_FALSE(page.loaded());
    EXPECT_EQ(page.cover(), series.at(1).cover);
    EXPECT_EQ(page.plot(), series.at(1).plot);

    signedOut = false;
    // Only the cover is filled in, so the second load shows the choice made per field: the info's
    // cover replaces the series' own, while the plot falls back. No seasons are set either, and
    // that is not an error.
    info.cover = "https://img/info.png";
    page.load();
    clock->advance(200ms);
    EXPECT_FALSE(page.error());
    EXPECT_EQ(page.cover(), QStringLiteral("https://img/info.png"));
    EXPECT_EQ(page.plot(), series.at(1).plot); // the info's plot is empty
    EXPECT_FALSE(page.hasSeason());
}

TEST_F(SeriesTest, PlayingAnEpisodePushesThePlayerWithoutHistoryAndNeverOnAnEmptyAddress)
{
    info.seasons[1] = {episode(1, 5, "Pilot")};
    SeriesPageState page;
    page.setSeries(series.at(0));
    page.load();
    clock->advance(200ms);
    // Both values are set to the opposite of what is expected later, so the checks prove that
    // playAt itself clears live mode and the selected index.
    Controller::instance().setLiveMode(true);
    Controller::instance().setSelectedVodIndex(4);
    page.playAt(0);
    ASSERT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.currentRoute()->screen(), QStringLiteral("Player"));
    EXPECT_EQ(navigator.currentRoute()->properties().value("name").toString(), QStringLiteral("Harbour - S01E05 Pilot"));
    EXPECT_EQ(navigator.currentRoute()->properties().value("url").toString(),
              QStringLiteral("https://panel.example/series/u/p/15.mp4"));
    // A missing property would read as 0, so -1 also proves that resumeAt was passed.
    EXPECT_EQ(navigator.currentRoute()->properties().value("resumeAt").toInt(), -1);
    EXPECT_FALSE(Controller::instance().liveMode());
    EXPECT_EQ(Controller::instance().selectedVodIndex(), -1);
    EXPECT_TRUE(LocalStorage::getRecentlyWatched().isEmpty());

    signedOut = true;
    // The address is now empty, so nothing is pushed and the depth stays at the 1 left by the
    // first play.
    page.playAt(0);
    EXPECT_EQ(navigator.depth(), 1);
}

} // namespace
