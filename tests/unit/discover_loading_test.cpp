// Discover's loading: the start sequence, the missing guides, the four server rails,
// the forced refresh, and nothing published by work that ends too late.

#include "discover_test_support.h"

#include "utils/orientation.h"
#include "screens/discover/discover_state.h"
#include "services/api_service.h"
#include "services/catalog_repository.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace lunor;
using namespace lunor::test;
using namespace std::chrono_literals;

namespace {

// A function-local static, because the message handler in SetUp is a captureless lambda turned
// into a plain function pointer and cannot reach the fixture. The lines outlive a single test, so
// SetUp clears them.
QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

// Fake catalogue: every call is recorded; each answer comes after `delay` of virtual
// time unless told to fail.
class DiscoverLoading : public DiscoverStoreTest
{
protected:
    // Every service installed here captures `this` and sleeps on the virtual clock, so a pending
    // answer only arrives when a test advances that clock. Tests change the public fields below to
    // steer the answers.
    void SetUp() override
    {
        DiscoverStoreTest::SetUp();
        logLines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("lunor.*.debug=true"));
        // Lines are only collected, not passed on to the previous handler, which is kept so that
        // TearDown can put it back.
        m_previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            logLines().append(text);
        });
        channels = makeChannelList({channel("1", "One"), channel("2", "Two"), channel("3", "Three")});
        films = makeVodList({film("a", "A"), film("b", "B"), film("c", "C")});
        auto &s = DiscoverScreenState::services();
        // One frame is 16 ms of virtual time, so work that waits for the end of the frame stays
        // idle until a test advances that far.
        s.endOfFrame = [this]() -> QCoro::Task<> { co_await m_clock->sleep(16ms); };
        s.playlist = [this](bool force) -> QCoro::Task<ChannelList> {
            // A forced call is recorded with a trailing "!", which lets tests tell it from an
            // ordinary one.
            calls.append(force ? "playlist!" : "playlist");
            co_await m_clock->sleep(delay);
            // Read after the sleep: the request is already recorded when it fails, and a failure
            // leaves the provider's list untouched.
            if (failPlaylist)
                throw ApiException(QStringLiteral("network"));
            ListProvider::instance().updateListModel(channels);
            co_return ChannelList(channels); // a copy: co_return moves from lvalues
        };
        s.vods = [this](bool force) -> QCoro::Task<VodList> {
            calls.append(force ? "vods!" : "vods");
            co_await m_clock->sleep(delay);
            if (failVods)
                throw ApiException(QStringLiteral("network"));
            VodProvider::instance().updateListModel(films);
            co_return VodList(films);
        };
        s.profile = [this](bool force) -> QCoro::Task<> {
            calls.append(force ? "profile!" : "profile");
            co_await m_clock->sleep(delay);
        };
        s.forceSection = [this](HomeSectionType type) -> QCoro::Task<> {
            calls.append(QStringLiteral("section!%1").arg(homeSectionCode(type)));
            co_await m_clock->sleep(delay);
        };
        s.ownedChannels = [this](HomeSectionType type) -> QCoro::Task<std::vector<ListModelPtr>> {
            calls.append(QStringLiteral("owned%1").arg(homeSectionCode(type)));
            co_await m_clock->sleep(delay);
            if (failing.contains(homeSectionCode(type)))
                throw ApiException(QStringLiteral("server"));
            // Channels "3" then "1": two records of the same playlist, in an order that differs
            // from the playlist's own.
            co_return std::vector<ListModelPtr>{channels->at(2), channels->at(0)};
        };
        s.ownedFilms = [this](HomeSectionType type) -> QCoro::Task<std::vector<VodModel>> {
            calls.append(QStringLiteral("owned%1").arg(homeSectionCode(type)));
            co_await m_clock->sleep(delay);
            if (failing.contains(homeSectionCode(type)))
                throw ApiException(QStringLiteral("server"));
            // Section codes start at 1 and the list at 0, so code 1 gives film "a", 2 gives "b"
            // and 3 gives "c". Code 4 is the live rail, answered by ownedChannels.
            co_return std::vector<VodModel>{films->at(size_t(homeSectionCode(type) - 1))};
        };
        s.publishChannels = [this](ChannelList list) {
            // Counts only lists published through this service. The playlist fake updates the
            // provider directly, so an ordinary playlist fetch does not raise the count.
            ++published;
            ListProvider::instance().updateListModel(std::move(list));
        };
    }
    // The services hold lambdas that capture this fixture, so they are dropped before it goes
    // away. The handler and the filter rules are process-wide and would otherwise leak into later
    // tests.
    void TearDown() override
    {
        DiscoverScreenState::resetServices();
        qInstallMessageHandler(m_previousHandler);
        QLoggingCategory::setFilterRules(QString());
        DiscoverStoreTest::TearDown();
    }
    // Matches a whole line, not a part of one, so the expected text has to be the complete
    // message.
    bool logged(const QString &line) const { return logLines().contains(line); }

    ChannelList channels;
    VodList films;
    QStringList calls;
    // Section codes whose rail request throws, checked once the delay has passed.
    QList<int> failing;
    bool failPlaylist = false;
    bool failVods = false;
    // Virtual time. With 0 ms a load can finish without anybody advancing the clock, which
    // blockingWait needs.
    std::chrono::milliseconds delay{100};
    int published = 0;

