// The search screen without a window: matching over the four filters, the ranking, the
// key caches, the start texts and opening a result.

#include "guide_test_support.h"

#include "screens/search/search_screen_state.h"

#include <QTest>
#include <QThreadPool>

using namespace lunor;
using namespace lunor::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kMin = 60'000;
constexpr qint64 kHour = 3'600'000;

VodModel film(const char *id, const char *name, const char *category, const char *description, const char *number = "")
{
    return VodModel::fromJson(Json::object({{"id", id},
                                            {"name", name},
                                            {"number", number},
                                            {"category", category},
                                            {"description", description},
                                            {"url", QString("https://panel.example/movie/u/p/") + id + ".mp4"},
                                            {"logo", ""}}));
}

class SearchScreenTest : public GuideStoreTest
{
protected:
    void SetUp() override
    {
        GuideStoreTest::SetUp();
        auto &s = SearchScreenState::services();
        s.startLoads = [this] { ++loads; };
        s.navigator = [this] { return &m_nav; };
        s.promptParentalPin = [this](QObject *, QString name) -> QCoro::Task<bool> {
            pinAsked.append(name);
            return pin.wait();
        };
        m_nav.pushNamedAndRemoveAll(QStringLiteral("/discover"));
        m_nav.pushNamed(QStringLiteral("/search"));

        const qint64 t = now();
        publish({
            makeChannel("1", "Sport Arena", "101",
                        {entryAt("Old Match", t - 3 * kHour, t - 2 * kHour), entryAt("Live Match", t - kMin, t + kHour),
                         entryAt("Match Tomorrow", t + 24 * kHour, t + 25 * kHour),
                         entryAt("Match Later", t + 2 * kHour, t + 3 * kHour),
                         entryAt("Match Undated", std::nullopt, std::nullopt),
                         entryAt("Match No Stop", t - 5 * kHour, std::nullopt)}),
            makeChannel("2", "Matchday TV", " 7 "),
            makeChannel("3", "News", "230"),
        });
        VodProvider::instance().updateListModel(makeVodList({
            film("f1", "The Match", "Drama", "Two players", "12"),
            film("f2", "Quiet", "", "A match of wits"),
            film("f3", "Other", "Comedy", "Nothing here"),
        }));
    }
    void TearDown() override
    {
        if (!pin.given())
            pin.give(false);
        SearchScreenState::resetServices();
        GuideStoreTest::TearDown();
    }

    static QStringList titles(const std::vector<SearchResult> &results)
    {
        QStringList out;
        for (const auto &r : results)
            out.append(r.title);
        return out;
    }

    int loads = 0;
    Later<bool> pin;
    QStringList pinAsked;
};

TEST_F(SearchScreenTest, FiltersMatchingAndRanking)
{
    SearchScreenState state;
    state.start();
    EXPECT_EQ(loads, 1);
    const struct {
        const char *query;
        const char *filter;
        QStringList expected;
    } cases[] = {
        {"match", "All",
         {"Live Match", "Match Undated", "Match No Stop", "Match Later", "Match Tomorrow", "7. Matchday TV", "12. The Match",
          "Quiet"}},
        {"MATCH", "Programs", {"Live Match", "Match Undated", "Match No Stop", "Match Later", "Match Tomorrow"}},
        {"match", "Channels", {"7. Matchday TV"}},
        {"match", "VOD", {"12. The Match", "Quiet"}},
        {"23", "All", {"230. News"}},
        {"10", "Channels", {"101. Sport Arena"}},
        {"arena", "Programs", {}},
        {"", "All", {}},
        {"zzz", "All", {}},
    };
    for (const auto &c : cases) {
        state.setFilter(QString::fromLatin1(c.filter));
        state.setQuery(QString::fromLatin1(c.query));
        EXPECT_EQ(titles(state.results()), c.expected) << c.query << " / " << c.filter;
    }

    // A single space is a query: everything with a blank in a key.
    state.setFilter(QStringLiteral("Channels"));
    state.setQuery(QStringLiteral(" "));
    EXPECT_EQ(titles(state.results()), (QStringList{"101. Sport Arena", "7. Matchday TV"}));

    state.setFilter(QStringLiteral("All"));
    state.setQuery(QStringLiteral("a"));
    const auto &all = state.results();
    const auto find = [&](const char *title) {
        return *std::find_if(all.begin(), all.end(), [&](const SearchResult &r) { return r.title == QLatin1String(title); });
    };
    const SearchResult arena = find("101. Sport Arena");
    EXPECT_EQ(arena.type, "channel");
    EXPECT_TRUE(arena.isLive);
    EXPECT_EQ(arena.subtitle, "Live Match") << "the title on air";
    const SearchResult matchday = find("7. Matchday TV");
    EXPECT_FALSE(matchday.isLive);
    EXPECT_EQ(matchday.subtitle, "") << "nothing on air: the (empty) comment";
    const SearchResult live = find("Live Match");
    EXPECT_EQ(live.subtitle, "101. Sport Arena");
    EXPECT_EQ(live.url, "https://panel.example/live/u/p/1.ts");
    EXPECT_EQ(find("Quiet").subtitle, "A match of wits") << "no category: the description";
    EXPECT_EQ(find("12. The Match").subtitle, "Drama");
}

