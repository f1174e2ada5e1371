// Favourites against the test panel's favourites extension: the merge after sign-in,
// the debounced push on the virtual clock, replies that must change nothing, the
// missing extension, and pushes held back until the account's sets were merged.

#include "services/favourites.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"

#include "support/panel_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace lunor;
using namespace std::chrono_literals;
using test::PanelFault;
using test::TestPanel;

namespace {

QSet<QString> ids(std::initializer_list<const char *> list)
{
    QSet<QString> out;
    for (const char *id : list)
        out.insert(QString::fromUtf8(id));
    return out;
}

class FavouritesSync : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<TestPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        HttpClient::setTestCaFile(QString::fromStdString(panel().caPath()));
        SablewaveBackend::resetForTests();
        ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel().httpsOrigin()))));
        LocalStorage::resetForTests();
        blockingWait(LocalStorage::init(m_dir.path()));
        signIn(test::kDemoUser, test::kDemoPassword);
        Favourites::instance().resetForTests();
        panel().reset();
        panel().clearLog();
    }
    void TearDown() override
    {
        Favourites::instance().resetForTests();
        LocalStorage::resetForTests();
        SablewaveBackend::resetForTests();
        SablewaveBackend::setOriginForTests(QUrl());
        HttpClient::setTestCaFile(QString());
    }

    static TestPanel &panel() { return *s_panel; }
    static void signIn(const char *user, const char *password)
    {
        blockingWait(LocalStorage::setToken(SablewaveBackend::token(QString::fromUtf8(user), QString::fromUtf8(password))));
    }
    static void store(const char *kind, QSet<QString> set)
    {
        blockingWait(LocalStorage::setFavourites(QString::fromUtf8(kind), std::move(set)));
    }
    static QSet<QString> stored(const char *kind) { return LocalStorage::getFavourites(QString::fromUtf8(kind)); }
    static Favourites::SyncOutcome sync() { return blockingWait(Favourites::instance().sync()); }
    static bool toggle(const char *kind, const char *id)
    {
        return blockingWait(Favourites::instance().toggle(QString::fromUtf8(kind), QString::fromUtf8(id)));
    }
    // The bodies the panel received on "/app/favourites/set", without the credentials.
    static std::vector<Json> pushes()
    {
        std::vector<Json> bodies;
        for (const auto &entry : panel().log("/app/favourites/set")) {
            Json body = Json::parse(QByteArrayView(entry.body.data(), qsizetype(entry.body.size()))).value_or(Json());
            body.remove(u"username");
            body.remove(u"password");
            bodies.push_back(body);
        }
        return bodies;
    }
    static Json setsJson(const char *text) { return Json::parse(QByteArrayView(text)).value(); }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scoped{clock};
    QTemporaryDir m_dir;

private:
    static inline std::unique_ptr<TestPanel> s_panel;
};

