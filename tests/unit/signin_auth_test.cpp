// The sign-in form model: the error-word table, the request body, the success order,
// re-entrancy, failures before the reply, a form that left the screen, and that the
// password and the token never reach the log.

#include "providers/auth_provider.h"
#include "services/api_service.h"
#include "services/sablewave_backend.h"

#include "signin_test_support.h"

#include <QSignalSpy>

#include <stdexcept>

using namespace lunor;
using lunor::test::ScriptedService;
using lunor::test::SigninLogCapture;

namespace {

const QString kPassword = QStringLiteral(" pw s3cret ");

struct Alert
{
    QString title;
    QString text;
};

class AuthModel : public lunor::test::SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        auth.setPost(service.postFn());
        auth.setDeviceFields([this]() -> QCoro::Task<Json> {
            if (fieldsFail)
                throw std::runtime_error("the device uid could not be stored");
            co_return Json::object({{QStringLiteral("device"), QStringLiteral("Living room")},
                                    {QStringLiteral("uid"), QStringLiteral("u-1")}});
        });
        auth.setAlert([this](const QString &title, const QString &text) { alerts.push_back({title, text}); });
    }

    // Runs one sign-in and says which callback ran.
    void login(bool shown = true)
    {
        okRuns = failRuns = 0;
        detach(auth.login([shown] { return shown; }, [this] { ++okRuns; loadingInOk = auth.isLoading(); },
                          [this] { ++failRuns; }),
               "test login");
    }

    AuthProvider auth;
    ScriptedService service;
    std::vector<Alert> alerts;
    bool fieldsFail = false;
    int okRuns = 0;
    int failRuns = 0;
    bool loadingInOk = false;
};

TEST_F(AuthModel, ErrorWordsAndRepliesGiveTheirAlert)
{
    const QString trouble = QStringLiteral("LUNOR is having trouble right now. Please try again shortly.");
    const QString unexpected = QStringLiteral("Unexpected response from the server.");
    struct Case
    {
        const char *what;
        std::optional<QString> word; // an ApiException with this word, else the reply
        Json reply;
        QString text;
    };
    const std::vector<Case> cases{
        {"login_faild", QStringLiteral("login_faild"), {}, QStringLiteral("Incorrect login or password.")},
        {"device limit", QStringLiteral("device_limit_reached"), {},
         QStringLiteral("All device slots on this account are in use. Sign out on another device or contact support.")},
        {"network", QStringLiteral("network"), {},
         QStringLiteral("Can't reach LUNOR. Check your internet connection and try again.")},
        {"tls", QStringLiteral("tls"), {},
         QStringLiteral("Couldn't open a secure connection. Check that the date and time on this device are correct, then try again.")},
        {"other word", QStringLiteral("xyz"), {}, trouble},
        {"a list", std::nullopt, Json::array({Json("token")}), unexpected},
        {"no token", std::nullopt, Json::object({{QStringLiteral("status"), QStringLiteral("ok")}}), unexpected},
        {"empty token", std::nullopt, Json::object({{QStringLiteral("token"), QString()}}), unexpected},
        {"number token", std::nullopt, Json::object({{QStringLiteral("token"), 5}}), unexpected},
    };
    for (const Case &c : cases) {
        alerts.clear();
        auth.updateLogin(QStringLiteral("bob"));
        auth.updatePassword(kPassword);
        login();
        ASSERT_EQ(service.pending(), 1) << c.what;
        if (c.word)
            service.fail(std::make_exception_ptr(ApiException(*c.word, QStringLiteral("{status: err, msg: x}"))));
        else
            service.reply(c.reply);
        settle();
        EXPECT_EQ(failRuns, 1) << c.what;
        EXPECT_EQ(okRuns, 0) << c.what;
        ASSERT_EQ(alerts.size(), 1u) << c.what;
        EXPECT_EQ(alerts[0].title, QStringLiteral("Login Failed"));
        EXPECT_EQ(alerts[0].text, c.text) << c.what;
        EXPECT_FALSE(auth.isLoading()) << c.what;
        // A failed sign-in keeps what was handed over.
        EXPECT_EQ(auth.loginText(), QStringLiteral("bob"));
        EXPECT_EQ(auth.password(), kPassword);
        EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
    }
    EXPECT_EQ(AuthProvider::loginErrorMessage(QString()), trouble);
    EXPECT_FALSE(SigninLogCapture::mentions(kPassword.trimmed()));
}

