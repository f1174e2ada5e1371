// The film browser without a window: the category keys of both modes, the visible list
// (source, category, search), the search delay, the road to the player (launch guard,
// resume and start over, the detail sheet's answers) and the pure text rules.

#include "films_support.h"

#include "screens/films/visible_films_model.h"

#include <QDeadlineTimer>
#include <QThreadPool>

using namespace lunor;
using namespace lunor::test;
using namespace std::chrono_literals;

namespace {

class FilmBrowserTest : public FilmsTest
{
};

TEST(FilmTexts, ClockWordsTitlesAndWatchedLines)
{
    const QList<std::pair<qint64, QString>> clocks{
        {0, "0:00"}, {65, "1:05"}, {3599, "59:59"}, {3600, "1:00:00"}, {5875, "1:37:55"}};
    for (const auto &[s, text] : clocks)
        EXPECT_EQ(vods::fmtClock(s), text) << s;

    EXPECT_EQ(vods::categoryTokens(QStringLiteral(" Action, action ; Comedy ")),
              (QStringList{"action", "action", "comedy"}));
    EXPECT_TRUE(vods::categoryTokens(QStringLiteral("   ")).isEmpty());
    EXPECT_EQ(vods::categoryNames(QStringLiteral("Action / Sci Fi|Drama")), (QStringList{"action", "sci fi", "drama"}));
    EXPECT_EQ(vods::titleCase(QStringLiteral("  sCI   fI ")), QStringLiteral("Sci Fi"));
    EXPECT_EQ(vods::titleCase(QString()), QString());
    EXPECT_EQ(vods::categoryLine(QStringLiteral("action|sci-fi")), QStringLiteral("Action \u00b7 Sci-fi"));

    const VodPosition point{6000, {}, 125};
    EXPECT_EQ(vods::resumeLabel(point.pos), QStringLiteral("Resume 2:05"));
    EXPECT_EQ(vods::watchedLine(point), QStringLiteral("2% watched \u00b7 1:37:55 left"));
    EXPECT_EQ(vods::watchedLine(VodPosition{200, {}, 1}), QStringLiteral("1% watched \u00b7 3:19 left")); // 0.5 % rounds up
    EXPECT_EQ(vods::watchedLine(VodPosition{0, {}, 30}), QString());
    EXPECT_FALSE(vods::progressOf(VodPosition{0, {}, 30}));
    EXPECT_DOUBLE_EQ(*vods::progressOf(VodPosition{100, {}, 250}), 1.0);
    EXPECT_DOUBLE_EQ(*vods::progressOf(VodPosition{1200, {}, 600}), 0.5);
}

TEST_F(FilmBrowserTest, ServerModeTakesTheServerNamesInServerOrderAndTheFirstOfAKey)
{
    serverCategories = {VodCategory("1", "Action"), VodCategory("2", " action "), VodCategory("3", "Drama")};
    publish({film("a", "A", "Action / Comedy"), film("b", "B", "Drama|Action")});
    open();
    auto &cache = vods::VodCategoryCache::instance();
    EXPECT_TRUE(cache.serverMode());
    EXPECT_EQ(cache.keys(), (QStringList{"action", "drama"}));
    EXPECT_EQ(cache.counts().value("action"), 2);
    EXPECT_EQ(cache.counts().value("drama"), 1);
    EXPECT_EQ(cache.labels().value("action"), QStringLiteral("Action"));
    EXPECT_EQ(cache.labels().value("drama"), QStringLiteral("Drama"));
}

TEST_F(FilmBrowserTest, TokenModeCountsAFilmOncePerWordAndSortsTheKeys)
{
    serverCategories = {VodCategory("9", "Westerns")}; // used by no film
    publish({film("a", "A", "Action, action ; Comedy"), film("b", "B", "Sci Fi"), film("c", "C", "")});
    open();
    auto &cache = vods::VodCategoryCache::instance();
    EXPECT_FALSE(cache.serverMode());
    EXPECT_EQ(cache.keys(), (QStringList{"action", "comedy", "fi", "sci"}));
    EXPECT_EQ(cache.counts().value("action"), 1);
}

TEST_F(FilmBrowserTest, ServerCategoriesArrivingLaterSwitchTheModeAndATokenKeyStillFilters)
{
    categoriesFail = true;
    publish({film("a", "Alpha", "Sci Fi"), film("b", "Beta", "Sci Fi / Drama"), film("c", "Gamma", "Fi")});
    VodsState &b = open();
    EXPECT_FALSE(vods::VodCategoryCache::instance().serverMode());
    b.setCategory(QStringLiteral("fi"));
    EXPECT_EQ(visibleNames(), (QStringList{"Alpha", "Beta", "Gamma"}));

    // A second browser (the player's panel) loads the server categories for both.
    categoriesFail = false;
    serverCategories = {VodCategory("1", "Sci Fi"), VodCategory("2", "Drama")};
    VodsState second;
    settle();
    EXPECT_TRUE(vods::VodCategoryCache::instance().serverMode());
    EXPECT_EQ(b.categories(), (QStringList{"sci fi", "drama"}));
    // "fi" is no server key: it keeps filtering by words.
    EXPECT_EQ(visibleNames(), (QStringList{"Alpha", "Beta", "Gamma"}));
    b.setCategory(QStringLiteral("sci fi"));
    EXPECT_EQ(visibleNames(), (QStringList{"Alpha", "Beta"}));
}

TEST_F(FilmBrowserTest, VisibleListTable)
{
    publish({film("1", "The Matrix", "Action|Sci-Fi", "112"), film("2", "Heat", "action", "7"),
             film("3", "Amelie", "Romance", "12"), film("2", "Heat (again)", "Drama", "8")});
    watched(QStringLiteral("ch9"), true);    // a channel
    watched(QStringLiteral("gone"), false);  // a film no longer listed
    watched(QStringLiteral("3"), false);
    watched(QStringLiteral("2"), false);     // newest; its id repeats: the last film wins
    VodsState &b = open();
    EXPECT_TRUE(b.hasHistory());

    struct Case {
        VodFilter filter;
        std::optional<QString> category;
        QString query;
        QStringList names;
    };
    const QList<Case> cases{
        {VodFilter::all, std::nullopt, {}, {"The Matrix", "Heat", "Amelie", "Heat (again)"}},
        {VodFilter::history, std::nullopt, {}, {"Heat (again)", "Amelie"}},
        {VodFilter::all, QStringLiteral("action"), {}, {"The Matrix", "Heat"}},
        {VodFilter::history, QStringLiteral("action"), {}, {}},
        {VodFilter::all, std::nullopt, QStringLiteral("  MATRIX "), {"The Matrix"}},
        {VodFilter::all, std::nullopt, QStringLiteral("12"), {"The Matrix", "Amelie"}},
        {VodFilter::all, QStringLiteral("sci-fi"), QStringLiteral("heat"), {}},
        {VodFilter::all, std::nullopt, QStringLiteral("zzz"), {}},
    };
    for (const Case &c : cases) {
        b.setFilter(c.filter);
        b.setCategory(c.category);
        b.searchTextChanged(c.query);
        clock->advance(250ms);
        EXPECT_EQ(visibleNames(), c.names) << int(c.filter) << c.category.value_or("-").toStdString() << " "
                                           << c.query.toStdString();
    }
}

TEST_F(FilmBrowserTest, VisibleListIsMemoisedOnTheListObjectAndTheInputs)
{
    publish({film("1", "One", "a"), film("2", "Two", "b")});
    VodsState &b = open();
    const int before = b.visibleComputations();
    const auto first = b.visibleVods();
    EXPECT_EQ(b.visibleVods(), first);
    EXPECT_EQ(b.visibleComputations(), before);

    // The same records in a new list object: recomputed.
    publish({film("1", "One", "a"), film("2", "Two", "b")});
    EXPECT_NE(b.visibleVods(), first);
    EXPECT_EQ(b.visibleComputations(), before + 1);
    EXPECT_EQ(b.visibleModel()->count(), 2);
    EXPECT_EQ(b.visibleModel()->data(b.visibleModel()->index(1), VisibleFilmsModel::TitleRole).toString(),
              QStringLiteral("Two"));
}

TEST_F(FilmBrowserTest, SearchAppliesOnce250msAfterTheLastChangeAndClearIsImmediate)
{
    publish({film("1", "Alpha"), film("2", "Beta")});
    VodsState &b = open();
    const int generation = b.listGeneration();
    b.searchTextChanged(QStringLiteral("a"));
    clock->advance(100ms);
    b.searchTextChanged(QStringLiteral("al"));
    clock->advance(100ms);
    b.searchTextChanged(QStringLiteral("alp"));
    clock->advance(249ms);
    EXPECT_EQ(b.query(), QString());
    clock->advance(1ms);
    EXPECT_EQ(b.query(), QStringLiteral("alp"));
    EXPECT_EQ(b.listGeneration(), generation + 1);
    EXPECT_EQ(visibleNames(), QStringList{"Alpha"});

    b.searchTextChanged(QStringLiteral("alpx"));
    b.clearSearch();
    EXPECT_EQ(b.query(), QString());
    clock->advance(1s);
    EXPECT_EQ(b.query(), QString());
    EXPECT_EQ(visibleNames(), (QStringList{"Alpha", "Beta"}));
}

TEST_F(FilmBrowserTest, APendingCategoryIsTakenOnceAtCreation)
{
    publish({film("1", "One", "sports")});
    Controller::instance().setPendingVodCategory(QStringLiteral("sports"));
    VodsState &b = open();
    EXPECT_EQ(b.category(), QStringLiteral("sports"));
    EXPECT_FALSE(Controller::instance().pendingVodCategory());
    VodsState second;
    EXPECT_FALSE(second.category());
}

TEST_F(FilmBrowserTest, ADoubleLaunchOpensOnePlayerAndStillSelects)
{
    publish({film("1", "One", {}, "4"), film("2", "Two")});
    VodsState &b = open();
    Controller::instance().setLiveMode(true);
    b.playVod(0, (*list)[0]);
    clock->advance(300ms);
    b.playVod(1, (*list)[1]);
    EXPECT_EQ(pushedScreens(), QStringList{"Player"});
    EXPECT_EQ(Controller::instance().selectedVodIndex(), 1);
    EXPECT_FALSE(Controller::instance().liveMode());
    EXPECT_EQ(top()->properties().value("url").toString(), (*list)[0].url());
    EXPECT_EQ(top()->properties().value("name").toString(), QStringLiteral("4. One"));
    EXPECT_EQ(top()->properties().value("resumeAt").toInt(), -1);
    settle();
    const auto history = LocalStorage::getRecentlyWatched();
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.first().value("id"), QStringLiteral("1"));
    EXPECT_EQ(history.first().value("isLive"), QStringLiteral("false"));

