// The search screen without a window: matching over the four filters, the ranking, the
// key caches, the start texts and opening a result.

#include "guide_test_support.h"

#include "screens/search/search_screen_state.h"
#include "utils/display_title.h"

#include <QTest>
#include <QThreadPool>

#include <random>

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

// The search as the screen's rules state it, without keys (below).
std::vector<SearchResult> scan(const ChannelList &channels, const VodList &films, const QString &query,
                               const QString &filter, qint64 now);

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

TEST_F(SearchScreenTest, ChannelsAreWalkedForReplacedGuidesOnlyAfterAReplacement)
{
    SearchScreenState state;
    state.start();
    for (const char *q : {"m", "ma", "match"})
        state.setQuery(QString::fromLatin1(q));
    EXPECT_EQ(state.guideWalks(), 0) << "no guide list replaced since the keys were built";

    // A guide list replaced outside this catalogue: one walk, which finds nothing.
    makeChannel("9", "Elsewhere")->setEpg(std::vector<EPG>{entryAt("Elsewhere Show", now(), now() + kHour)});
    state.setQuery(QStringLiteral("elsewhere"));
    EXPECT_EQ(state.resultCount(), 0);
    state.setQuery(QStringLiteral("sport"));
    EXPECT_EQ(state.guideWalks(), 1);

    // One of its channels' guide list replaced: the next query walks and finds it; typing
    // on does not walk again.
    const ListModelPtr news = (*ListProvider::instance().list())[2];
    news->setEpg(std::vector<EPG>{entryAt("Evening Match", now() + kHour, now() + 2 * kHour)});
    state.setQuery(QStringLiteral("evening"));
    EXPECT_EQ(titles(state.results()), QStringList{"Evening Match"});
    state.setQuery(QStringLiteral("evening m"));
    EXPECT_EQ(titles(state.results()), QStringList{"Evening Match"});
    EXPECT_EQ(state.guideWalks(), 2);

    // Replaced again, and once more back to the list the keys hold.
    const EpgList indexed = (*ListProvider::instance().list())[0]->epg();
    news->setEpg(std::vector<EPG>{entryAt("Night Match", now() + kHour, now() + 2 * kHour)});
    state.setQuery(QStringLiteral("match"));
    EXPECT_TRUE(titles(state.results()).contains("Night Match"));
    EXPECT_FALSE(titles(state.results()).contains("Evening Match"));
    const ListModelPtr arena = (*ListProvider::instance().list())[0];
    arena->setEpg(std::vector<EPG>{});
    state.setQuery(QStringLiteral("live match"));
    EXPECT_EQ(state.resultCount(), 0) << "the replaced list is searched, not the indexed one";
    arena->setEpg(indexed);
    state.setQuery(QStringLiteral("live match"));
    EXPECT_EQ(titles(state.results()), QStringList{"Live Match"});
    EXPECT_EQ(state.guideWalks(), 5);

    // New channel keys take the guide lists as they are: no walk until the next replacement.
    const int keyBuilds = state.channelKeyBuilds();
    ListProvider::instance().updateListModel(makeChannelList(ChannelVector(*ListProvider::instance().list())));
    state.setQuery(QStringLiteral("night"));
    EXPECT_EQ(titles(state.results()), QStringList{"Night Match"});
    EXPECT_EQ(state.channelKeyBuilds(), keyBuilds + 1);
    EXPECT_EQ(state.guideWalks(), 0);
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

TEST_F(SearchScreenTest, GuideListsTakenInSlicesWhileTheyAreReplaced)
{
    // One channel's guide list per turn of the event loop. Between turns a list already
    // taken and one not taken yet are replaced, and the lists are read again.
    SearchScreenState state;
    state.setInPlaceIndexLimit(0);
    state.setGuideSlice(1);
    state.start();
    ASSERT_TRUE(state.indexing());
    const ChannelList list = ListProvider::instance().list();
    (*list)[0]->setEpg(std::vector<EPG>{entryAt("Arena Replaced", now() + kHour, now() + 2 * kHour)});
    (*list)[2]->setEpg(std::vector<EPG>{entryAt("News Replaced", now() + 2 * kHour, now() + 3 * kHour)});
    state.setQuery(QStringLiteral("replaced"));
    state.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.indexing(); }));
    EXPECT_EQ(state.channelKeyBuilds(), 1) << "reading the lists again while they are taken starts no second build";
    EXPECT_EQ(titles(state.results()), (QStringList{"Arena Replaced", "News Replaced"}));
    for (const char *q : {"match", "a", "live match"}) {
        state.setQuery(QString::fromLatin1(q));
        EXPECT_TRUE(state.results() == scan(list, VodProvider::instance().list(), QString::fromLatin1(q), "All", now())) << q;
    }

    // A screen closed between two slices builds nothing.
    {
        SearchScreenState closing;
        closing.setInPlaceIndexLimit(0);
        closing.setGuideSlice(1);
        closing.start();
        EXPECT_TRUE(closing.indexing());
    }
    QTest::qWait(20);
    QThreadPool::globalInstance()->waitForDone(10000);
    QCoreApplication::processEvents();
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

