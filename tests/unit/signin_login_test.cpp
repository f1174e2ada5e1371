// The sign-in screen's state: the key table, one sign-in per press while busy, the
// phone road's outcomes and the field submits.

#include "platform/ui/navigator.h"
#include "providers/auth_provider.h"
#include "screens/signin/login_state.h"
#include "services/api_service.h"

#include "signin_test_support.h"

#include <QSignalSpy>

using namespace lunor;
using lunor::test::ScriptedService;
using lunor::ui::KeyKind;
using lunor::ui::LogicalKey;
using lunor::ui::makeKey;

namespace {

class LoginScreen : public lunor::test::SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        auth.setPost(service.postFn());
        auth.setDeviceFields([]() -> QCoro::Task<Json> { co_return Json::object(); });
        auth.setAlert([this](const QString &, const QString &text) { alerts.append(text); });
        nav.setRouteFactory([this](const QString &name) {
            named.append(name);
            ui::Route::Spec spec;
            spec.name = name;
            spec.screen = name;
            return new ui::Route(spec);
        });
        nav.push(new ui::Route(ui::Route::Spec{}));
        state = new LoginState;
        state->setNavigator(&nav);
        state->setAuth(&auth);
    }
    void TearDown() override
    {
        delete state.data();
        SigninStoreTest::TearDown();
    }

    AuthProvider auth;
    ScriptedService service;
    ui::Navigator nav;
    QStringList named;
    QStringList alerts;
    QPointer<LoginState> state;
};

// Puts the highlight on `index` the way the screen does.
void highlight(LoginState &state, int index)
{
    if (index == LoginState::Help)
        state.helpFocused();
    else if (index == LoginState::Phone)
        state.phoneFocused();
    else if (index >= 0)
        state.focusNode(index);
}

TEST_F(LoginScreen, KeyTable)
{
    struct Case
    {
        int from;
        LogicalKey key;
        KeyKind kind;
        int to;
        bool handled;
    };
    const std::vector<Case> cases{
        {-1, LogicalKey::Down, KeyKind::Down, 0, true},
        {-1, LogicalKey::Up, KeyKind::Down, 2, true},
        {0, LogicalKey::Up, KeyKind::Down, 2, true},
        {0, LogicalKey::Down, KeyKind::Down, 1, true},
        {1, LogicalKey::Down, KeyKind::Down, 2, true},
        {2, LogicalKey::Down, KeyKind::Down, 0, true},
        {2, LogicalKey::Up, KeyKind::Down, 1, true},
        {4, LogicalKey::Up, KeyKind::Down, 2, true},
        {4, LogicalKey::Down, KeyKind::Down, 0, true},
        {-1, LogicalKey::Select, KeyKind::Down, 0, true},
        {-1, LogicalKey::Enter, KeyKind::Down, -1, false},
        {-1, LogicalKey::KeypadEnter, KeyKind::Down, -1, false},
        {-1, LogicalKey::GamepadA, KeyKind::Down, -1, false},
        {2, LogicalKey::Select, KeyKind::Down, 2, false},
        {2, LogicalKey::Enter, KeyKind::Down, 2, false},
        {4, LogicalKey::Select, KeyKind::Down, 4, false},
        {0, LogicalKey::Down, KeyKind::Up, 0, false},
        {0, LogicalKey::Down, KeyKind::Repeat, 0, false},
        {1, LogicalKey::Left, KeyKind::Down, 1, false},
        // The two links under the button: Left and Right from the button and between
        // them; from either, Up goes to the button and Down to the user name.
        {2, LogicalKey::Left, KeyKind::Down, 3, true},
        {2, LogicalKey::Right, KeyKind::Down, 4, true},
        {3, LogicalKey::Right, KeyKind::Down, 4, true},
        {4, LogicalKey::Left, KeyKind::Down, 3, true},
        {3, LogicalKey::Left, KeyKind::Down, 3, false},
        {4, LogicalKey::Right, KeyKind::Down, 4, false},
        {3, LogicalKey::Up, KeyKind::Down, 2, true},
        {3, LogicalKey::Down, KeyKind::Down, 0, true},
        {3, LogicalKey::Select, KeyKind::Down, 3, false},
        {2, LogicalKey::Left, KeyKind::Repeat, 2, false},
        {0, LogicalKey::Right, KeyKind::Down, 0, false},
    };
    for (const Case &c : cases) {
        LoginState s;
        highlight(s, c.from);
        QSignalSpy focus(&s, &LoginState::focusRequested);
        const bool handled = s.handleKeyPress(makeKey(c.key, c.kind));
        const QString what = QStringLiteral("%1 %2 %3").arg(c.from).arg(ui::logicalKeyName(c.key)).arg(int(c.kind));
        EXPECT_EQ(handled, c.handled) << qPrintable(what);
        EXPECT_EQ(s.currentNode(), c.to) << qPrintable(what);
        if (c.handled) {
            ASSERT_EQ(focus.count(), 1) << qPrintable(what);
            EXPECT_EQ(focus.at(0).at(0).toInt(), c.to);
        }
    }
}