private:
    QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(DiscoverLoading, StartsAfterTheFirstFrameInOrderWithoutWaiting)
{
    DiscoverScreenState state;
    state.start();
    state.start(); // once only
    EXPECT_TRUE(calls.isEmpty());
    // The second "playlist" and "vods" come from the rail load, which asks for both lists itself
    // before it requests any section.
    m_clock->advance(16ms);
    // None waits for another: all four are asked before any answer.
    EXPECT_EQ(calls, (QStringList{"playlist", "vods", "profile", "playlist", "vods"}));
    EXPECT_EQ(orientation_helper::preferredOrientations().size(), 4);
    // Enough for both stages of the rail load: 100 ms for the lists, then 100 ms for the sections.
    m_clock->advance(1s);
    EXPECT_TRUE(calls.contains("owned4"));
    EXPECT_EQ(state.popularLive()->size(), 2u);
    EXPECT_EQ(state.mostWatched()->front().id(), QStringLiteral("a"));
    EXPECT_EQ(state.newFilms()->front().id(), QStringLiteral("b"));
    EXPECT_EQ(state.recommended()->front().id(), QStringLiteral("c"));
    EXPECT_FALSE(state.railsLoading());
}

TEST_F(DiscoverLoading, MissingGuidesAtMostFiveAtATimeThenOneRepublish)
{
    ChannelVector list;
    // Twelve channels have a source and no guide. The two added after the loop must be skipped,
    // one for lacking a source and the other because its guide covers the present.
    for (int i = 1; i <= 12; ++i)
        list.push_back(channel(QString::number(i), QStringLiteral("C%1").arg(i), {}, {},
                               QStringLiteral("https://guide.test/%1.xml").arg(i)));
    list.push_back(channel("nosource", "No source"));
    const qint64 now = nowSec();
    list.push_back(channel("guided", "Guided", {}, {entry(now, now + 60, "Has one")}, "https://guide.test/g.xml"));
    const ChannelList playlist = makeChannelList(list);
    ListProvider::instance().updateListModel(playlist);

    int running = 0;
    int most = 0;
    QStringList asked;
    DiscoverScreenState::services().fetchEpg = [&](QString address) -> QCoro::Task<EpgList> {
        asked.append(address);
        // The running count includes this call, so `most` ends as the highest number of fetches
        // that were open together.
        most = std::max(most, ++running);
        co_await m_clock->sleep(1s);
        // Lowered before the throw below, so a failed fetch also stops counting as running.
        --running;
        if (address.endsWith(QLatin1String("/3.xml")))
            throw std::runtime_error("https://secret@guide.test/3.xml failed");
        // The slash matters: "1.xml" alone would also match 11.xml.
        if (address.endsWith(QLatin1String("/1.xml")))
            co_return std::make_shared<const std::vector<EPG>>(
                std::vector<EPG>{EPG(QString::number(now), QString::number(now + 60), QStringLiteral("Filled"))});
        // An empty guide is a normal answer, not an error.
        co_return std::make_shared<const std::vector<EPG>>();
    };
    DiscoverScreenState state;
    detach(state.fetchMissingEpg(playlist), "test");
    // With five at a time and 1 s each, fetches start at 0 s (five), 1 s (five) and 2 s (two). At
    // 1.5 s the second group is open, and the five finished guides must not have caused a publish
    // yet.
    m_clock->advance(1500ms);
    EXPECT_EQ(most, 5);
    EXPECT_EQ(published, 0);
    // Now at 4.5 s, past the end of the last fetch at 3 s.
    m_clock->advance(3s);
    EXPECT_EQ(asked.size(), 12);
    EXPECT_FALSE(asked.contains(QString()));
    // One republish after the last, as a new list of the same records.
    EXPECT_EQ(published, 1);
    // This compares the list pointers and the next line the contents: a new list object holding
    // the same channels.
    EXPECT_NE(ListProvider::instance().list(), playlist);
    EXPECT_EQ(*ListProvider::instance().list(), *playlist);
    // The guide was written into the existing record, so it shows through the old list too.
    EXPECT_EQ(playlist->at(0)->epg()->front().title(), QStringLiteral("Filled"));
    // An exception that is not an ApiException is logged as plain "error", because its text may
    // carry the source address. The channel is named instead.
    EXPECT_TRUE(logged(QStringLiteral("EPG fetch error for C3: error")));
    for (const QString &line : logLines())
        EXPECT_FALSE(line.contains(QLatin1String("secret"))) << line.toStdString();

    // Every channel guided (or without a source): nothing fetched, nothing published.
    asked.clear();
    // "x" has a source but a current guide, "y" has neither.
    ChannelVector guided{channel("x", "X", {}, {entry(now, now + 60, "On")}, "https://guide.test/x.xml"),
                         channel("y", "Y")};
    detach(state.fetchMissingEpg(makeChannelList(guided)), "test");
    m_clock->advance(2s);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(published, 1);
}