    clock->advance(300ms); // 600 ms after the first launch
    b.playVod(1, (*list)[1]);
    // One player at a time: the new one takes the older one's place.
    EXPECT_EQ(pushedScreens(), QStringList{"Player"});
    EXPECT_EQ(top()->properties().value("url").toString(), (*list)[1].url());
}

TEST_F(FilmBrowserTest, ResumePassesThePositionAndStartOverClearsItFirst)
{
    publish({film("1", "One")});
    const QString url = (*list)[0].url();
    blockingWait(LocalStorage::setVodPosition(url, 125, 6000));
    VodsState &b = open();
    Controller::instance().setSelectedVodIndex(0);
    b.resumeSelected();
    EXPECT_EQ(top()->properties().value("resumeAt").toInt(), 125);
    const ui::Route *resumed = top();

    clock->advance(1s);
    blockingWait(b.startOverVod((*list)[0]));
    EXPECT_FALSE(LocalStorage::getVodPosition(url));
    EXPECT_NE(top(), resumed);
    EXPECT_EQ(pushed(), 1);
    EXPECT_EQ(top()->properties().value("resumeAt").toInt(), -1);
}

// Every change of a stored resume point reaches both the rows (their progress is read
// again) and the detail pane (Resume and Start over, or Play).
TEST_F(FilmBrowserTest, RowsAndPaneFollowEveryChangeOfAResumePoint)
{
    publish({film("1", "One"), film("2", "Two")});
    const QString url = (*list)[1].url();
    VodsState &b = open();
    VisibleFilmsModel *rows = b.visibleModel();
    QList<int> progressRows;
    QObject::connect(rows, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                         if (roles.contains(VisibleFilmsModel::ProgressRole))
                             for (int r = from.row(); r <= to.row(); ++r)
                                 progressRows.append(r);
                     });
    const auto progress = [&] { return rows->data(rows->index(1), VisibleFilmsModel::ProgressRole).toDouble(); };
    EXPECT_FALSE(b.detailAt(1).value("hasResume").toBool());
    EXPECT_EQ(progress(), -1.0);

    blockingWait(LocalStorage::setVodPosition(url, 1500, 6000, false));
    EXPECT_TRUE(progressRows.contains(1));
    EXPECT_DOUBLE_EQ(progress(), 0.25);
    EXPECT_TRUE(b.detailAt(1).value("hasResume").toBool());

    progressRows.clear();
    blockingWait(LocalStorage::clearVodPosition(url));
    EXPECT_TRUE(progressRows.contains(1));
    EXPECT_EQ(progress(), -1.0);
    EXPECT_FALSE(b.detailAt(1).value("hasResume").toBool());
}