TEST_F(SearchScreenTest, KeyCachesSurviveTypingAndFollowNewLists)
{
    SearchScreenState state;
    state.start();
    state.setQuery(QStringLiteral("m"));
    const int titleBuilds = state.titleRebuilds();
    EXPECT_EQ(titleBuilds, 3) << "each channel's titles, once";
    for (const char *q : {"ma", "mat", "matc"})
        state.setQuery(QString::fromLatin1(q));
    EXPECT_EQ(state.channelKeyBuilds(), 1);
    EXPECT_EQ(state.vodKeyBuilds(), 1);
    EXPECT_EQ(state.titleRebuilds(), titleBuilds) << "typing lowers nothing again";

    // A new film list rebuilds the film keys only.
    VodProvider::instance().updateListModel(makeVodList({film("f9", "Matchless", "", "")}));
    EXPECT_EQ(state.channelKeyBuilds(), 1);
    EXPECT_EQ(state.vodKeyBuilds(), 2);
    EXPECT_TRUE(titles(state.results()).contains("Matchless"));

    // Another screen fills a channel's guide: its titles become searchable without
    // rebuilding the channel keys.
    const ListModelPtr news = (*ListProvider::instance().list())[2];
    news->setEpg(std::vector<EPG>{entryAt("Evening Match", now() + kHour, now() + 2 * kHour)});
    state.setQuery(QStringLiteral("evening"));
    EXPECT_EQ(titles(state.results()), QStringList{"Evening Match"});
    EXPECT_EQ(state.channelKeyBuilds(), 1);
    EXPECT_EQ(state.titleRebuilds(), titleBuilds + 1);

    // An empty query touches nothing.
    state.setQuery(QString());
    EXPECT_TRUE(state.results().empty());
}

TEST_F(SearchScreenTest, ResultLimitKeepsTheHeadOfTheOrder)
{
    // The limit keeps the first results of the full order, whatever the walk met first:
    // the guide lists "Match Tomorrow" before "Match Later".
    SearchScreenState state;
    state.start();
    state.setQuery(QStringLiteral("match"));
    for (const char *filter : {"All", "Programs", "VOD"}) {
        state.setFilter(QString::fromLatin1(filter));
        state.setResultLimit(1000);
        state.refresh();
        const QStringList full = titles(state.results());
        for (int limit = 0; limit <= int(full.size()); ++limit) {
            state.setResultLimit(limit);
            state.refresh();
            EXPECT_EQ(titles(state.results()), full.mid(0, limit)) << filter << " limit " << limit;
        }
    }
}

TEST_F(SearchScreenTest, LargeCatalogueIsIndexedOnAWorker)
{
    SearchScreenState state;
    state.setInPlaceIndexLimit(0); // every catalogue counts as large
    state.start();
    EXPECT_TRUE(state.indexing()) << "the lists already published are indexed at once";
    state.setQuery(QStringLiteral("match"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.indexing(); }));
    EXPECT_EQ(titles(state.results()), (QStringList{"Live Match", "Match Undated", "Match No Stop", "Match Later",
                                                    "Match Tomorrow", "7. Matchday TV", "12. The Match", "Quiet"}));
    EXPECT_EQ(state.channelKeyBuilds(), 1);
    EXPECT_EQ(state.vodKeyBuilds(), 1);

    // Two film lists in a row: the first build is dropped, the last one installed; the
    // results stay as they were until then.
    VodProvider::instance().updateListModel(makeVodList({film("f8", "Match Point", "", "")}));
    VodProvider::instance().updateListModel(makeVodList({film("f9", "Matchless", "", "")}));
    EXPECT_TRUE(state.indexing());
    EXPECT_TRUE(titles(state.results()).contains("Quiet"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.indexing(); }));
    EXPECT_EQ(state.vodKeyBuilds(), 2);
    EXPECT_EQ(state.channelKeyBuilds(), 1) << "the channel keys were kept";
    const QStringList now = titles(state.results());
    EXPECT_TRUE(now.contains("Matchless"));
    EXPECT_FALSE(now.contains("Match Point"));
    EXPECT_FALSE(now.contains("Quiet"));

    // A screen closed while its build runs installs nothing.
    {
        SearchScreenState closing;
        closing.setInPlaceIndexLimit(0);
        closing.start();
        EXPECT_TRUE(closing.indexing());
    }
    QThreadPool::globalInstance()->waitForDone(10000);
    QCoreApplication::processEvents(); // the build comes back to a screen that is gone
}