TEST_F(DiscoverLoading, GuidesEndingTooLatePublishNothing)
{
    DiscoverScreenState::services().fetchEpg = [&](QString) -> QCoro::Task<EpgList> {
        co_await m_clock->sleep(1s);
        co_return std::make_shared<const std::vector<EPG>>(std::vector<EPG>{EPG("1", "2", "Late")});
    };
    struct Case
    {
        const char *what;
        std::function<void(std::unique_ptr<DiscoverScreenState> &)> meanwhile;
    };
    // Each case interrupts the load differently while its only fetch is still asleep: the state
    // object is destroyed, the session is reset, or another playlist takes the place of the one
    // being filled.
    const std::vector<Case> cases{
        {"screen left", [](auto &state) { state.reset(); }},
        {"signed out", [](auto &) {
             CatalogRepository::reset();
             ListProvider::instance().reset();
         }},
        {"playlist replaced", [](auto &) {
             ListProvider::instance().updateListModel(makeChannelList({channel("new", "Newer")}));
         }},
    };
    for (const Case &c : cases) {
        // A new record for each case, so a guide written in an earlier round could not hide in the
        // check on `ch`.
        const ListModelPtr ch = channel("1", "One", {}, {}, "https://guide.test/1.xml");
        const ChannelList playlist = makeChannelList({ch});
        ListProvider::instance().updateListModel(playlist);
        const ChannelList before = ListProvider::instance().list();
        auto state = std::make_unique<DiscoverScreenState>();
        published = 0;
        detach(state->fetchMissingEpg(playlist), "test");
        c.meanwhile(state);
        // Taken after the interruption, since two of the cases change the list themselves. From
        // here on the late answer must not change it.
        const ChannelList during = ListProvider::instance().list();
        m_clock->advance(2s);
        EXPECT_EQ(published, 0) << c.what;
        EXPECT_EQ(ListProvider::instance().list(), during) << c.what;
        // Beyond not publishing, the late guide must not be written into the record either.
        EXPECT_TRUE(ch->epg()->empty()) << c.what;
    }
}