TEST_F(LoginScreen, SelectWhileBusySignsInOnceAndFailureKeepsTexts)
{
    state->setLoginText(QStringLiteral("bob"));
    state->setPasswordText(QStringLiteral("pw"));
    state->focusNode(LoginState::Button);
    EXPECT_FALSE(state->handleSelect(makeKey(LogicalKey::Select, KeyKind::Up)));
    EXPECT_TRUE(state->handleSelect(makeKey(LogicalKey::Select)));
    EXPECT_TRUE(state->busy());
    EXPECT_EQ(state->buttonLabel(), QStringLiteral("Signing in"));
    EXPECT_TRUE(state->handleSelect(makeKey(LogicalKey::Enter)));
    state->submit();
    EXPECT_EQ(service.requests.size(), 1u);

    service.fail(std::make_exception_ptr(ApiException(QStringLiteral("login_faild"))));
    settle();
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(state->buttonLabel(), QStringLiteral("Sign in"));
    EXPECT_EQ(state->loginText(), QStringLiteral("bob"));
    EXPECT_EQ(state->passwordText(), QStringLiteral("pw"));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Incorrect login or password.")});
    EXPECT_TRUE(named.isEmpty());
    // Not on the button: select is not the button's.
    state->focusNode(LoginState::Password);
    EXPECT_FALSE(state->handleSelect(makeKey(LogicalKey::Select)));
}

TEST_F(LoginScreen, SuccessReplacesWithDiscover)
{
    state->submit();
    service.reply(Json::object({{QStringLiteral("token"), QStringLiteral("dG9rZW4=")}}));
    settle();
    EXPECT_EQ(named, QStringList{QStringLiteral("/discover")});
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.currentRoute()->name(), QStringLiteral("/discover"));
}

TEST_F(LoginScreen, ScreenGoneBeforeTheReply)
{
    state->submit();
    delete state.data();
    service.reply(Json::object({{QStringLiteral("token"), QStringLiteral("dG9rZW4=")}}));
    settle();
    // The sign-in still completes; no alert, Discover opens.
    EXPECT_EQ(named, QStringList{QStringLiteral("/discover")});
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(LoginScreen, SubmittingFieldsMovesOnAndHandsOverWithoutSigningIn)
{
    state->setLoginText(QStringLiteral("anna"));
    state->submitLoginField();
    EXPECT_EQ(state->currentNode(), LoginState::Password);
    EXPECT_EQ(auth.loginText(), QStringLiteral("anna"));
    state->setPasswordText(QStringLiteral("first"));
    state->submitPasswordField();
    EXPECT_EQ(state->currentNode(), LoginState::Button);
    EXPECT_EQ(auth.password(), QStringLiteral("first"));
    EXPECT_TRUE(service.requests.empty());
    // Edits after a submit are what is sent.
    state->setLoginText(QStringLiteral(" anna2 "));
    state->setPasswordText(QStringLiteral("second"));
    state->submit();
    ASSERT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(service.requests[0].body[u"login"].string(), QStringLiteral("anna2"));
    EXPECT_EQ(service.requests[0].body[u"password"].string(), QStringLiteral("second"));
    service.fail(std::make_exception_ptr(ApiException(QStringLiteral("network"))));
    settle();
}

QCoro::Task<> runQr(LoginState *state, bool *done)
{
    co_await state->qrSignIn();
    *done = true;
}

TEST_F(LoginScreen, PhoneRoadTable)
{
    struct Case
    {
        QVariant result;
        bool tokenStored;
        bool screenGone;
        bool discover;
    };
    const std::vector<Case> cases{
        {true, false, false, true},   {true, true, false, true},  {false, false, false, false},
        {false, true, false, true},   {QVariant(), false, false, false}, {QVariant(), true, false, true},
        {true, true, true, false},    {QVariant(), true, true, false},
    };
    int i = 0;
    for (const Case &c : cases) {
        named.clear();
        if (!state) {
            state = new LoginState;
            state->setNavigator(&nav);
            state->setAuth(&auth);
        }
        if (c.tokenStored)
            blockingWait(LocalStorage::setToken(QStringLiteral("dG9rZW4=")));
        else
            blockingWait(LocalStorage::removeToken());
        const int depth = nav.depth();
        bool done = false;
        runQr(state, &done);
        ASSERT_EQ(nav.depth(), depth + 1) << i;
        EXPECT_EQ(nav.currentRoute()->screen(), QStringLiteral("QrShowScreen"));
        if (c.screenGone)
            delete state.data();
        nav.pop(c.result);
        settle();
        EXPECT_EQ(named.contains(QStringLiteral("/discover")), c.discover) << i;
        if (!c.screenGone) {
            EXPECT_TRUE(done) << i;
        }
        ++i;
    }
}

TEST_F(LoginScreen, LayoutColumns)
{
    EXPECT_FALSE(LoginState::twoColumns(899, 600));
    EXPECT_TRUE(LoginState::twoColumns(900, 600));
    EXPECT_FALSE(LoginState::twoColumns(900, 1200)); // portrait
}

} // namespace
