// lunorctl against the test panel, as a person would run it: each run is a process of
// its own with a throw-away store (the real keyring of the test session holds the
// token), and everything it prints and stores is checked for secrets.

#include "services/notification_service.h"
#include "services/sablewave_backend.h"
#include "support/fake_notification_server.h"
#include "support/panel_fixture.h"
#include "utils/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

using lunor::test::TestPanel;

namespace {

struct Outcome {
    int exitCode = -1;
    QStringList lines; // standard output, one per verb
    QString errors;    // standard error: every log line of the run
};

class Lunorctl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<TestPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_store.isValid());
        panel().reset();
        panel().clearLog();
    }

    static TestPanel &panel() { return *s_panel; }
    QString storeDir() const { return m_store.path(); }

    // Changes the environment of the runs that follow.
    std::function<void(QProcessEnvironment &)> m_adjustEnvironment;

    // Runs lunorctl on the test panel with this test's store. The test's event loop
    // keeps running meanwhile (a notification service of the test's own answers on it),
    // and `whileRunning` is called between its turns.
    Outcome lunorctl(const QStringList &verbs, const QString &store = {},
                     const std::function<void()> &whileRunning = {}) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lunor.*=true"));
        if (m_adjustEnvironment)
            m_adjustEnvironment(environment);
        process.setProcessEnvironment(environment);
        const QStringList options = {QStringLiteral("--origin"), QString::fromStdString(panel().httpsOrigin()),
                                     QStringLiteral("--ca"), QString::fromStdString(panel().caPath()),
                                     QStringLiteral("--data-dir"), store.isEmpty() ? storeDir() : store};
        process.start(QStringLiteral(LUNOR_BIN_DIR "/lunorctl"), options + verbs);
        Outcome outcome;
        QElapsedTimer elapsed;
        elapsed.start();
        while (!process.waitForFinished(20) && process.state() != QProcess::NotRunning && !elapsed.hasExpired(180000)) { // a busy machine: several requests may run to their deadlines
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (whileRunning)
                whileRunning();
        }
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "lunorctl did not finish";
            return outcome;
        }
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        outcome.errors = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    // Every byte of every file of the store.
    QByteArray storeContents() const
    {
        QByteArray all;
        QDirIterator files(storeDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

private:
    static inline std::unique_ptr<TestPanel> s_panel;
    QTemporaryDir m_store;
};

QByteArray utf8(const char *text)
{
    return QByteArray(text);
}

} // namespace