TEST_F(DiscoverLoading, ServerRailsFailApart)
{
    delay = 0ms; // answers at once, so the loads can be waited for
    // A failing popular-live request leaves the film rails filled, and it is logged.
    failing = {4, 2};
    DiscoverScreenState state;
    blockingWait(state.loadServerRails());
    EXPECT_TRUE(state.popularLive()->empty());
    EXPECT_EQ(state.mostWatched()->size(), 1u);
    EXPECT_TRUE(state.newFilms()->empty());
    EXPECT_EQ(state.recommended()->size(), 1u);
    EXPECT_TRUE(logged(QStringLiteral("Home section 4 error: server")));
    EXPECT_TRUE(logged(QStringLiteral("Home section 2 error: server")));

    // The film list failing keeps the film rails as they were; the live rail is filled.
    failing.clear();
    // Section 2 no longer fails here, yet newFilms stays empty below: without the film list, the
    // film rails are not refilled.
    failVods = true;
    blockingWait(state.loadServerRails());
    EXPECT_EQ(state.popularLive()->size(), 2u);
    EXPECT_EQ(state.mostWatched()->size(), 1u);
    EXPECT_TRUE(state.newFilms()->empty());
    // The playlist failing keeps popular live.
    failVods = false;
    failPlaylist = true;
    // A failed section differs from a failed list: mostWatched held one film and is emptied, while
    // popularLive keeps its two channels because the playlist is what failed.
    failing = {1};
    blockingWait(state.loadServerRails());
    EXPECT_EQ(state.popularLive()->size(), 2u);
    EXPECT_TRUE(state.mostWatched()->empty());
    EXPECT_EQ(state.newFilms()->size(), 1u);
}

TEST_F(DiscoverLoading, OneRailLoadAtATimeAndForcedLoadsAskThePanelAgain)
{
    DiscoverScreenState state;
    detach(state.loadServerRails(), "first");
    EXPECT_TRUE(state.railsLoading());
    // Nobody advances the clock during this wait, so it can only end because the second call
    // returns without sleeping.
    blockingWait(state.loadServerRails(true)); // returns at once
    // The forced request is dropped, not queued behind the running load.
    EXPECT_FALSE(calls.filter(QStringLiteral("section!")).size());
    m_clock->advance(1s);
    EXPECT_FALSE(state.railsLoading());
    calls.clear();
    detach(state.loadServerRails(true), "forced");
    m_clock->advance(1s);
    // One forced request for each of the four rails.
    EXPECT_EQ(calls.filter(QStringLiteral("section!")).size(), 4);
}

TEST_F(DiscoverLoading, RefreshRunsOnceAtATimeWithForcedFetches)
{
    DiscoverScreenState state;
    int flagChanges = 0;
    QObject::connect(&state, &DiscoverScreenState::refreshingChanged, [&] { ++flagChanges; });
    state.refresh();
    state.refresh(); // Retry twice: one refresh
    EXPECT_TRUE(state.refreshing());
    m_clock->advance(5s);
    EXPECT_FALSE(state.refreshing());
    // Once to true and once to false; a second refresh running would have added changes.
    EXPECT_EQ(flagChanges, 2);
    // count() compares whole entries, so unforced "playlist" calls are not included.
    EXPECT_EQ(calls.count("playlist!"), 1);
    EXPECT_EQ(calls.count("vods!"), 1);
    EXPECT_EQ(calls.count("profile!"), 1);
    EXPECT_EQ(calls.filter(QStringLiteral("section!")).size(), 4);
    // Failing fetches are logged and the refresh still ends.
    failPlaylist = failVods = true;
    // Also shows that the first refresh released its flag, since this one is able to start.
    state.refresh();
    m_clock->advance(5s);
    EXPECT_FALSE(state.refreshing());
    EXPECT_TRUE(logged(QStringLiteral("Playlist fetch error: network")));
    EXPECT_TRUE(logged(QStringLiteral("VOD fetch error: network")));
}

TEST_F(DiscoverLoading, ARailLoadEndingAfterSignOutOrDisposalChangesNothing)
{
    for (const bool signOut : {true, false}) {
        auto state = std::make_unique<DiscoverScreenState>();
        QPointer<DiscoverScreenState> guard(state.get());
        detach(state->loadServerRails(), "load");
        // The lists answer at 100 ms and the sections at 200 ms, so 150 ms falls between the two
        // stages.
        m_clock->advance(150ms); // the catalogue is in, the rails are being asked
        if (signOut)
            CatalogRepository::reset();
        else
            state->dispose();
        m_clock->advance(1s);
        // Either no list or an empty one is accepted; what matters is that the late answer did not
        // fill the rail.
        EXPECT_TRUE(state->popularLive() == nullptr || state->popularLive()->empty()) << signOut;
        EXPECT_TRUE(state->mostWatched() == nullptr || state->mostWatched()->empty()) << signOut;
    }
}

} // namespace