TEST_F(FavouritesSync, TheFirstSyncUnitesAndUploadsEveryLaterOneMirrorsTheServer)
{
    // The server holds live ["101", 104] and series ["7"].
    store("live", ids({"120", "101"}));
    QSignalSpy changed(&Favourites::instance(), &Favourites::changed);
    sync();
    EXPECT_EQ(stored("live"), ids({"101", "104", "120"})); // 104 came as a number
    EXPECT_EQ(stored("series"), ids({"7"}));
    EXPECT_TRUE(LocalStorage::getFavouritesSynced());
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(pushes().size(), 1u); // the merged sets differ from the server's
    EXPECT_EQ(pushes()[0], setsJson(R"({"live":["101","104","120"],"movie":[],"series":["7"]})"));
    EXPECT_TRUE(Favourites::instance().isFav(QStringLiteral("live"), QStringLiteral("120")));

    // Later: the device mirrors the server, and there is nothing to upload.
    store("live", ids({"101", "104", "120", "999"}));
    store("movie", ids({"2001"}));
    panel().clearLog();
    sync();
    EXPECT_EQ(stored("live"), ids({"101", "104", "120"}));
    EXPECT_TRUE(stored("movie").isEmpty());
    EXPECT_TRUE(pushes().empty());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(FavouritesSync, ABurstOfTogglesPushesOnceTwoSecondsAfterTheLast)
{
    sync(); // server and device agree: no push
    ASSERT_TRUE(pushes().empty());

    EXPECT_TRUE(toggle("live", "105"));
    clock->advance(1s);
    EXPECT_FALSE(toggle("live", "105"));
    EXPECT_TRUE(toggle("series", "8"));
    clock->advance(Favourites::kPushDelay - 1ms);
    EXPECT_TRUE(Favourites::instance().pushPending());
    EXPECT_TRUE(panel().log("/app/favourites/set").empty());
    clock->advance(1ms);
    EXPECT_FALSE(Favourites::instance().pushPending());
    const SharedTask<std::optional<QString>> push = Favourites::instance().lastTimedPush();
    ASSERT_TRUE(push.isValid());
    EXPECT_EQ(blockingWait(push.wait()), std::nullopt); // taken
    ASSERT_EQ(pushes().size(), 1u);
    EXPECT_EQ(pushes()[0], setsJson(R"({"live":["101","104"],"movie":[],"series":["7","8"]})"));
    clock->advance(1min);
    EXPECT_EQ(pushes().size(), 1u);
}

TEST_F(FavouritesSync, AReplyThatIsNotTheServersSetsChangesNothing)
{
    const struct {
        const char *name;
        int status;
        const char *body;
        bool drop;
        const char *word; // what the sync answers, in the service's words
    } cases[] = {
        {"HTML page with 200", 200, "html", false, "network"},
        {"not JSON with 200", 200, "nonjson", false, "network"},
        {"truncated JSON", 200, "truncated", false, "network"},
        {"empty 200 body", 200, "empty", false, "server"},
        {"server error page", 500, "html", false, "network"},
        {"JSON reply with 503", 503, "", false, "server"},
        {"error reply with 200", 200, "refusal", false, "temporarily_unavailable"},
        {"connection dropped", 0, "", true, "network"},
    };
    std::vector<std::unique_ptr<QTemporaryDir>> dirs; // one fresh store per case
    for (const bool firstSync : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (firstSync ? " (first sync)" : " (later sync)"));
            LocalStorage::resetForTests();
            dirs.push_back(std::make_unique<QTemporaryDir>());
            blockingWait(LocalStorage::init(dirs.back()->path()));
            signIn(test::kDemoUser, test::kDemoPassword);
            if (!firstSync) // where an empty server reply would empty the device
                blockingWait(LocalStorage::setFavouritesSynced());
            store("live", ids({"101", "555"}));
            store("series", ids({"9"}));
            panel().reset();
            panel().clearLog();
            PanelFault fault;
            fault.path = "/app/favourites";
            fault.status = c.status;
            fault.body = c.body;
            fault.drop = c.drop;
            panel().fault(fault);

            const Favourites::SyncOutcome outcome = sync();
            EXPECT_EQ(outcome.readError, QString::fromUtf8(c.word));
            EXPECT_EQ(stored("live"), ids({"101", "555"}));
            EXPECT_EQ(stored("series"), ids({"9"}));
            EXPECT_EQ(LocalStorage::getFavouritesSynced(), !firstSync);
            EXPECT_TRUE(pushes().empty());
            if (!c.drop) { // (Qt's network layer resends a request whose connection dropped)
                EXPECT_EQ(panel().log("/app/favourites").size(), 1u);
            }
            EXPECT_TRUE(Favourites::instance().serverEnabled());
        }
    }
}

TEST_F(FavouritesSync, WithoutTheExtensionFavouritesStayOnTheDevice)
{
    PanelFault missing;
    missing.prefix = "/app/favourites";
    missing.status = 404;
    missing.body = "html";
    panel().fault(missing);
    sync();
    EXPECT_FALSE(Favourites::instance().serverEnabled());
    EXPECT_FALSE(LocalStorage::getFavouritesSynced());

    EXPECT_TRUE(toggle("live", "101"));
    EXPECT_TRUE(stored("live").contains(QStringLiteral("101")));
    EXPECT_FALSE(Favourites::instance().pushPending());
    blockingWait(Favourites::instance().pushNow());
    EXPECT_TRUE(panel().log("/app/favourites/set").empty());
    sync(); // still asks: a 404 only confirms it
    EXPECT_EQ(panel().log("/app/favourites").size(), 2u);
}

TEST_F(FavouritesSync, SignedOutOrRefusedNothingChanges)
{
    store("live", ids({"555"}));
    blockingWait(LocalStorage::removeToken());
    sync();
    EXPECT_TRUE(panel().log("/app/").empty()); // no credentials, no request
    EXPECT_EQ(stored("live"), ids({"555"}));

    signIn(test::kDemoUser, "wrong-password"); // 401 {"status":"err","msg":"login_failed"}
    sync();
    EXPECT_EQ(panel().log("/app/favourites").size(), 1u);
    EXPECT_EQ(stored("live"), ids({"555"}));
    EXPECT_FALSE(LocalStorage::getFavouritesSynced());
    EXPECT_TRUE(pushes().empty());
}

TEST_F(FavouritesSync, NothingIsPushedUntilTheSignedInAccountsSetsWereMerged)
{
    // Favourites made before the device ever merged: kept locally, not uploaded.
    EXPECT_TRUE(toggle("live", "555"));
    EXPECT_FALSE(Favourites::instance().pushPending());
    blockingWait(Favourites::instance().pushNow());
    EXPECT_TRUE(pushes().empty());

    sync(); // the first merge uploads them with the server's
    ASSERT_EQ(pushes().size(), 1u);
    EXPECT_EQ(pushes()[0], setsJson(R"({"live":["101","104","555"],"movie":[],"series":["7"]})"));

    // Another account signs in: the device still holds the first account's sets, so
    // its changes stay local until that account's sets were merged.
    signIn(test::kNoExpiryUser, test::kNoExpiryPassword);
    panel().clearLog();
    EXPECT_TRUE(toggle("live", "777"));
    EXPECT_FALSE(Favourites::instance().pushPending());
    clock->advance(1min);
    EXPECT_TRUE(pushes().empty());
    sync(); // a later merge: the device mirrors this account's server sets
    EXPECT_EQ(stored("live"), ids({"101", "104"}));
    EXPECT_TRUE(toggle("live", "888"));
    EXPECT_TRUE(Favourites::instance().pushPending());
}