TEST_F(FilmBrowserTest, AFilmWithoutAnAddressOpensNothing)
{
    VodVector films{VodModel::fromJson(Json::object({{QStringLiteral("id"), QStringLiteral("x")},
                                                     {QStringLiteral("name"), QStringLiteral("X")}}))};
    publish(std::move(films));
    VodsState &b = open();
    b.playVod(0, (*list)[0]);
    EXPECT_EQ(pushed(), 0);
}

TEST_F(FilmBrowserTest, TheHostCanTakeOverTheLaunch)
{
    publish({film("1", "One")});
    VodsState &b = open();
    b.setHandOffLaunch(true);
    QStringList asked;
    QObject::connect(&b, &VodsState::launchRequested, [&](const QString &url, const QString &name, int at) {
        asked << url << name << QString::number(at);
    });
    b.launchVod((*list)[0], 30);
    EXPECT_EQ(asked, (QStringList{(*list)[0].url(), "One", "30"}));
    EXPECT_EQ(pushed(), 0);
}

TEST_F(FilmBrowserTest, TheDetailSheetActsAfterItClosesOnTheFilmItShows)
{
    publish({film("1", "One", "drama"), film("2", "Two", "drama")});
    blockingWait(LocalStorage::setVodPosition((*list)[1].url(), 300, 3000));
    VodsState &b = open();

    // Play: the sheet closes, then the film at its index plays.
    detach(b.showVodInfo(0, (*list)[0]), "sheet");
    ASSERT_EQ(pushedScreens(), QStringList{"VodDetailSheet"});
    EXPECT_EQ(top()->properties().value("filmId").toString(), QStringLiteral("1"));
    navigator.pop(QVariantMap{{"action", "play"}, {"filmId", "1"}});
    settle();
    EXPECT_EQ(pushedScreens(), QStringList{"Player"});
    EXPECT_EQ(Controller::instance().selectedVodIndex(), 0);

    // Resume on a related film the sheet switched to: its stored position.
    clock->advance(1s);
    detach(b.showVodInfo(0, (*list)[0]), "sheet");
    navigator.pop(QVariantMap{{"action", "resume"}, {"filmId", "2"}});
    settle();
    EXPECT_EQ(top()->properties().value("url").toString(), (*list)[1].url());
    EXPECT_EQ(top()->properties().value("resumeAt").toInt(), 300);

    // Dismissed: nothing; closed after the browser went: nothing.
    clock->advance(1s);
    const int depth = pushed();
    detach(b.showVodInfo(0, (*list)[0]), "sheet");
    navigator.pop();
    settle();
    EXPECT_EQ(pushed(), depth);
    detach(b.showVodInfo(0, (*list)[0]), "sheet");
    browser.reset();
    navigator.pop(QVariantMap{{"action", "play"}, {"filmId", "1"}});
    settle();
    EXPECT_EQ(pushed(), depth);
}