TEST_F(SearchScreenTest, DebouncedTypingRunsOneSearch)
{
    SearchScreenState state;
    state.start();
    const int before = state.searchRuns();
    state.textEdited(QStringLiteral("m"));
    m_clock->advance(100ms);
    state.textEdited(QStringLiteral("ma"));
    m_clock->advance(100ms);
    state.textEdited(QStringLiteral("mat"));
    m_clock->advance(249ms);
    EXPECT_EQ(state.query(), "");
    m_clock->advance(1ms);
    EXPECT_EQ(state.query(), "mat");
    EXPECT_EQ(state.searchRuns(), before + 1);

    state.textEdited(QStringLiteral("matc"));
    state.clearQuery();
    m_clock->advance(1s);
    EXPECT_EQ(state.query(), "") << "clear cancels the pending debounce";
    EXPECT_EQ(state.resultCount(), 0);
}

TEST_F(SearchScreenTest, StartTextTable)
{
    ScopedTimeZone berlin("Europe/Berlin");
    m_clock->setWallTime(utcAt(2026, 3, 4, 10, 0)); // Wednesday 11:00 local
    const auto at = [](int d, int h, int mi) { return QDateTime(QDate(2026, 3, d), QTime(h, mi), Qt::LocalTime).toMSecsSinceEpoch(); };
    const struct {
        std::optional<qint64> start;
        const char *text;
    } cases[] = {
        {std::nullopt, ""},
        {at(4, 21, 30), "Today 9:30 PM"},
        {at(5, 0, 5), "Tomorrow 12:05 AM"},
        {at(7, 21, 30), "Sat 9:30 PM"},
        {at(11, 9, 0), "Mar 11 9:00 AM"},
        {at(12, 21, 30), "Mar 12 9:30 PM"},
        {at(3, 21, 30), "Tue 9:30 PM"},
        {at(30, 8, 0), "Mar 30 8:00 AM"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchScreenState::formatStartTime(c.start), QString::fromLatin1(c.text)) << c.text;

    // The day the clocks go forward has 23 hours: the next day is still "Tomorrow".
    m_clock->setWallTime(utcAt(2026, 3, 29, 8, 0));
    EXPECT_EQ(SearchScreenState::formatStartTime(QDateTime(QDate(2026, 3, 30), QTime(20, 0), Qt::LocalTime).toMSecsSinceEpoch()),
              "Tomorrow 8:00 PM");
    EXPECT_EQ(SearchScreenState::formatStartTime(QDateTime(QDate(2026, 3, 29), QTime(23, 30), Qt::LocalTime).toMSecsSinceEpoch()),
              "Today 11:30 PM");
}

TEST_F(SearchScreenTest, OpeningAResult)
{
    lock("1");
    SearchScreenState state;
    state.start();
    state.setQuery(QStringLiteral("live match"));
    ASSERT_EQ(state.resultCount(), 1);
    state.open(0);
    settle();
    EXPECT_EQ(pinAsked, QStringList{"101. Sport Arena"}) << "a programme asks with its channel's title";
    pin.give(false);
    settle();
    EXPECT_EQ(screens(), (QStringList{"DiscoverScreen", "SearchScreen"})) << "Cancel keeps the screen";
    EXPECT_TRUE(LocalStorage::getRecentlyWatched().isEmpty());

    pin = Later<bool>();
    pin.give(true);
    Controller::instance().setLiveMode(false);
    blockingWait(state.openResult(state.results()[0]));
    ASSERT_EQ(screens(), (QStringList{"DiscoverScreen", "Player"})) << "the search screen is replaced";
    EXPECT_EQ(top()->properties().value("name").toString(), "Live Match");
    EXPECT_EQ(top()->properties().value("url").toString(), "https://panel.example/live/u/p/1.ts");
    EXPECT_TRUE(Controller::instance().liveMode());
    settle();
    EXPECT_EQ(LocalStorage::getTopChannelIds(), QStringList{"1"});
    const auto history = LocalStorage::getRecentlyWatched();
    EXPECT_EQ(history.value(0).value("name"), "Live Match") << "the history keeps the result title";
    EXPECT_EQ(history.value(0).value("id"), "1");

    // A film: film mode, no open counted, no PIN.
    m_nav.pushNamed(QStringLiteral("/search"));
    SearchScreenState films;
    films.start();
    films.setFilter(QStringLiteral("VOD"));
    films.setQuery(QStringLiteral("quiet"));
    blockingWait(films.openResult(films.results()[0]));
    EXPECT_FALSE(Controller::instance().liveMode());
    EXPECT_EQ(screens(), (QStringList{"DiscoverScreen", "Player"})) << "one player: the one below is closed";
    EXPECT_EQ(LocalStorage::getTopChannelIds(), QStringList{"1"});

    SearchResult empty;
    empty.type = QStringLiteral("channel");
    blockingWait(films.openResult(empty));
    EXPECT_EQ(screens(), (QStringList{"DiscoverScreen", "Player"}));
}

} // namespace