TEST_F(Lunorctl, SignInThenProfileKeepsNoSecretOnDiskOrInLogs)
{
    const Outcome run = lunorctl({"login", "edge", "edge-pass", "then", "profile", "then", "profile"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 3) << run.lines.join('\n').toStdString();
    const QString token = QString::fromLatin1(QByteArray::fromStdString(
        std::string(R"({"u":"edge","p":"edge-pass"})")).toBase64(QByteArray::Base64UrlEncoding));
    EXPECT_EQ(run.lines[0], QStringLiteral(R"({"token":"***"})")); // the token is never printed
    for (int i : {1, 2}) {
        EXPECT_TRUE(run.lines[i].startsWith(R"({"id":"edge","name":"edge","expire_date":")")) << run.lines[i].toStdString();
        EXPECT_TRUE(run.lines[i].endsWith(R"(,"device_limit":"2"})")) << run.lines[i].toStdString();
    }

    // A later run finds the session in the keyring; the store's files never held it.
    const Outcome later = lunorctl({"profile"});
    EXPECT_EQ(later.exitCode, 0) << later.lines.join('\n').toStdString() << later.errors.toStdString();
    const QByteArray stored = storeContents();
    EXPECT_FALSE(stored.isEmpty());
    for (const QByteArray &secret : {utf8("edge-pass"), token.toLatin1(), token.toLatin1().left(16)}) {
        EXPECT_FALSE(stored.contains(secret)) << secret.constData();
        EXPECT_FALSE(run.errors.toUtf8().contains(secret)) << secret.constData();
        EXPECT_FALSE(later.errors.toUtf8().contains(secret)) << secret.constData();
    }
}

TEST_F(Lunorctl, ErrorWordsAndExitCodes)
{
    const Outcome wrong = lunorctl({"login", "edge", "wrong"});
    EXPECT_EQ(wrong.lines, QStringList{"error: login_faild"});
    EXPECT_NE(wrong.exitCode, 0);

    const Outcome signedOut = lunorctl({"call", "/api/nope"});
    EXPECT_EQ(signedOut.lines, QStringList{"error: unauthorized"});
    EXPECT_NE(signedOut.exitCode, 0);

    const Outcome signedIn = lunorctl({"login", "edge", "edge-pass", "then", "call", "/api/nope"});
    ASSERT_EQ(signedIn.lines.size(), 2);
    EXPECT_EQ(signedIn.lines[1], "error: unknown_endpoint");
    EXPECT_NE(signedIn.exitCode, 0);

    // Only the last verb decides the exit code.
    const Outcome recovered = lunorctl({"call", "/api/nope", "then", "call", "/api/logout"});
    EXPECT_EQ(recovered.lines, (QStringList{"error: unknown_endpoint", R"({"status":"ok"})"}));
    EXPECT_EQ(recovered.exitCode, 0);

    const Outcome query = lunorctl({"call", "/api/get-home-section", "{}", R"({"type":3})"});
    EXPECT_EQ(query.lines, QStringList{R"({"status":"ok","type":"vod","data":[]})"});

    for (const QStringList &bad : {QStringList{"frobnicate"}, QStringList{"login", "edge"}, QStringList{"profile", "then"},
                                   QStringList{"call", "/api/x", "[1]"}}) {
        const Outcome outcome = lunorctl(bad);
        EXPECT_NE(outcome.exitCode, 0) << bad.join(' ').toStdString();
    }
}

TEST_F(Lunorctl, NoSecretIsPrintedInAnyForm)
{
    const struct {
        const char *user;
        const char *password;
    } accounts[] = {{"edge", "edge-pass"}, {lunor::test::kAwkwardUser, lunor::test::kAwkwardPassword}};
    for (const auto &account : accounts) {
        SCOPED_TRACE(account.user);
        const QString user = QString::fromUtf8(account.user), password = QString::fromUtf8(account.password);
        const QStringList verbs = {"login", user, password, "then", "playlist", "then", "series-info", "7",
                                   "then", "call", "/api/get-playlist"};
        const Outcome run = lunorctl(verbs);
        ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString() << run.errors.toStdString();
        ASSERT_EQ(run.lines.size(), 4);
        const QByteArray printed = run.lines.join('\n').toUtf8() + run.errors.toUtf8();
        const QByteArray token = lunor::SablewaveBackend::token(user, password).toLatin1();
        const QByteArray secrets[] = {
            password.toUtf8(),
            lunor::SablewaveBackend::encodePathComponent(password),
            QByteArray::fromStdString(TestPanel::queryEncode(account.password)),
            QUrl::toPercentEncoding(password),
            password.toUtf8().toBase64(),
            password.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
            token,
            token.left(16),
        };
        for (const QByteArray &secret : secrets)
            EXPECT_FALSE(printed.contains(secret)) << secret.constData();
        // The addresses are still there, with the password masked.
        EXPECT_TRUE(run.lines[1].contains(QStringLiteral("/live/")
                                          + QString::fromLatin1(lunor::SablewaveBackend::encodePathComponent(user))
                                          + QStringLiteral("/***/101.ts")));

        // The test-only switch prints them as they are.
        const Outcome raw = lunorctl(QStringList{"--raw-output"} + verbs);
        EXPECT_TRUE(raw.lines.join('\n').toUtf8().contains(token));
    }
}

TEST_F(Lunorctl, ProbeShowsTheRefusal)
{
    const QString refused = QString::fromStdString(
        panel().httpsOrigin() + TestPanel::streamTarget("live", "edge", "edge-pass", "113.ts"));
    const Outcome run = lunorctl({"probe", refused});
    EXPECT_EQ(run.lines, QStringList{R"({"status":403,"reason":"max_connections"})"});
    EXPECT_EQ(run.exitCode, 0);
}

TEST_F(Lunorctl, AwkwardAccountSignsInWithExactEncodings)
{
    const Outcome run = lunorctl({"login", QString::fromUtf8(lunor::test::kAwkwardUser),
                                  QString::fromUtf8(lunor::test::kAwkwardPassword), "then", "profile"});
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString() << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 2);
    EXPECT_TRUE(run.lines[1].startsWith(QStringLiteral(R"({"id":"%1",)").arg(QString::fromUtf8(lunor::test::kAwkwardUser))))
        << run.lines[1].toStdString();
    const auto log = panel().log("/player_api.php");
    ASSERT_EQ(log.size(), 2u);
    for (const auto &entry : log)
        EXPECT_EQ(entry.target, TestPanel::apiTarget(lunor::test::kAwkwardUser, lunor::test::kAwkwardPassword));
    for (const QByteArray &secret : {utf8(lunor::test::kAwkwardPassword), QByteArray::fromStdString(TestPanel::queryEncode(lunor::test::kAwkwardPassword))}) {
        EXPECT_FALSE(run.errors.toUtf8().contains(secret));
        EXPECT_FALSE(storeContents().contains(secret));
    }
}

TEST_F(Lunorctl, CatalogueVerbsPrintJson)
{
    const Outcome signedOut = lunorctl({"playlist", "then", "vod", "then", "categories", "then", "rails", "2"});
    EXPECT_EQ(signedOut.lines, (QStringList{"error: unauthorized", "error: unauthorized", "error: unauthorized",
                                            "error: unauthorized"}));

    const Outcome run = lunorctl({"login", "edge", "edge-pass", "then", "playlist", "then", "playlist", "then", "vod",
                                  "then", "categories", "then", "rails", "1", "then", "rails", "9", "then", "series",
                                  "then", "series-info", "7", "then", "series-info", "999999"});
    ASSERT_EQ(run.lines.size(), 10) << run.lines.join('\n').toStdString() << run.errors.toStdString();
    for (int i : {1, 2, 3, 4, 7}) {
        const std::optional<lunor::Json> list = lunor::Json::parse(QStringView(run.lines[i]));
        ASSERT_TRUE(list && list->isArray()) << i << ": " << run.lines[i].toStdString();
    }
    EXPECT_EQ(run.lines[1], run.lines[2]); // the second one is the held list
    EXPECT_LE(panel().log("/xmltv.php").size(), 1u);
    const std::optional<lunor::Json> rail = lunor::Json::parse(QStringView(run.lines[5]));
    ASSERT_TRUE(rail && rail->isObject()) << run.lines[5].toStdString();
    EXPECT_EQ(rail->textOf(u"status"), QStringLiteral("ok"));
    EXPECT_TRUE(run.lines[6].startsWith("error: TYPE must be")) << run.lines[6].toStdString();

    // Series details: an object with the seasons by number (each episode with its address).
    const std::optional<lunor::Json> info = lunor::Json::parse(QStringView(run.lines[8]));
    ASSERT_TRUE(info && info->isObject()) << run.lines[8].toStdString();
    ASSERT_TRUE((*info)[u"seasons"].isObject());
    for (const lunor::Json::Member &season : (*info)[u"seasons"].members()) {
        for (const lunor::Json &episode : season.second.items())
            EXPECT_TRUE(episode.textOf(u"url").contains(QStringLiteral("/series/edge/***/")));
    }
    EXPECT_FALSE(run.errors.contains(QStringLiteral("edge-pass")));
}

TEST_F(Lunorctl, ImageVerbCachesThePicture)
{
    const QString address = QString::fromStdString(panel().httpsOrigin()) + QStringLiteral("/img/poster.png");
    const Outcome run = lunorctl({"image", address, "then", "image", address, "then", "image",
                                  QStringLiteral("file:///etc/passwd")});
    ASSERT_EQ(run.lines.size(), 3) << run.errors.toStdString();
    const lunor::Json first = lunor::Json::parse(QStringView(run.lines[0])).value_or(lunor::Json());
    const lunor::Json second = lunor::Json::parse(QStringView(run.lines[1])).value_or(lunor::Json());
    EXPECT_FALSE(first[u"fromCache"].toBool()) << run.lines[0].toStdString();
    EXPECT_TRUE(second[u"fromCache"].toBool()) << run.lines[1].toStdString();
    EXPECT_GT(second[u"bytes"].toDouble().value_or(0), 0);
    EXPECT_EQ(first[u"path"], second[u"path"]);
    EXPECT_TRUE(run.lines[2].startsWith("error: ")) << run.lines[2].toStdString();
    EXPECT_EQ(panel().log("/img/").size(), 1u);
}

TEST_F(Lunorctl, UidAndHistoryKeepNoPassword)
{
    const Outcome first = lunorctl({"uid"});
    const Outcome again = lunorctl({"uid"});
    ASSERT_EQ(first.lines.size(), 1);
    EXPECT_EQ(first.lines, again.lines);
    EXPECT_GT(first.lines[0].size(), 10);

    const QString live = QString::fromStdString(panel().httpsOrigin()) + QStringLiteral("/live/edge/edge-pass/101.ts");
    const QString film = QString::fromStdString(panel().httpsOrigin()) + QStringLiteral("/movie/edge/edge-pass/2002.mp4");
    const Outcome run = lunorctl({"login", "edge", "edge-pass", "then", "history", "add", "101", "News", live, "--live",
                                  "then", "history", "resume", film, "600", "3600", "then", "history", "open", "101",
                                  "then", "history", "open", "102", "then", "history", "open", "102", "then",
                                  "history", "top", "then", "history", "resumes", "then", "history", "usage", "then",
                                  "history", "last-channel", "then", "history", "reminders", "then", "history", "resume",
                                  film, "5"});
    ASSERT_EQ(run.lines.size(), 12) << run.errors.toStdString();
    const lunor::Json recent = lunor::Json::parse(QStringView(run.lines[1])).value_or(lunor::Json());
    const QString shownLive = QString(live).replace(QStringLiteral("/edge-pass/"), QStringLiteral("/***/"));
    const QString shownFilm = QString(film).replace(QStringLiteral("/edge-pass/"), QStringLiteral("/***/"));
    EXPECT_EQ(recent.at(0).textOf(u"url"), shownLive);
    EXPECT_EQ(recent.at(0).textOf(u"isLive"), QStringLiteral("true"));
    EXPECT_EQ(run.lines[2], QStringLiteral(R"({"id":"%1","pos":600,"dur":3600})").arg(shownFilm));
    EXPECT_EQ(run.lines[6], QStringLiteral(R"(["102","101"])"));
    EXPECT_EQ(run.lines[7], QStringLiteral(R"([{"id":"%1","pos":600,"dur":3600}])").arg(shownFilm));
    EXPECT_EQ(run.lines[8], QStringLiteral(R"({"today":0,"total":0})"));
    EXPECT_EQ(run.lines[9], QStringLiteral("null"));
    EXPECT_EQ(run.lines[10], QStringLiteral("[]"));
    EXPECT_TRUE(run.lines[11].startsWith("error: ")) << run.lines[11].toStdString();
    EXPECT_FALSE(storeContents().contains("edge-pass"));
}

TEST_F(Lunorctl, CatchupTextsAndLogout)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString start = QString::number(now - 7200);
    const QString stop = QString::number(now - 3600);
    const Outcome run = lunorctl({"login", "edge", "edge-pass", "then", "catchup", "101", start, stop,
                                  "then", "texts", "refusal", "MAX_CONNECTIONS", "2",
                                  "then", "logout", "then", "profile"});
    ASSERT_EQ(run.lines.size(), 5) << run.lines.join('\n').toStdString() << run.errors.toStdString();
    // An ended programme of a channel with an archive: the time-shift address of 60 minutes.
    EXPECT_TRUE(run.lines[1].contains(QStringLiteral("/timeshift/edge/***/60/"))) << run.lines[1].toStdString();
    EXPECT_TRUE(run.lines[1].endsWith(QStringLiteral(R"(/101.m3u8","recorded":true})"))) << run.lines[1].toStdString();
    EXPECT_EQ(run.lines[2], QStringLiteral(R"({"title":"Too many devices","message":"All 2 devices on this account )"
                                           R"(are watching. Stop one in My account.","account":true})"));
    // The sign-out notice is answered locally, the token is gone, and the session with it.
    EXPECT_EQ(run.lines[3], QStringLiteral(R"({"token":null,"signedOut":true})"));
    EXPECT_EQ(run.lines[4], QStringLiteral("error: unauthorized"));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(panel().log("/api/logout").empty());
    EXPECT_FALSE(run.errors.contains(QStringLiteral("edge-pass")));
}