TEST_F(FavouritesSync, AChangeThePanelDidNotAcceptSurvivesARestartAndTheNextSync)
{
    const struct {
        const char *name;
        int status;
        const char *body;
        bool drop;
    } refusals[] = {
        {"server error", 500, "html", false},
        {"refused as an error reply", 403, "", false},
        {"200 with an error reply", 200, "refusal", false},
        {"200 with an HTML page", 200, "html", false},
        {"200 with a body that is not JSON", 200, "nonjson", false},
        {"200 with half a body", 200, "halved", false},
        {"connection dropped", 0, "", true},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        LocalStorage::resetForTests();
        QTemporaryDir dir;
        blockingWait(LocalStorage::init(dir.path()));
        signIn(test::kDemoUser, test::kDemoPassword);
        Favourites::instance().resetForTests();
        panel().reset();
        sync(); // the device mirrors live ["101", 104], series ["7"]
        panel().clearLog();

        PanelFault fault;
        fault.path = "/app/favourites/set";
        fault.status = refusal.status;
        fault.body = refusal.body;
        fault.drop = refusal.drop;
        panel().fault(fault);
        EXPECT_TRUE(toggle("live", "105"));
        EXPECT_FALSE(toggle("series", "7"));
        clock->advance(Favourites::kPushDelay);
        EXPECT_NE(blockingWait(Favourites::instance().lastTimedPush().wait()), std::nullopt); // not taken
        EXPECT_FALSE(panel().log("/app/favourites/set").empty()); // it was tried

        // The program ends; the next start signs in again and syncs against a server
        // that still holds the old sets.
        Favourites::instance().resetForTests();
        LocalStorage::resetForTests();
        blockingWait(LocalStorage::init(dir.path()));
        signIn(test::kDemoUser, test::kDemoPassword);
        panel().reset(); // the panel accepts pushes again
        panel().clearLog();
        sync();
        EXPECT_EQ(stored("live"), ids({"101", "104", "105"}));
        EXPECT_TRUE(stored("series").isEmpty());
        ASSERT_EQ(pushes().size(), 1u);
        EXPECT_EQ(pushes()[0], setsJson(R"({"live":["101","104","105"],"movie":[],"series":[]})"));

        // Accepted: from now on the device mirrors the server again.
        store("live", ids({"101", "104", "105", "999"}));
        panel().clearLog();
        sync();
        EXPECT_EQ(stored("live"), ids({"101", "104", "105"}));
        EXPECT_TRUE(pushes().empty());
    }
}

TEST_F(FavouritesSync, APushAnsweredWithNoContentIsAccepted)
{
    // A write answered with a 2xx status and no body says "done"; the mark goes.
    for (const int status : {200, 204}) {
        SCOPED_TRACE(status);
        panel().reset();
        sync();
        PanelFault fault;
        fault.path = "/app/favourites/set";
        fault.status = status;
        fault.body = "empty";
        panel().fault(fault);
        EXPECT_TRUE(toggle("live", "105"));
        EXPECT_FALSE(LocalStorage::prefValue(QString::fromLatin1(Favourites::kUnpushedKey)).toString().isEmpty());
        blockingWait(Favourites::instance().pushNow());
        EXPECT_TRUE(LocalStorage::prefValue(QString::fromLatin1(Favourites::kUnpushedKey)).toString().isEmpty());
    }
}

TEST_F(FavouritesSync, AChangeDuringAPushKeepsItsMark)
{
    sync();
    panel().clearLog();
    PanelFault slow;
    slow.path = "/app/favourites/set";
    slow.delayMs = 300;
    slow.times = 1;
    panel().fault(slow);
    EXPECT_TRUE(toggle("live", "105"));
    QCoro::Task<std::optional<QString>> push = Favourites::instance().pushNow();
    EXPECT_TRUE(toggle("live", "106")); // while the first push is on its way
    blockingWait(std::move(push));      // (the timed push waits for the virtual clock)

    panel().clearLog();
    sync(); // the server holds 105 only: the device keeps 106 and pushes it
    EXPECT_EQ(stored("live"), ids({"101", "104", "105", "106"}));
    ASSERT_EQ(pushes().size(), 1u);
    EXPECT_EQ(pushes()[0], setsJson(R"({"live":["101","104","105","106"],"movie":[],"series":["7"]})"));
}

} // namespace