// The search as the screen's rules state it, entry by entry and without keys: what the
// indexed search must give, row for row and in the same order.
std::vector<SearchResult> scan(const ChannelList &channels, const VodList &films, const QString &query,
                               const QString &filter, qint64 now)
{
    if (query.isEmpty())
        return {};
    const QString q = query.toLower();
    const bool all = filter == "All";
    struct Ranked
    {
        int rank;
        qint64 start;
        SearchResult result;
    };
    std::vector<Ranked> found;
    if (channels && (all || filter == "Channels" || filter == "Programs")) {
        for (const ListModelPtr &c : *channels) {
            const QString title = display_title::displayTitle(c->number(), c->name());
            if ((all || filter == "Channels")
                && (c->name().toLower().contains(q) || c->number().contains(q) || c->comment().toLower().contains(q))) {
                std::optional<QString> onAir;
                for (const EPG &e : *c->epg()) {
                    if (e.startMs() && e.stopMs() && *e.startMs() <= now && now <= *e.stopMs()) {
                        onAir = e.title();
                        break;
                    }
                }
                found.push_back({2, 0, {c->id(), title, onAir.value_or(c->comment()), c->image(), c->url(), "channel",
                                        onAir.has_value(), std::nullopt}});
            }
            if (!all && filter != "Programs")
                continue;
            for (const EPG &e : *c->epg()) {
                if (!e.title().toLower().contains(q))
                    continue;
                const auto start = e.startMs();
                const auto stop = e.stopMs();
                if (start && stop && *stop < now)
                    continue;
                const bool live = start && stop && *start <= now && now <= *stop;
                found.push_back({live ? 0 : 1, live ? 0 : start.value_or(0),
                                 {c->id(), e.title(), title, c->image(), c->url(), "program", live, start}});
            }
        }
    }
    if (films && (all || filter == "VOD")) {
        for (const VodModel &f : *films) {
            if (f.name().toLower().contains(q) || f.category().toLower().contains(q) || f.description().toLower().contains(q))
                found.push_back({2, 0, {f.id(), display_title::displayTitle(f.number(), f.name()),
                                        f.category().isEmpty() ? f.description() : f.category(), f.logo(), f.url(), "vod",
                                        false, std::nullopt}});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Ranked &a, const Ranked &b) {
        return a.rank != b.rank ? a.rank < b.rank : a.start < b.start;
    });
    std::vector<SearchResult> out;
    for (Ranked &r : found)
        out.push_back(std::move(r.result));
    return out;
}

// Random catalogues whose guides share titles (one text per title, as a guide's reader
// gives them, plus copies and case variants), with programmes over, on air and to
// come around "now", equal starts on many channels, missing and odd times.
class RandomCatalogue
{
public:
    RandomCatalogue(quint32 seed, qint64 now)
        : m_random(seed)
        , m_now(now)
    {
    }