// --- Guides, favourites, reminders ---------------------------------------------------

namespace {

lunor::Json parsed(const QString &line)
{
    std::optional<lunor::Json> value = lunor::Json::parse(QStringView(line));
    EXPECT_TRUE(value.has_value()) << line.toStdString();
    return value.value_or(lunor::Json());
}

std::size_t requestsTo(const std::vector<lunor::test::PanelLogEntry> &log, const std::string &path)
{
    return std::size_t(std::count_if(log.begin(), log.end(), [&](const auto &entry) { return entry.path == path; }));
}

} // namespace

TEST_F(Lunorctl, AGuideIsFetchedOnceAndAFailureIsRememberedForTheRun)
{
    const QString origin = QString::fromStdString(panel().httpsOrigin());
    const QString guide = origin + QStringLiteral("/epg/small.xml");
    const QString missing = origin + QStringLiteral("/epg/missing.xml");
    const Outcome run = lunorctl({"epg", guide, guide, "then", "epg", guide, "then", "epg", missing, "then", "epg",
                                  missing, "then", "epg", "news24.uk", "ftp://127.0.0.1/guide.xml"});
    ASSERT_EQ(run.lines.size(), 5) << run.lines.join('\n').toStdString() << run.errors.toStdString();
    const lunor::Json first = parsed(run.lines[0]);
    ASSERT_EQ(first.items().size(), 2u) << run.lines[0].toStdString();
    const lunor::Json count = first.at(0)[u"programmes"];
    EXPECT_GT(count.toDouble().value_or(0), 0) << run.lines[0].toStdString();
    EXPECT_EQ(first.at(1)[u"programmes"], count);
    EXPECT_EQ(first.at(0).textOf(u"url"), guide);
    EXPECT_EQ(parsed(run.lines[1]).at(0)[u"programmes"], count);
    for (int i : {2, 3})
        EXPECT_EQ(run.lines[i], QStringLiteral(R"([{"url":"%1","programmes":0}])").arg(missing));
    const lunor::Json refused = parsed(run.lines[4]);
    ASSERT_EQ(refused.items().size(), 2u);
    for (const lunor::Json &line : refused.items())
        EXPECT_EQ(line.textOf(u"error"), QStringLiteral("not_http")) << run.lines[4].toStdString();

    // Two at once share a download, the cached guide answers the third, and the 404 is
    // remembered: one request each.
    const auto log = panel().log("/epg/");
    EXPECT_EQ(requestsTo(log, "/epg/small.xml"), 1u);
    EXPECT_EQ(requestsTo(log, "/epg/missing.xml"), 1u);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(Lunorctl, AtMostFiveGuideDownloadsRunAtOnce)
{
    lunor::test::PanelFault slow;
    slow.prefix = "/epg/small.xml";
    slow.delayMs = 1500;
    panel().fault(slow);
    QStringList verbs{"epg"};
    for (int i = 1; i <= 7; ++i)
        verbs << QString::fromStdString(panel().httpsOrigin()) + QStringLiteral("/epg/small.xml?copy=%1").arg(i);

    // Sampled while the tool runs: the downloads the panel holds unanswered.
    std::size_t mostHeld = 0;
    const Outcome run = lunorctl(verbs, {}, [&] {
        const auto log = panel().log("/epg/");
        const auto held = std::size_t(std::count_if(log.begin(), log.end(), [](const auto &entry) { return entry.status == 0; }));
        mostHeld = std::max(mostHeld, held);
    });
    ASSERT_EQ(run.lines.size(), 1) << run.errors.toStdString();
    const lunor::Json guides = parsed(run.lines[0]);
    ASSERT_EQ(guides.items().size(), 7u);
    for (const lunor::Json &guide : guides.items())
        EXPECT_GT(guide[u"programmes"].toDouble().value_or(0), 0) << run.lines[0].toStdString();
    EXPECT_EQ(panel().log("/epg/").size(), 7u);
    EXPECT_EQ(mostHeld, 5u);
}

TEST_F(Lunorctl, FavouritesMergeOnSyncAndABurstOfTogglesPushesOnce)
{
    const Outcome run = lunorctl({"login", "edge", "edge-pass", "then", "favs", "toggle", "live", "102", "then", "favs",
                                  "sync", "then", "favs", "toggle", "live", "105", "105", "106", "then", "favs", "list"});
    ASSERT_EQ(run.lines.size(), 5) << run.lines.join('\n').toStdString() << run.errors.toStdString();
    // Before the first merge nothing is pushed; the merge unites both and uploads.
    EXPECT_EQ(run.lines[1], QStringLiteral(R"({"toggled":[{"id":"102","added":true}],"pushed":false})"));
    EXPECT_EQ(run.lines[2], QStringLiteral(R"({"live":["101","102","104"],"movie":[],"series":["7"]})"));
    EXPECT_EQ(run.lines[3], QStringLiteral(R"({"toggled":[{"id":"105","added":true},{"id":"105","added":false},)"
                                           R"({"id":"106","added":true}],"pushed":true})"));
    EXPECT_EQ(run.lines[4], QStringLiteral(R"({"live":["101","102","104","106"],"movie":[],"series":["7"]})"));

    const auto pushes = panel().log("/app/favourites/set");
    ASSERT_EQ(pushes.size(), 2u);
    for (const auto &[push, live] : {std::pair{pushes[0], R"(["101","102","104"])"},
                                     std::pair{pushes[1], R"(["101","102","104","106"])"}}) {
        const lunor::Json body = parsed(QString::fromStdString(push.body));
        EXPECT_EQ(body[u"live"].serialize(), QByteArray(live)) << push.body;
    }
    EXPECT_FALSE(run.errors.contains(QStringLiteral("edge-pass")));
}

TEST_F(Lunorctl, ASyncReplyThatIsNotTheServersSetsChangesNothing)
{
    const Outcome merged = lunorctl({"login", "edge", "edge-pass", "then", "favs", "sync", "then", "favs", "toggle",
                                     "live", "102"});
    ASSERT_EQ(merged.exitCode, 0) << merged.lines.join('\n').toStdString() << merged.errors.toStdString();
    const QString synced = QStringLiteral(R"({"live":["101","102","104"],"movie":[],"series":["7"]})");
    const QString localOnly = QStringLiteral(R"({"live":["110"],"movie":[],"series":[]})");

    struct Case {
        const char *name;
        int status;
        const char *body;
    };
    for (const Case &bad : {Case{"error page", 500, "html"}, Case{"html", 200, "html"}, Case{"not json", 0, "nonjson"},
                            Case{"truncated", 0, "truncated"}, Case{"empty", 0, "empty"}}) {
        SCOPED_TRACE(bad.name);
        // A store merged before (a bad reply must not empty it) and one never merged (a
        // bad reply must not be united with it and uploaded over the server's sets).
        QTemporaryDir fresh;
        ASSERT_TRUE(fresh.isValid());
        ASSERT_EQ(lunorctl({"login", "edge", "edge-pass", "then", "favs", "toggle", "live", "110"}, fresh.path()).exitCode, 0);
        for (const auto &[store, before] : {std::pair{storeDir(), synced}, std::pair{fresh.path(), localOnly}}) {
            panel().clearLog();
            lunor::test::PanelFault fault;
            fault.path = "/app/favourites";
            fault.times = 1;
            fault.status = bad.status;
            fault.body = bad.body;
            panel().fault(fault);
            const Outcome run = lunorctl({"favs", "sync", "then", "favs", "list"}, store);
            ASSERT_EQ(run.lines.size(), 2) << run.errors.toStdString();
            EXPECT_TRUE(run.lines[0].startsWith(QStringLiteral("error: "))) << run.lines[0].toStdString();
            EXPECT_EQ(run.lines[1], before);
            EXPECT_EQ(requestsTo(panel().log("/app/"), "/app/favourites"), 1u);
            EXPECT_TRUE(panel().log("/app/favourites/set").empty());
        }
    }
}

TEST_F(Lunorctl, APushWhoseConnectionDropsGoesOutOnce)
{
    const Outcome merged = lunorctl({"login", "edge", "edge-pass", "then", "favs", "sync"});
    ASSERT_EQ(merged.exitCode, 0) << merged.lines.join('\n').toStdString() << merged.errors.toStdString();
    panel().clearLog();
    lunor::test::PanelFault drop;
    drop.path = "/app/favourites/set";
    drop.drop = true;
    panel().fault(drop);
    const Outcome run = lunorctl({"favs", "push"});
    EXPECT_EQ(run.lines, QStringList{R"({"serverEnabled":true})"}) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("[Favourites] push failed"))) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("lunorctl: favs: network\n"))) << run.errors.toStdString();
    EXPECT_NE(run.exitCode, 0);
    const auto pushes = panel().log("/app/favourites/set");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].status, -1);
}

