// Sign-in against the test panel: the form model with good and wrong credentials, and
// QR pairing through the whole pipeline (approve, deny, expiry, a slowed-down start),
// with the screen's timers on the virtual clock and the requests on loopback.

#include "providers/auth_provider.h"
#include "providers/connectivity_notifier.h"
#include "screens/signin/qr_show_state.h"
#include "services/api_service.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "services/session_guard.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"

#include "platform/linux_services.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <simdjson.h>

#include <gtest/gtest.h>

using namespace lunor;
using namespace std::chrono_literals;
using lunor::test::TestPanel;
using Phase = QrShowScreenState::Phase;

namespace {

QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

class SigninPanel : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<TestPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        panel().reset();
        panel().clearLog();
        HttpClient::setTestCaFile(QString::fromStdString(panel().caPath()));
        SablewaveBackend::resetForTests();
        ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel().httpsOrigin()))));
        m_previousSecure = platform::Registry::instance().get<platform::SecureStore>();
        m_previousPrefs = platform::Registry::instance().get<platform::Preferences>();
        platform::Registry::instance().provide<platform::SecureStore>(std::make_shared<lunor::test::MemorySecureStore>());
        platform::Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
        LocalStorage::resetForTests();
        SessionGuard::resetForTests();
        blockingWait(LocalStorage::init(m_dir.path()));
        logLines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("lunor.*.debug=true"));
        m_previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            logLines().append(text);
        });
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previousHandler);
        QLoggingCategory::setFilterRules(QString());
        Clock::setInstance(nullptr);
        SablewaveBackend::resetForTests();
        SablewaveBackend::setOriginForTests(QUrl());
        HttpClient::setTestCaFile(QString());
        LocalStorage::resetForTests();
        SessionGuard::resetForTests();
        platform::Registry::instance().provide<platform::SecureStore>(m_previousSecure);
        platform::Registry::instance().provide<platform::Preferences>(m_previousPrefs);
    }

    static TestPanel &panel() { return *s_panel; }

    // POST /__control/qr?<query>; answers the latest pairing's field `field`.
    static std::string qrControl(const std::string &query, const std::string &field = "pair_code")
    {
        httplib::Client client("127.0.0.1", panel().httpPort());
        client.set_read_timeout(10);
        const auto result = client.Post(("/__control/qr?" + query).c_str());
        if (!result || result->status != 200) {
            ADD_FAILURE() << "control " << query << " refused: " << (result ? result->body : "no answer");
            return {};
        }
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        std::string_view value;
        if (parser.parse(result->body).get(root) || root["latest"][field].get(value))
            return {};
        return std::string(value);
    }

    static bool logMentions(const QString &secret)
    {
        for (const QString &line : logLines())
            if (line.contains(secret))
                return true;
        return false;
    }

    QTemporaryDir m_dir;

private:
    std::shared_ptr<platform::SecureStore> m_previousSecure;
    std::shared_ptr<platform::Preferences> m_previousPrefs;
    QtMessageHandler m_previousHandler = nullptr;
    static std::unique_ptr<TestPanel> s_panel;
};

std::unique_ptr<TestPanel> SigninPanel::s_panel;

struct LoginOutcome
{
    bool done = false;
    bool ok = false;
    QStringList alerts;
};

LoginOutcome signIn(const QString &user, const QString &password)
{
    AuthProvider auth;
    LoginOutcome out;
    auth.setAlert([&](const QString &, const QString &text) { out.alerts.append(text); });
    auth.updateLogin(user);
    auth.updatePassword(password);
    detach(auth.login({}, [&] { out.done = out.ok = true; }, [&] { out.done = true; }), "login");
    EXPECT_TRUE(QTest::qWaitFor([&] { return out.done; }, 20000));
    EXPECT_FALSE(auth.isLoading());
    QTest::qWait(50); // the background token write
    return out;
}

TEST_F(SigninPanel, LoginSucceedsAndFails)
{
    const QString password = QString::fromLatin1(lunor::test::kEdgePassword);
    const LoginOutcome wrong = signIn(QStringLiteral(" edge "), QStringLiteral("not-it"));
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.alerts, QStringList{QStringLiteral("Incorrect login or password.")});
    EXPECT_EQ(LocalStorage::getToken(), std::nullopt);

    const LoginOutcome good = signIn(QStringLiteral(" edge "), password);
    EXPECT_TRUE(good.ok);
    EXPECT_TRUE(good.alerts.isEmpty());
    const QString token = SablewaveBackend::token(QStringLiteral("edge"), password);
    EXPECT_EQ(LocalStorage::getToken(), token);

    EXPECT_FALSE(logMentions(password));
    EXPECT_FALSE(logMentions(token));
    EXPECT_FALSE(logMentions(QStringLiteral("not-it")));
}