    std::vector<EPG> guide(int maxEntries)
    {
        std::vector<EPG> entries;
        const int count = pick(0, maxEntries);
        for (int i = 0; i < count; ++i) {
            QString title = m_titles[std::size_t(pick(0, int(m_titles.size()) - 1))];
            if (pick(0, 9) == 0)
                title = QString(title.constData(), title.size()); // same text, other storage
            else if (pick(0, 19) == 0)
                title = title.toUpper();
            std::optional<qint64> start = m_now + qint64(pick(-8, 8)) * 30 * kMin;
            std::optional<qint64> stop = *start + qint64(pick(-1, 4)) * 30 * kMin; // -1: a stop before its start
            switch (pick(0, 11)) {
            case 0: start.reset(); break;
            case 1: stop.reset(); break;
            case 2: start.reset(); stop.reset(); break;
            case 3: start = m_now; break; // starts right now
            case 4: stop = m_now; break; // ends right now
            default: break;
            }
            entries.push_back(entryAt(title, start, stop));
        }
        return entries;
    }

    std::vector<ListModelPtr> channels(int count)
    {
        std::vector<ListModelPtr> out;
        for (int i = 0; i < count; ++i) {
            const QString number = pick(0, 4) == 0 ? QString() : QStringLiteral(" %1 ").arg(pick(1, 400));
            out.push_back(makeChannel(QString::number(i), words(2), number, guide(14)));
        }
        return out;
    }

    VodList films(int count)
    {
        VodVector out;
        for (int i = 0; i < count; ++i) {
            out.push_back(VodModel::fromJson(Json::object({{"id", QString::number(i)},
                                                           {"name", words(2)},
                                                           {"number", pick(0, 1) ? QString::number(i) : QString()},
                                                           {"category", pick(0, 2) ? words(1) : QString()},
                                                           {"description", words(5)},
                                                           {"url", QStringLiteral("https://panel.example/movie/%1").arg(i)}})));
        }
        return makeVodList(std::move(out));
    }

    // A piece of a title or a name, in some case; now and then a blank or no match.
    QString query()
    {
        switch (pick(0, 9)) {
        case 0: return QStringLiteral(" ");
        case 1: return QStringLiteral("qzx");
        default: break;
        }
        const QString source = pick(0, 2) ? m_titles[std::size_t(pick(0, int(m_titles.size()) - 1))] : words(1);
        if (source.isEmpty())
            return QStringLiteral("e");
        const int from = pick(0, int(source.size()) - 1);
        const QString piece = source.mid(from, pick(1, 4));
        return pick(0, 3) == 0 ? piece.toUpper() : piece;
    }

    void addTitle(const QString &title) { m_titles.push_back(title); }
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_random); }

private:
    QString words(int count)
    {
        static const char *const pool[] = {"Sport", "News", "Arena", "Kids", "Drama", "Ocean", "Éclair", "Night", "24"};
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QString::fromUtf8(pool[pick(0, 8)]);
        return out.join(' ');
    }

    std::mt19937 m_random;
    qint64 m_now;
    std::vector<QString> m_titles{"Evening News", "NEWS at Ten", "Match of the Day", "Kids Club", "Éclair Special",
                                  "Late Show", "  Spaced  Out ", "", "Night Match", "Ocean Life"};
};

// The groups whose keys contain the query, found the plain way.
std::vector<quint32> plainFind(const std::vector<QString> &keys, std::size_t per, const QString &q)
{
    std::vector<quint32> out;
    for (std::size_t g = 0; g * per < keys.size(); ++g) {
        for (std::size_t k = g * per; k < g * per + per; ++k) {
            if (keys[k].contains(q)) {
                out.push_back(quint32(g));
                break;
            }
        }
    }
    return out;
}