TEST_F(Lunorctl, RemindersAreListedCancelledAndAnOverdueOneIsNotifiedAtStart)
{
    lunor::test::FakeNotificationServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Starting in 4 minutes: its notification time has passed, so none is scheduled now.
    const Outcome added = lunorctl({"remind", "wait", "--timeout", "0", "then", "remind", "add", "101", "UK: News 24",
                                    "Evening News", QString::number(now + 240), "then", "remind", "add", "102",
                                    "DE: Sport", "Match", "+3600", "then", "remind", "add", "103", "FR: Films",
                                    "Late Film", "+250", "then", "remind", "list"});
    ASSERT_EQ(added.lines.size(), 5) << added.lines.join('\n').toStdString() << added.errors.toStdString();
    EXPECT_EQ(added.lines[0], QStringLiteral("error: timeout"));
    const lunor::Json soon = parsed(added.lines[1]);
    const lunor::Json later = parsed(added.lines[2]);
    const lunor::Json dropped = parsed(added.lines[3]);
    EXPECT_FALSE(soon[u"scheduled"].toBool());
    EXPECT_TRUE(later[u"scheduled"].toBool());
    EXPECT_EQ(parsed(added.lines[4]).items().size(), 3u);
    const lunor::Json first = parsed(added.lines[4]).at(0);
    EXPECT_EQ(first.textOf(u"startTime"), QString::number(now + 240));
    EXPECT_EQ(first.textOf(u"channelName"), QStringLiteral("UK: News 24"));

    const Outcome cancelled = lunorctl({"remind", "cancel", dropped.textOf(u"id"), "then", "remind", "list"});
    ASSERT_EQ(cancelled.lines.size(), 2) << cancelled.errors.toStdString();
    EXPECT_EQ(cancelled.lines[0], cancelled.lines[1]);
    const lunor::Json left = parsed(cancelled.lines[1]);
    ASSERT_EQ(left.items().size(), 2u);
    EXPECT_EQ(left.at(0).textOf(u"id"), soon.textOf(u"id"));
    EXPECT_EQ(left.at(1).textOf(u"id"), later.textOf(u"id"));
    EXPECT_TRUE(server.received().empty());

    // The next start re-arms the stored reminders: the one whose programme has not begun
    // is notified at once, the one an hour ahead waits.
    const Outcome waited = lunorctl({"remind", "wait", "--timeout", "60"});
    ASSERT_EQ(waited.lines.size(), 1) << waited.errors.toStdString();
    const qint32 id = lunor::NotificationService::stableIntId(soon.textOf(u"id"));
    EXPECT_EQ(waited.lines[0], QStringLiteral(R"({"id":%1,"title":"Starting soon on UK: News 24","body":"Evening News",)"
                                              R"("payload":"tune:101"})").arg(id));
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].summary, QStringLiteral("Starting soon on UK: News 24"));
    EXPECT_EQ(server.received()[0].body, QStringLiteral("Evening News"));
}

