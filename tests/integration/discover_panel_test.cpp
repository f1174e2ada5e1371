// Discover against the test panel: the server rails asked once per rail within their
// freshness and again on a forced refresh, the rails built from a seeded store, a
// sign-out during a load, and an account with nothing published.

#include "providers/auth_provider.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/discover/discover_state.h"
#include "services/api_service.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "services/session.h"
#include "services/session_guard.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"
#include "widgets/rails/continue_watching_rail_state.h"
#include "widgets/rails/sw_series_rail_state.h"
#include "widgets/rails/top_channels_rail_state.h"

#include "platform/linux_services.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace lunor;
using namespace std::chrono_literals;
using lunor::test::TestPanel;

namespace {

// Counts catalogue requests by path in a wrapper around the real post call, so a test can tell
// what was asked of the panel from what was served out of memory. The tests sign in through
// AuthProvider, start a DiscoverScreenState and read its rails, while the playlist, the films and
// the local store live in process-wide singletons beneath it. Because those singletons outlive a
// test, the fixture resets them on both sides of it. The counts mean something only after SetUp
// has cleared them and installed the wrapper.
QHash<QString, int> &requests()
{
    static QHash<QString, int> counts;
    return counts;
}

// One panel serves the whole suite and is reset before each test, while the storage directory is a
// member and therefore new for each test.
class DiscoverPanel : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<TestPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        s_panel->reset();
        HttpClient::setTestCaFile(QString::fromStdString(s_panel->caPath()));
        SablewaveBackend::resetForTests();
        ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(s_panel->httpsOrigin()))));
        // Kept before the replacements go in, because TearDown has to hand the registry back as it
        // was for whatever runs later in the process.
        m_previousSecure = platform::Registry::instance().get<platform::SecureStore>();
        m_previousPrefs = platform::Registry::instance().get<platform::Preferences>();
        platform::Registry::instance().provide<platform::SecureStore>(std::make_shared<lunor::test::MemorySecureStore>());
        platform::Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
        // The resets come after the registry holds the in-memory secure store and the new
        // preferences, and before init opens the store in this test's own directory.
        LocalStorage::resetForTests();
        SessionGuard::resetForTests();
        CatalogRepository::resetForTests();
        ListProvider::instance().reset();
        VodProvider::instance().reset();
        blockingWait(LocalStorage::init(m_dir.path()));
        requests().clear();
        CatalogBackend counting;
        counting.post = [](QString path, Json body, ServiceQuery query) {
            // Counted before the path is moved into the call, and whatever the outcome, so a
            // request that fails counts as well. A path not seen before starts at 0.
            ++requests()[path];
            return ApiService().post(std::move(path), std::move(body), std::move(query));
        };
        CatalogRepository::setBackendForTests(counting);
    }
    void TearDown() override
    {
        CatalogRepository::resetForTests();
        ListProvider::instance().reset();
        VodProvider::instance().reset();
        SablewaveBackend::resetForTests();
        SablewaveBackend::setOriginForTests(QUrl());
        HttpClient::setTestCaFile(QString());
        LocalStorage::resetForTests();
        SessionGuard::resetForTests();
        platform::Registry::instance().provide<platform::SecureStore>(m_previousSecure);
        platform::Registry::instance().provide<platform::Preferences>(m_previousPrefs);
    }

    static void signIn(const char *user, const char *password)
    {
        AuthProvider auth;
        bool done = false;
        bool ok = false;
        auth.setAlert([](const QString &, const QString &) {});
        auth.updateLogin(QString::fromUtf8(user));
        auth.updatePassword(QString::fromUtf8(password));
        // Success sets both flags and failure only `done`, so the wait below ends either way and
        // `ok` tells the two apart.
        detach(auth.login({}, [&] { done = ok = true; }, [&] { done = true; }), "login");
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        ASSERT_TRUE(ok);
        QTest::qWait(50);
    }
    // Starts a screen and waits until its catalogue and rails are in.
    static std::unique_ptr<DiscoverScreenState> startScreen()
    {
        auto state = std::make_unique<DiscoverScreenState>();
        state->start();
        // The section count adds up over the whole test. On a second start that clause already
        // holds, and the wait rests on the two providers and railsLoading().
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return ListProvider::instance().isLoaded() && VodProvider::instance().isLoaded() && !state->railsLoading()
                && requests().value(QStringLiteral("/api/get-home-section")) > 0;
        }, 30000));
        // Keeps the event loop running a little longer, so that a surplus request would be counted
        // before a test compares the number.
        QTest::qWait(100);
        return state;
    }
    // value() answers 0 for a path never asked and, unlike operator[], adds no entry.
    static int sections() { return requests().value(QStringLiteral("/api/get-home-section")); }

    QTemporaryDir m_dir;
    static std::unique_ptr<TestPanel> s_panel;

private:
    std::shared_ptr<platform::SecureStore> m_previousSecure;
    std::shared_ptr<platform::Preferences> m_previousPrefs;
};

std::unique_ptr<TestPanel> DiscoverPanel::s_panel;

TEST_F(DiscoverPanel, ServerRailsAreAskedOncePerRailUntilAForcedRefresh)
{
    signIn(test::kDemoUser, test::kDemoPassword);
    auto first = startScreen();
    EXPECT_EQ(sections(), 4);
    EXPECT_FALSE(first->mostWatched()->empty());
    EXPECT_FALSE(first->newFilms()->empty());
    EXPECT_TRUE(first->recommended()->empty());
    EXPECT_FALSE(first->popularLive()->empty());
    // With the first screen destroyed, the rails of the second cannot come from its state; they
    // have to be held outside the screen.
    first.reset();
    // A second start within the rails' 15 minutes asks nothing again.
    auto second = startScreen();
    EXPECT_EQ(sections(), 4);
    EXPECT_FALSE(second->mostWatched()->empty());
    // A forced refresh asks each rail once more.
    blockingWait(second->refreshAll());
    // The counter is not cleared in between: 4 from the first start plus 4 from the refresh.
    EXPECT_EQ(sections(), 8);
    EXPECT_FALSE(second->refreshing());
}