std::vector<quint32> keyFind(const std::vector<QString> &keys, std::size_t per, const QString &q)
{
    KeyText text;
    for (const QString &k : keys)
        text.append(k);
    std::vector<quint32> out;
    text.find(KeyQuery(q), per, out);
    return out;
}

TEST(SearchText, KeysContainAsQStringDoes)
{
    // Small alphabets make near misses and matches at every place, across the blocks of
    // sixteen bytes the search takes at once and in the tail after them, and across the
    // ends of neighbouring keys (which must never match). Units of one, two and three
    // bytes, a surrogate pair and lone surrogates.
    std::mt19937 random(7);
    const QString alphabet = QStringLiteral("ab\u00e9 \u4e2d") + QString::fromUtf8("\xF0\x9F\x8E\xAC") + QChar(0xD83C)
                             + QChar(0xDFAC);
    const auto make = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += alphabet[int(random() % alphabet.size())];
        return s;
    };
    int found = 0;
    int across = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::size_t per = 1 + random() % 3;
        std::vector<QString> keys((random() % 7) * per);
        for (QString &k : keys)
            k = make(int(random() % 40));
        const QString q = make(1 + int(random() % 5));
        const auto expected = plainFind(keys, per, q);
        EXPECT_EQ(keyFind(keys, per, q), expected) << q.toStdString() << " in groups of " << per;
        found += int(expected.size());
        QString joined;
        for (const QString &k : keys)
            joined += k;
        across += int(joined.contains(q) && expected.empty());
    }
    EXPECT_GT(found, 2000);
    EXPECT_GT(across, 20) << "matches across neighbouring keys were tried";

    const struct {
        std::vector<QString> keys;
        std::size_t per;
        const char *q;
        std::vector<quint32> groups;
    } cases[] = {
        {{"0123456789abcdefXYZ"}, 1, "XYZ", {0}},          // at the very end
        {{"01234567X9"}, 1, "7X9", {0}},
        {{"ab"}, 1, "abc", {}},
        {{"ab", "c"}, 1, "abc", {}},                        // across two keys
        {{"xa", "bx", "ab"}, 1, "ab", {2}},
        {{"", "", "e", ""}, 2, "e", {1}},                   // empty keys
        {{"one", "two", "six", "ten"}, 2, "t", {0, 1}},
        {{"one", "two", "six", "ten"}, 2, "ot", {}},
        {{"", ""}, 1, " ", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keyFind(c.keys, c.per, QString::fromLatin1(c.q)), c.groups) << c.q;
}

TEST_F(SearchScreenTest, NeighbouringKeysNeverMatchAcross)
{
    // Keys that end and begin with a query's halves: each record's keys lie back to back
    // (a channel's name, number and comment, a film's name, category and description, the
    // titles one after another), and no hit may come from the seam.
    const qint64 t = now();
    const auto channel = [](const char *id, const char *name, const char *number, const char *comment,
                            std::vector<EPG> guide) {
        ChannelFields f;
        f.id = QString::fromLatin1(id);
        f.name = QString::fromLatin1(name);
        f.number = QString::fromLatin1(number);
        f.comment = QString::fromLatin1(comment);
        f.url = "https://panel.example/live/u/p/" + f.id + ".ts";
        f.epg = std::make_shared<const std::vector<EPG>>(std::move(guide));
        return std::make_shared<ListModel>(std::move(f));
    };
    publish({channel("1", "Ab", "12", "Cd", {entryAt("Xy", t + kHour, t + 2 * kHour), entryAt("Zw", t + kHour, t + 2 * kHour)}),
             channel("2", "Ef", "", "gh", {})});
    VodProvider::instance().updateListModel(makeVodList({film("f1", "Ij", "Kl", "Mn"), film("f2", "Op", "", "Qr")}));
    SearchScreenState state;
    state.start();
    const QString filters[] = {"All", "Channels", "VOD", "Programs"};
    for (const char *q : {"b1", "2c", "de", "fg", "jk", "lm", "np", "pq", "yz"}) {
        for (const QString &filter : filters) {
            state.setFilter(filter);
            state.setQuery(QString::fromLatin1(q));
            EXPECT_EQ(state.resultCount(), 0) << q << " / " << filter.toStdString();
        }
    }
    // The same keys match inside themselves.
    for (const char *q : {"ab", "12", "cd", "gh", "ij", "kl", "mn", "qr", "xy", "zw"}) {
        state.setFilter(QStringLiteral("All"));
        state.setQuery(QString::fromLatin1(q));
        EXPECT_EQ(state.resultCount(), 1) << q;
        EXPECT_TRUE(state.results() == scan(ListProvider::instance().list(), VodProvider::instance().list(),
                                            QString::fromLatin1(q), QStringLiteral("All"), now()))
            << q;
    }
}