TEST_F(FilmBrowserTest, RelatedFilmsShareAWordWithoutTheFilmItselfAtMost12)
{
    VodVector films;
    films.push_back(film("self", "Self", "noir"));
    for (int i = 0; i < 20; ++i)
        films.push_back(film(QString::number(i), QStringLiteral("N%1").arg(i), i % 2 ? "Noir" : "crime / noir"));
    films.push_back(film("self", "Self copy", "noir"));
    publish(std::move(films));
    VodsState &b = open();
    const auto related = b.relatedVods((*list)[0], list);
    ASSERT_EQ(related.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(related[size_t(i)], i + 1);
    EXPECT_EQ(b.relatedVods((*list)[0], list), related);
    EXPECT_TRUE(b.relatedVods(film("z", "Z", ""), list).empty());
}

} // namespace

namespace {

VodVector manyFilms(int count, const QString &prefix)
{
    VodVector films;
    for (int i = 0; i < count; ++i)
        films.push_back(film(prefix + QString::number(i), prefix + QStringLiteral(" film %1").arg(i), QStringLiteral("Drama")));
    return films;
}

// Runs the event loop, letting workers finish, until `done` holds (at most 10 s).
template <class Done>
bool settleUntil(Done done)
{
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired()) {
        QThreadPool::globalInstance()->waitForDone(20);
        QCoreApplication::processEvents();
    }
    return done();
}

} // namespace

// A large list is indexed on a worker before the browser shows it: until then the
// browser keeps the list it showed. A list published meanwhile replaces the one being
// indexed, and a small list is shown at once.
TEST_F(FilmBrowserTest, LargeListIsShownOnceItsIndexIsBuiltOnAWorker)
{
    publish({film("1", "Small")});
    VodsState &b = open();
    ASSERT_EQ(b.visibleModel()->count(), 1);
    const int before = b.revision();
    auto &cache = vods::VodCategoryCache::instance();

    publish(manyFilms(3000, QStringLiteral("a")));
    const VodList first = list;
    EXPECT_EQ(b.visibleModel()->count(), 1);
    EXPECT_EQ(b.revision(), before);
    EXPECT_FALSE(cache.hasIndexFor(first));

    publish(manyFilms(2500, QStringLiteral("b")));
    ASSERT_TRUE(settleUntil([&] { return b.visibleModel()->count() == 2500; }));
    EXPECT_TRUE(cache.hasIndexFor(list));
    EXPECT_GT(b.revision(), before);
    EXPECT_EQ(b.visibleVods()->front().name(), "b film 0");
    // The index was not built again on this thread for the list shown.
    EXPECT_EQ(cache.indexFor(list).lowerNames.at(1), "b film 1");

    publish({film("2", "Again small"), film("3", "And another")});
    EXPECT_EQ(b.visibleModel()->count(), 2);
}