TEST_F(Lunorctl, EveryFailedReadFailsWithTheSameWords)
{
    // Each verb that reads from the panel, in a process of its own (no cache between
    // them), through the panel's faults: the verb's line is "error: <word>", one line
    // on standard error says it, and the run fails. The words are the service's for
    // every verb, whatever the fault.
    ASSERT_EQ(lunorctl({"login", "demo", "lunor-demo", "then", "favs", "sync"}).exitCode, 0);
    const QList<QStringList> reads = {{"profile"},         {"playlist"},      {"vod"},          {"categories"},
                                      {"rails", "1"},      {"rails", "4"},    {"series"},       {"series-info", "7"},
                                      {"favs", "sync"}};
    struct Fault {
        const char *name;
        int status;
        const char *body;
        bool drop;
    };
    for (const Fault &f : {Fault{"error page", 500, "html", false}, Fault{"half a body", 200, "halved", false},
                           Fault{"not JSON", 200, "nonjson", false}, Fault{"connection dropped", 0, "", true}}) {
        for (const QStringList &read : reads) {
            SCOPED_TRACE(std::string(f.name) + ": " + read.join(' ').toStdString());
            panel().reset();
            for (const char *prefix : {"/player_api.php", "/app/", "/xmltv.php"}) {
                lunor::test::PanelFault fault;
                fault.prefix = prefix;
                fault.status = f.status;
                fault.body = f.body;
                fault.drop = f.drop;
                panel().fault(fault);
            }
            const Outcome run = lunorctl(read);
            EXPECT_EQ(run.lines, QStringList{"error: network"}) << run.errors.toStdString();
            EXPECT_TRUE(run.errors.contains(QStringLiteral("lunorctl: %1: network\n").arg(read[0])))
                << run.errors.toStdString();
            EXPECT_NE(run.exitCode, 0);
        }
    }
    panel().reset();

    // Signed out, every one of them says so in the same word.
    ASSERT_EQ(lunorctl({"logout", "--silent"}).exitCode, 0);
    QStringList chained;
    for (const QStringList &read : reads)
        chained << read << QStringLiteral("then");
    chained.removeLast();
    const Outcome signedOut = lunorctl(chained);
    EXPECT_EQ(signedOut.lines, QStringList(reads.size(), QStringLiteral("error: unauthorized")))
        << signedOut.errors.toStdString();
    EXPECT_NE(signedOut.exitCode, 0);
}