TEST_F(AuthModel, BodyIsTrimmedLoginExactPasswordAndDeviceFields)
{
    for (const auto &[login, password, sentLogin] :
         std::vector<std::tuple<QString, QString, QString>>{{QStringLiteral(" bob "), kPassword, QStringLiteral("bob")},
                                                            {QString(), QString(), QString()}}) {
        auth.updateLogin(login);
        auth.updatePassword(password);
        this->login();
        ASSERT_EQ(service.pending(), 1);
        const Json body = service.requests.back().body;
        EXPECT_EQ(service.requests.back().path, QStringLiteral("/api/login"));
        EXPECT_EQ(body[u"login"].string(), sentLogin);
        EXPECT_EQ(body[u"password"].string(), password);
        EXPECT_EQ(body[u"device"].string(), QStringLiteral("Living room"));
        EXPECT_EQ(body[u"uid"].string(), QStringLiteral("u-1"));
        service.fail(std::make_exception_ptr(ApiException(QStringLiteral("login_faild"))));
        settle();
    }
}

TEST_F(AuthModel, SuccessOrderStoresTokenClearsTextsAndFlag)
{
    const QString token = SablewaveBackend::token(QStringLiteral("bob"), kPassword);
    blockingWait(LocalStorage::setToken(QStringLiteral("old")));
    SessionGuard::reportUnauthorized(QStringLiteral("old"));
    ASSERT_TRUE(SessionGuard::reported());
    auth.updateLogin(QStringLiteral("bob"));
    auth.updatePassword(kPassword);
    QSignalSpy changes(&auth, &AuthProvider::changed);

    // The secure write stays pending, yet the token is readable in the callback.
    std::optional<QString> tokenInOk;
    bool writeDone = false;
    auth.setStoreToken([&](QString t) -> QCoro::Task<> {
        co_await LocalStorage::setToken(t);
        co_await Clock::instance().sleep(std::chrono::seconds(1));
        writeDone = true;
    });
    detach(auth.login({}, [&] { tokenInOk = LocalStorage::getToken(); loadingInOk = auth.isLoading(); ++okRuns; },
                      [&] { ++failRuns; }),
           "test login");
    service.reply(Json::object({{QStringLiteral("token"), token}}));
    settle();
    EXPECT_EQ(okRuns, 1);
    EXPECT_EQ(failRuns, 0);
    EXPECT_EQ(tokenInOk, token);
    EXPECT_FALSE(writeDone);
    EXPECT_TRUE(loadingInOk); // the callback runs before the flag clears
    EXPECT_FALSE(auth.isLoading());
    EXPECT_FALSE(SessionGuard::reported());
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(auth.loginText().isEmpty());
    EXPECT_TRUE(auth.password().isEmpty());
    EXPECT_TRUE(alerts.empty());
    m_clock->advance(std::chrono::seconds(1));
    EXPECT_TRUE(writeDone);

    EXPECT_FALSE(SigninLogCapture::mentions(token));
    EXPECT_FALSE(SigninLogCapture::mentions(kPassword.trimmed()));
}

TEST_F(AuthModel, SecondLoginWhileRunningDoesNothing)
{
    login();
    ASSERT_EQ(service.pending(), 1);
    int secondCallbacks = 0;
    detach(auth.login({}, [&] { ++secondCallbacks; }, [&] { ++secondCallbacks; }), "second");
    EXPECT_EQ(service.pending(), 1);
    EXPECT_EQ(secondCallbacks, 0);
    service.reply(Json::object({{QStringLiteral("token"), QStringLiteral("dG9rZW4=")}}));
    settle();
    EXPECT_EQ(okRuns, 1);
    EXPECT_EQ(secondCallbacks, 0);
    EXPECT_FALSE(auth.isLoading());
}

TEST_F(AuthModel, FailureBeforeTheReplyIsShownAndClearsTheFlag)
{
    fieldsFail = true;
    login();
    settle();
    EXPECT_EQ(service.pending(), 0);
    EXPECT_EQ(failRuns, 1);
    EXPECT_EQ(okRuns, 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, QStringLiteral("LUNOR is having trouble right now. Please try again shortly."));
    EXPECT_FALSE(auth.isLoading());
}

TEST_F(AuthModel, FormGoneBeforeTheReplyShowsNoAlertButRunsTheCallback)
{
    for (const bool succeed : {false, true}) {
        alerts.clear();
        login(false);
        if (succeed)
            service.reply(Json::object({{QStringLiteral("token"), QStringLiteral("dG9rZW4=")}}));
        else
            service.reply(Json::object());
        settle();
        EXPECT_TRUE(alerts.empty()) << succeed;
        EXPECT_EQ(okRuns, succeed ? 1 : 0);
        EXPECT_EQ(failRuns, succeed ? 0 : 1);
        EXPECT_FALSE(auth.isLoading());
    }
}

} // namespace