TEST_F(SearchScreenTest, IndexedSearchGivesWhatTheScanGives)
{
    const QString filters[] = {"All", "Channels", "VOD", "Programs"};
    int compared = 0;
    int replacedRounds = 0;
    for (quint32 seed = 1; seed <= 12; ++seed) {
        const qint64 start = now();
        RandomCatalogue make(seed, start);
        publish(make.channels(make.pick(0, 40)));
        VodProvider::instance().updateListModel(make.films(make.pick(0, 15)));

        // One screen searches replaced guides beside its keys, the other builds its
        // channel keys again as soon as a guide list is replaced.
        SearchScreenState beside;
        SearchScreenState rebuilt;
        rebuilt.setReplacedEntryLimit(0);
        beside.start();
        rebuilt.start();
        const auto compare = [&](const char *when) {
            for (int round = 0; round < 6; ++round) {
                const QString query = make.query();
                const QString &filter = filters[make.pick(0, 3)];
                const auto expected = scan(ListProvider::instance().list(), VodProvider::instance().list(), query, filter, now());
                for (SearchScreenState *state : {&beside, &rebuilt}) {
                    state->setFilter(filter);
                    state->setQuery(query);
                    const auto got = state->results();
                    EXPECT_EQ(titles(got), titles(expected)) << when << " seed " << seed << " query \"" << query.toStdString() << "\" / " << filter.toStdString();
                    EXPECT_TRUE(got == expected) << when << " seed " << seed << " query \"" << query.toStdString() << "\" / " << filter.toStdString();
                    EXPECT_EQ(state->resultCount(), int(expected.size()));
                    ++compared;
                }
            }
        };
        compare("fresh keys");
        // Time moves on (and back): on air, over and to come change without new keys.
        for (int minutes : {29, 31, 95, -200, 240}) {
            m_clock->setWallTime(QDateTime::fromMSecsSinceEpoch(now() + minutes * kMin, QTimeZone::utc()));
            compare("clock moved");
        }
        const int keyBuilds = beside.channelKeyBuilds();

        // Other screens fill some guides in; a new title comes with them. The list is
        // republished as the same object, as a background refresh does.
        const ChannelList list = ListProvider::instance().list();
        if (!list->empty()) {
            make.addTitle(QStringLiteral("Brand New Match"));
            for (int i = 0; i < 3; ++i)
                (*list)[std::size_t(make.pick(0, int(list->size()) - 1))]->setEpg(make.guide(10));
            ListProvider::instance().updateListModel(list);
            compare("guides replaced");
            m_clock->setWallTime(QDateTime::fromMSecsSinceEpoch(now() + 45 * kMin, QTimeZone::utc()));
            compare("guides replaced, clock moved");
            EXPECT_EQ(beside.channelKeyBuilds(), keyBuilds) << "a few replaced guides are searched beside the keys";
            ++replacedRounds;
        }
        m_clock->setWallTime(QDateTime::fromMSecsSinceEpoch(start, QTimeZone::utc()));
    }
    EXPECT_GT(replacedRounds, 6);
    EXPECT_GT(compared, 500);
}

} // namespace
