/*
 * Holds the texts, highlight and busy flag of the sign-in screen and turns keys and button presses
 * into focus moves or a login attempt. Key events are normalised, then move the highlight through
 * focusNode(), which also asks the view to move keyboard focus. Field texts stay here until a
 * field is submitted or submit() passes both to the auth provider, whose callbacks clear the busy
 * flag and, on success, replace the screen. Signing in by phone runs through a pushed route but
 * leads to the same page.
 */
#include "screens/signin/login_state.h"

#include "platform/ui/navigator.h"
#include "providers/auth_provider.h"
#include "screens/signin/signin_dialogs.h"
#include "services/local_storage.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/remote_keys.h"

namespace lunor {

namespace {
const QString kDiscover = QStringLiteral("/discover");
const QUrl kQrSource{QStringLiteral("qrc:/Lunor/screens/signin/qr_show_screen.qml")};
} // namespace

LoginState::LoginState(QObject *parent)
    : QObject(parent)
{
}

LoginState::~LoginState() = default;

ui::Navigator &LoginState::navigator() const
{
    return m_navigator ? *m_navigator : ui::Navigator::instance();
}

AuthProvider &LoginState::auth() const
{
    return m_auth ? *m_auth : AuthProvider::instance();
}

void LoginState::setLoginText(const QString &text)
{
    // The comparison keeps a two-way binding from signalling back and forth when the view writes
    // the same text again.
    if (m_loginText == text)
        return;
    m_loginText = text;
    emit textsChanged();
}

void LoginState::setPasswordText(const QString &text)
{
    if (m_passwordText == text)
        return;
    m_passwordText = text;
    emit textsChanged();
}

QString LoginState::buttonLabel() const
{
    return m_busy ? QStringLiteral("Signing in") : QStringLiteral("Sign in");
}

QString LoginState::webAddress()
{
    return QStringLiteral(LUNOR_WEB_ADDRESS);
}

void LoginState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void LoginState::setCurrentNode(int index)
{
    if (m_currentNode == index)
        return;
    m_currentNode = index;
    emit currentNodeChanged();
}

void LoginState::focusNode(int index)
{
    // The request goes out even if the highlight is already on this index, so lost keyboard focus
    // can be regained. If the view answers at once through helpFocused() or phoneFocused(), the
    // call below finds nothing left to change.
    emit focusRequested(index);
    setCurrentNode(index);
}

bool LoginState::handleKeyPress(const ui::KeyInput &key)
{
    using ui::LogicalKey;
    if (!key.isDown())
        return false;
    // Position in the cycle user name, password, button; none for -1 and the help link.
    const int position = (m_currentNode >= UserName && m_currentNode <= Button) ? m_currentNode : -1;
    if (key.key == LogicalKey::Up) {
        // Adding 2 modulo 3 is one step back: 0 goes to 2, 1 to 0 and 2 to 1.
        focusNode(position < 0 ? Button : (position + 2) % 3);
        return true;
    }
    if (key.key == LogicalKey::Down) {
        // One step forward, wrapping from the button (2) to the user name (0).
        focusNode(position < 0 ? UserName : (position + 1) % 3);
        return true;
    }
    const bool onLink = m_currentNode == Phone || m_currentNode == Help;
    // Left and Right in the two text fields match neither branch and end as not handled, which
    // leaves them free to move the text cursor.
    if (key.key == LogicalKey::Left && (m_currentNode == Button || m_currentNode == Help)) {
        focusNode(Phone);
        return true;
    }
    if (key.key == LogicalKey::Right && (m_currentNode == Button || m_currentNode == Phone)) {
        focusNode(Help);
        return true;
    }
    if (remote_keys::isSelectKey(key.key) && (m_currentNode == Button || onLink))
        return false; // the focused control activates itself
    // With nothing highlighted, the select key leads to the first field instead of activating
    // anything.
    if (key.key == LogicalKey::Select && m_currentNode == None) {
        focusNode(UserName);
        return true;
    }
    return false;
}

bool LoginState::handleKeyEvent(QObject *keyEvent)
{
    const auto key = ui::normaliseQuickKey(keyEvent, true);
    // An event that gives no normalised key counts as not handled.
    return key && handleKeyPress(*key);
}

bool LoginState::handleSelect(const ui::KeyInput &key)
{
    // A press while a login is running is still reported as handled, though submit() then does
    // nothing.
    if (!key.isDown() || !remote_keys::isSelectKey(key.key) || m_currentNode != Button)
        return false;
    submit();
    return true;
}

bool LoginState::handleSelectEvent(QObject *keyEvent)
{
    const auto key = ui::normaliseQuickKey(keyEvent, true);
    return key && handleSelect(*key);
}

void LoginState::submitLoginField()
{
    auth().updateLogin(m_loginText);
    focusNode(Password);
}

void LoginState::submitPasswordField()
{
    auth().updatePassword(m_passwordText);
    // Enter in the password field moves on to the button; the login itself takes a further press.
    focusNode(Button);
}

void LoginState::helpFocused()
{
    // Records the highlight without focusNode(): the link already has the focus, so requesting it
    // again is not needed.
    setCurrentNode(Help);
}

void LoginState::phoneFocused()
{
    setCurrentNode(Phone);
}

void LoginState::submit()
{
    // One attempt at a time; repeated presses are dropped, not queued.
    if (m_busy)
        return;
    // Passed on again here because the arrow keys can leave a field without its submit handler
    // having run.
    auth().updateLogin(m_loginText);
    auth().updatePassword(m_passwordText);
    doLogin();
}

void LoginState::doLogin()
{
    // Set before login() is called, so a callback that runs at once finds the flag on and can
    // clear it.
    setBusy(true);
    // The callbacks may run after the screen is gone, so they capture guarded pointers instead of
    // this.
    QPointer<LoginState> self(this);
    ui::Navigator *nav = &navigator();
    QPointer<ui::Navigator> navGuard(nav);
    detach(auth().login([self] { return !self.isNull(); },
                        [self, navGuard] {
                            // Navigation depends on the navigator alone. Replacing the route may
                            // destroy this state, so self is tested afterwards.
                            if (navGuard)
                                navGuard->pushReplacementNamed(kDiscover);
                            if (self)
                                self->setBusy(false);
                        },
                        [self] {
                            if (self)
                                self->setBusy(false);
                        }),
           "Sign-in");
}

ui::Route *LoginState::makeQrRoute()
{
    return makeCinemaPageRoute(kQrSource, {}, QStringLiteral("QrShowScreen"));
}

QCoro::Task<> LoginState::qrSignIn()
{
    QPointer<LoginState> self(this);
    QPointer<ui::Navigator> nav(&navigator());
    const QVariant result = co_await nav->push(makeQrRoute());
    if (!self || !nav)
        co_return;
    // Either a bool true from the page or a non-empty stored token is enough, so a page closed
    // without an answer still leads on when a token is in the store.
    const bool approved = result.typeId() == QMetaType::Bool && result.toBool();
    const auto token = LocalStorage::getToken();
    if (approved || (token && !token->isEmpty()))
        nav->pushReplacementNamed(kDiscover);
}

void LoginState::openQrSignIn()
{
    detach(qrSignIn(), "Sign-in by phone");
}

void LoginState::openPasswordReset()
{
    detach(signin_dialogs::showPasswordHelp(navigator()), "Password help");
}

bool LoginState::twoColumns(qreal width, qreal height)
{
    // 1280 x 720 gives two columns; 800 x 600 is too narrow, and 1000 x 1000 is not wider than it
    // is high.
    return width > height && width >= 900;
}

} // namespace lunor
