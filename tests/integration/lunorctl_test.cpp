// lunorctl against the test panel, as a person would run it: each run is a process of
// its own with a throw-away store (the real keyring of the test session holds the
// token), and everything it prints and stores is checked for secrets.

#include "support/panel_fixture.h"
#include "utils/json.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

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

    // Runs lunorctl on the test panel with this test's store.
    Outcome lunorctl(const QStringList &verbs, const QString &store = {}) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lunor.*=true"));
        process.setProcessEnvironment(environment);
        const QStringList options = {QStringLiteral("--origin"), QString::fromStdString(panel().httpsOrigin()),
                                     QStringLiteral("--ca"), QString::fromStdString(panel().caPath()),
                                     QStringLiteral("--data-dir"), store.isEmpty() ? storeDir() : store};
        process.start(QStringLiteral(LUNOR_BIN_DIR "/lunorctl"), options + verbs);
        Outcome outcome;
        if (!process.waitForFinished(60000)) {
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
    const Outcome run = lunorctl({"login", "demo", "lunor-demo", "then", "profile", "then", "profile"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 3) << run.lines.join('\n').toStdString();
    const QString token = QString::fromLatin1(QByteArray::fromStdString(
        std::string(R"({"u":"demo","p":"lunor-demo"})")).toBase64(QByteArray::Base64UrlEncoding));
    EXPECT_EQ(run.lines[0], QStringLiteral(R"({"token":"%1"})").arg(token));
    for (int i : {1, 2}) {
        EXPECT_TRUE(run.lines[i].startsWith(R"({"id":"demo","name":"demo","expire_date":")")) << run.lines[i].toStdString();
        EXPECT_TRUE(run.lines[i].endsWith(R"(,"device_limit":"2"})")) << run.lines[i].toStdString();
    }

    // A later run finds the session in the keyring; the store's files never held it.
    const Outcome later = lunorctl({"profile"});
    EXPECT_EQ(later.exitCode, 0) << later.lines.join('\n').toStdString() << later.errors.toStdString();
    const QByteArray stored = storeContents();
    EXPECT_FALSE(stored.isEmpty());
    for (const QByteArray &secret : {utf8("lunor-demo"), token.toLatin1(), token.toLatin1().left(16)}) {
        EXPECT_FALSE(stored.contains(secret)) << secret.constData();
        EXPECT_FALSE(run.errors.toUtf8().contains(secret)) << secret.constData();
        EXPECT_FALSE(later.errors.toUtf8().contains(secret)) << secret.constData();
    }
}

TEST_F(Lunorctl, ErrorWordsAndExitCodes)
{
    const Outcome wrong = lunorctl({"login", "demo", "wrong"});
    EXPECT_EQ(wrong.lines, QStringList{"error: login_faild"});
    EXPECT_NE(wrong.exitCode, 0);

    const Outcome signedOut = lunorctl({"call", "/api/nope"});
    EXPECT_EQ(signedOut.lines, QStringList{"error: unauthorized"});
    EXPECT_NE(signedOut.exitCode, 0);

    const Outcome signedIn = lunorctl({"login", "demo", "lunor-demo", "then", "call", "/api/nope"});
    ASSERT_EQ(signedIn.lines.size(), 2);
    EXPECT_EQ(signedIn.lines[1], "error: unknown_endpoint");
    EXPECT_NE(signedIn.exitCode, 0);

    // Only the last verb decides the exit code.
    const Outcome recovered = lunorctl({"call", "/api/nope", "then", "call", "/api/logout"});
    EXPECT_EQ(recovered.lines, (QStringList{"error: unknown_endpoint", R"({"status":"ok"})"}));
    EXPECT_EQ(recovered.exitCode, 0);

    const Outcome query = lunorctl({"call", "/api/get-home-section", "{}", R"({"type":3})"});
    EXPECT_EQ(query.lines, QStringList{R"({"status":"ok","type":"vod","data":[]})"});

    for (const QStringList &bad : {QStringList{"frobnicate"}, QStringList{"login", "demo"}, QStringList{"profile", "then"},
                                   QStringList{"call", "/api/x", "[1]"}}) {
        const Outcome outcome = lunorctl(bad);
        EXPECT_NE(outcome.exitCode, 0) << bad.join(' ').toStdString();
    }
}

TEST_F(Lunorctl, ProbeShowsTheRefusal)
{
    const QString refused = QString::fromStdString(
        panel().httpsOrigin() + TestPanel::streamTarget("live", "demo", "lunor-demo", "113.ts"));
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

    const Outcome run = lunorctl({"login", "demo", "lunor-demo", "then", "playlist", "then", "playlist", "then", "vod",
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
            EXPECT_TRUE(episode.textOf(u"url").contains(QStringLiteral("/series/demo/lunor-demo/")));
    }
    EXPECT_FALSE(run.errors.contains(QStringLiteral("lunor-demo")));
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

    const QString live = QString::fromStdString(panel().httpsOrigin()) + QStringLiteral("/live/demo/lunor-demo/101.ts");
    const QString film = QString::fromStdString(panel().httpsOrigin()) + QStringLiteral("/movie/demo/lunor-demo/2002.mp4");
    const Outcome run = lunorctl({"login", "demo", "lunor-demo", "then", "history", "add", "101", "News", live, "--live",
                                  "then", "history", "resume", film, "600", "3600", "then", "history", "open", "101",
                                  "then", "history", "open", "102", "then", "history", "open", "102", "then",
                                  "history", "top", "then", "history", "resumes", "then", "history", "usage", "then",
                                  "history", "last-channel", "then", "history", "reminders", "then", "history", "resume",
                                  film, "5"});
    ASSERT_EQ(run.lines.size(), 12) << run.errors.toStdString();
    const lunor::Json recent = lunor::Json::parse(QStringView(run.lines[1])).value_or(lunor::Json());
    EXPECT_EQ(recent.at(0).textOf(u"url"), live);
    EXPECT_EQ(recent.at(0).textOf(u"isLive"), QStringLiteral("true"));
    EXPECT_EQ(run.lines[2], QStringLiteral(R"({"id":"%1","pos":600,"dur":3600})").arg(film));
    EXPECT_EQ(run.lines[6], QStringLiteral(R"(["102","101"])"));
    EXPECT_EQ(run.lines[7], QStringLiteral(R"([{"id":"%1","pos":600,"dur":3600}])").arg(film));
    EXPECT_EQ(run.lines[8], QStringLiteral(R"({"today":0,"total":0})"));
    EXPECT_EQ(run.lines[9], QStringLiteral("null"));
    EXPECT_EQ(run.lines[10], QStringLiteral("[]"));
    EXPECT_TRUE(run.lines[11].startsWith("error: ")) << run.lines[11].toStdString();
    EXPECT_FALSE(storeContents().contains("lunor-demo"));
}

TEST_F(Lunorctl, CatchupTextsAndLogout)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString start = QString::number(now - 7200);
    const QString stop = QString::number(now - 3600);
    const Outcome run = lunorctl({"login", "demo", "lunor-demo", "then", "catchup", "101", start, stop,
                                  "then", "texts", "refusal", "MAX_CONNECTIONS", "2",
                                  "then", "logout", "then", "profile"});
    ASSERT_EQ(run.lines.size(), 5) << run.lines.join('\n').toStdString() << run.errors.toStdString();
    // An ended programme of a channel with an archive: the time-shift address of 60 minutes.
    EXPECT_TRUE(run.lines[1].contains(QStringLiteral("/timeshift/demo/lunor-demo/60/"))) << run.lines[1].toStdString();
    EXPECT_TRUE(run.lines[1].endsWith(QStringLiteral(R"(/101.m3u8","recorded":true})"))) << run.lines[1].toStdString();
    EXPECT_EQ(run.lines[2], QStringLiteral(R"({"title":"Too many devices","message":"All 2 devices on this account )"
                                           R"(are watching. Stop one in My account.","account":true})"));
    // The sign-out notice is answered locally, the token is gone, and the session with it.
    EXPECT_EQ(run.lines[3], QStringLiteral(R"({"token":null,"signedOut":true})"));
    EXPECT_EQ(run.lines[4], QStringLiteral("error: unauthorized"));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(panel().log("/api/logout").empty());
    EXPECT_FALSE(run.errors.contains(QStringLiteral("lunor-demo")));
}