TEST_F(DiscoverPanel, RailsFromASeededStore)
{
    signIn(test::kDemoUser, test::kDemoPassword);
    auto screen = startScreen();
    const ChannelList channels = ListProvider::instance().list();
    const VodList films = VodProvider::instance().list();
    // The seeding below uses the ids 101 to 105 and the films at index 0 to 2, so a shorter
    // catalogue has to stop the test here.
    ASSERT_GE(channels->size(), 5u);
    ASSERT_GE(films->size(), 3u);

    // Opened channels: five in the playlist and one that is not.
    // Ranked: 101 (5), 105 (4), 103 (3), gone (2); 102 and 104 (1) are fifth and sixth.
    const QStringList opens{"gone", "gone", "105", "105", "105", "105", "101", "101", "101", "101", "101",
                            "103", "103", "103", "102", "104"};
    for (const QString &id : opens)
        blockingWait(LocalStorage::incrementChannelOpenCount(id));
    TopChannelsRailState top;
    QStringList topIds;
    for (const auto &item : top.items())
        topIds.append(item.channel->id());
    // "gone" is fourth with 2 opens but has no channel in the playlist, so it is left out. 102
    // does not move up into its place, which is why three ids are expected and not four.
    EXPECT_EQ(topIds, (QStringList{"101", "105", "103"})) << topIds.join(',').toStdString();

    // Resume points at 4 %, 50 % and 91 % of films watched in that order.
    const qint64 pos[] = {40, 500, 910};
    for (int i = 0; i < 3; ++i) {
        const VodModel &f = films->at(size_t(i));
        // The position and the history entry are stored under the same film url, and the resume
        // rail is built after both are written.
        blockingWait(LocalStorage::setVodPosition(f.url(), pos[i], 1000));
        blockingWait(LocalStorage::addRecentlyWatched({f.id(), f.name(), f.url(), f.logo(), false}));
    }
    ContinueWatchingRailState resume;
    // Of 40, 500 and 910 out of 1000 only the middle one can be resumed: 4 % is too little and 91
    // % too much. That leaves the film at index 1.
    ASSERT_EQ(resume.count(), 1);
    EXPECT_EQ(resume.items().front().film.id(), films->at(1).id());

    // The series rows: the newest first.
    SwSeriesRailState series;
    ASSERT_TRUE(QTest::qWaitFor([&] { return series.shown(); }, 20000));
    const auto rows = series.rows();
    ASSERT_FALSE(rows.isEmpty());
    // The row of newest series is the last one, hence back().
    const auto &newest = rows.back().series;
    EXPECT_EQ(rows.back().kicker, QStringLiteral("NEW"));
    ASSERT_EQ(newest.size(), 3);
    // Starts at 1 because each entry is compared with the one before it; equal times are allowed.
    for (int i = 1; i < newest.size(); ++i)
        EXPECT_GE(newest[i - 1].modifiedAt, newest[i].modifiedAt);

    // The derived rails come from the loaded lists.
    const auto derived = screen->derivedRails();
    EXPECT_EQ(derived->seeds->size(), 3u);
    EXPECT_FALSE(derived->fresh.empty());
}

TEST_F(DiscoverPanel, SignOutDuringALoadPublishesNothing)
{
    signIn(test::kDemoUser, test::kDemoPassword);
    auto state = std::make_unique<DiscoverScreenState>();
    state->start();
    QTest::qWait(20); // started, nothing answered yet
    blockingWait(session::logoutCleanup(false));
    // A fixed wait, since there is no condition to wait for when nothing should arrive. The screen
    // state stays alive meanwhile, so a late answer would still have somewhere to show up.
    QTest::qWait(3000);
    EXPECT_FALSE(ListProvider::instance().hasList());
    EXPECT_TRUE(state->popularLive()->empty());
    EXPECT_TRUE(state->mostWatched()->empty());
    EXPECT_TRUE(state->newFilms()->empty());
}

TEST_F(DiscoverPanel, AnAccountWithNothingPublishedGetsNoRails)
{
    signIn(test::kEmptyUser, test::kEmptyPassword);
    auto state = std::make_unique<DiscoverScreenState>();
    state->start();
    // Waits without startScreen(), whose condition also demands at least one section request.
    // Loaded here means the answer is in, even when it holds no entries.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return ListProvider::instance().isLoaded() && VodProvider::instance().isLoaded() && !state->railsLoading();
    }, 30000));
    QTest::qWait(200);
    EXPECT_EQ(ListProvider::instance().count(), 0);
    EXPECT_EQ(VodProvider::instance().count(), 0);
    EXPECT_TRUE(state->popularLive()->empty());
    EXPECT_TRUE(state->mostWatched()->empty());
    EXPECT_TRUE(state->newFilms()->empty());
    EXPECT_TRUE(state->recommended()->empty());
    const auto derived = state->derivedRails();
    EXPECT_TRUE(derived->seeds->empty());
    EXPECT_TRUE(derived->keepWatching.empty());
    // The store is new for this test and no channel has been opened, so there is nothing to rank.
    TopChannelsRailState top;
    EXPECT_EQ(top.count(), 0);
    SwSeriesRailState series;
    // Gives the series rail time to load before its absence is checked; asked at once, it could be
    // hidden merely because no answer had come.
    QTest::qWait(1000);
    EXPECT_FALSE(series.shown());
}

} // namespace