TEST_F(SigninPanel, UntrustedCertificateIsTlsNotNetwork)
{
    // The panel's certificate is not trusted: a failed check keeps its own word through
    // the service pipeline (the sign-in and QR texts about the clock), and the panel
    // still counts as unreachable.
    HttpClient::setTestCaFile(QString());
    SablewaveBackend::resetForTests();
    ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel().httpsOrigin()))));
    QString code;
    try {
        Json body = Json::object({{QStringLiteral("login"), QStringLiteral("edge")},
                                  {QStringLiteral("password"), QString::fromLatin1(lunor::test::kEdgePassword)}});
        blockingWait(ApiService().post(QStringLiteral("/api/login"), std::move(body)));
    } catch (const ApiException &e) {
        code = e.code();
    }
    EXPECT_EQ(code, QStringLiteral("tls"));
    EXPECT_TRUE(ConnectivityNotifier::instance().isOffline());
    ConnectivityNotifier::instance().resetForTests();
}

class Pairing : public SigninPanel
{
protected:
    void SetUp() override
    {
        SigninPanel::SetUp();
        Clock::setInstance(m_clock);
        qr = std::make_unique<QrShowScreenState>();
    }
    void TearDown() override
    {
        qr.reset();
        SigninPanel::TearDown();
    }
    bool waitFor(Phase phase) { return QTest::qWaitFor([&] { return qr->phase() == phase; }, 20000); }
    int starts() { return int(panel().log("/qr/start").size()); }
    // One poll interval on the virtual clock, then the poll's reply.
    void nextPoll()
    {
        const auto polls = panel().log("/qr/poll").size();
        m_clock->advance(qr->interval() + qr->backoff());
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel().log("/qr/poll").size() > polls && !qr->isPolling(); }, 20000));
        QTest::qWait(20);
    }

    std::shared_ptr<VirtualClock> m_clock = std::make_shared<VirtualClock>();
    std::unique_ptr<QrShowScreenState> qr;
};

TEST_F(Pairing, ApprovedSignsInWithinOnePollInterval)
{
    qr->open();
    ASSERT_TRUE(waitFor(Phase::Waiting));
    EXPECT_EQ(qr->pairCode().toStdString(), qrControl(""));
    EXPECT_EQ(qrControl("", "state"), "pending");
    nextPoll();
    EXPECT_EQ(qr->phase(), Phase::Waiting);

    qrControl("approve=1");
    EXPECT_EQ(qrControl("", "state"), "approved");
    nextPoll();
    ASSERT_TRUE(waitFor(Phase::Success));
    const QString token = SablewaveBackend::token(QStringLiteral("edge"), QString::fromLatin1(lunor::test::kEdgePassword));
    EXPECT_EQ(LocalStorage::getToken(), token);
    EXPECT_EQ(qrControl("", "state"), "consumed");
    EXPECT_FALSE(logMentions(token));
    EXPECT_FALSE(logMentions(QString::fromLatin1(lunor::test::kEdgePassword)));
}

TEST_F(Pairing, DeniedShowsItsPhase)
{
    qr->open();
    ASSERT_TRUE(waitFor(Phase::Waiting));
    qrControl("deny=1");
    nextPoll();
    ASSERT_TRUE(waitFor(Phase::Denied));
    EXPECT_EQ(qr->infoTitle(), QStringLiteral("Sign-in was declined on the phone"));
    EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
}

TEST_F(Pairing, ExpiryRenewsOnceThenShowsExpired)
{
    qrControl("expires_in=30");
    qr->open();
    ASSERT_TRUE(waitFor(Phase::Waiting));
    EXPECT_EQ(qr->lifetime(), 30s);
    const QString first = qr->pairCode();
    qrControl("expire=1");
    nextPoll(); // "expired_token": renewed by itself
    ASSERT_TRUE(QTest::qWaitFor([&] { return qr->phase() == Phase::Waiting && qr->pairCode() != first; }, 20000));
    EXPECT_EQ(starts(), 2);
    qrControl("expire=1");
    nextPoll();
    ASSERT_TRUE(waitFor(Phase::Expired));
    EXPECT_EQ(qr->infoTitle(), QStringLiteral("Code expired"));
    EXPECT_EQ(starts(), 2);
}

TEST_F(Pairing, SlowedDownStartRetriesLater)
{
    qrControl("slow_down=1");
    qr->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qr->reconnecting(); }, 20000));
    EXPECT_EQ(qr->phase(), Phase::Starting);
    EXPECT_EQ(qr->statusLine(), QStringLiteral("Reconnecting…"));
    m_clock->advance(14s);
    QTest::qWait(50);
    EXPECT_EQ(starts(), 1);
    m_clock->advance(1s);
    ASSERT_TRUE(waitFor(Phase::Waiting));
    EXPECT_EQ(starts(), 2);
    EXPECT_FALSE(qr->reconnecting());
}

} // namespace