TEST_F(Lunorctl, APushThePanelRefusedIsNotReportedAsPushed)
{
    ASSERT_EQ(lunorctl({"login", "demo", "lunor-demo", "then", "favs", "sync"}).exitCode, 0);
    lunor::test::PanelFault refusal;
    refusal.path = "/app/favourites/set";
    refusal.status = 200;
    refusal.body = "refusal";
    panel().fault(refusal);
    const Outcome run = lunorctl({"favs", "toggle", "live", "105"});
    EXPECT_EQ(run.lines, QStringList{R"({"toggled":[{"id":"105","added":true}],"pushed":false})"})
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("lunorctl: favs: temporarily_unavailable\n")))
        << run.errors.toStdString();
    EXPECT_NE(run.exitCode, 0);

    // The change was kept for the next sync, which pushes it once the panel takes it.
    panel().reset();
    panel().clearLog();
    const Outcome synced = lunorctl({"favs", "sync"});
    EXPECT_EQ(synced.exitCode, 0) << synced.errors.toStdString();
    EXPECT_EQ(synced.lines, QStringList{R"({"live":["101","104","105"],"movie":[],"series":["7"]})"});
    EXPECT_EQ(panel().log("/app/favourites/set").size(), 1u);
}

TEST_F(Lunorctl, TimeArgumentsOutOfRangeAreRefused)
{
    // Extreme counts of seconds are refused with a clear error before any arithmetic
    // (the sanitizers of the test build would report an overflow), and nothing is stored.
    const QStringList times = {"+9223372036854775807", "9223372036854775807", "-9223372036854775808",
                               "+-9223372036854775807", "-1", "253402300800", "+999999999999"};
    QStringList verbs;
    for (const QString &time : times)
        verbs << "remind" << "add" << "100" << "x" << "y" << time << "then";
    verbs << "catchup" << "101" << "+9223372036854775807" << "0" << "then";
    verbs << "remind" << "wait" << "--timeout" << "9223372036854775807" << "then";
    verbs << "watch-offline" << "-9223372036854775807" << "then";
    verbs << "remind" << "list";
    const Outcome run = lunorctl(verbs);
    ASSERT_EQ(run.lines.size(), times.size() + 4) << run.lines.join('\n').toStdString() << run.errors.toStdString();
    for (qsizetype i = 0; i <= times.size(); ++i) // the reminders, then the catch-up
        EXPECT_EQ(run.lines[i], QStringLiteral("error: a time must lie between 1970-01-01 and 9999-12-31")) << i;
    EXPECT_TRUE(run.lines[times.size() + 1].startsWith(QStringLiteral("error: SECONDS must lie between")));
    EXPECT_TRUE(run.lines[times.size() + 2].startsWith(QStringLiteral("error: SECONDS must lie between")));
    EXPECT_EQ(run.lines.last(), QStringLiteral("[]"));
    EXPECT_FALSE(run.errors.contains(QStringLiteral("runtime error"))) << run.errors.toStdString();

    // The last instant that may be named is taken.
    lunor::test::FakeNotificationServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    const Outcome last = lunorctl({"remind", "add", "100", "x", "y", "9999-12-31T23:59:59Z"});
    ASSERT_EQ(last.lines.size(), 1) << last.errors.toStdString();
    EXPECT_TRUE(last.lines[0].startsWith(QStringLiteral(R"({"id":)"))) << last.lines[0].toStdString();
}

TEST_F(Lunorctl, LeavesNothingInTheTemporaryFolder)
{
    // It plays no sound: no sound server's client leaves its folders behind.
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    m_adjustEnvironment = [&](QProcessEnvironment &environment) {
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.remove(QStringLiteral("PULSE_RUNTIME_PATH"));
    };
    const Outcome run = lunorctl({"uid", "then", "history", "top"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ').toStdString();
}
