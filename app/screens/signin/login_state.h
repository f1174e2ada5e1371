#pragma once
// LoginState: the sign-in screen's state. The view lays out the card and forwards
// input; everything the screen decides is here and tested without a window.
//
// The highlight index `currentNode` says which element the screen's own focus points
// at: -1 none, 0 user name, 1 password, 2 Sign in button, 3 "Sign in with phone", 4 help
// link ("Forgot password"). It changes only through the key handler, through submitting
// a field and when a link gains focus; the view moves keyboard focus when focusRequested
// is emitted. Up and Down cycle through the fields and the button (from a link: Up to
// the button, Down to the user name); Left and Right on the button reach the phone link
// and the help link, and move between the two links.

#include "platform/ui/keys.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

namespace lunor::ui {
class Navigator;
class Route;
}

namespace lunor {

class AuthProvider;

class LoginState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString loginText READ loginText WRITE setLoginText NOTIFY textsChanged)
    Q_PROPERTY(QString passwordText READ passwordText WRITE setPasswordText NOTIFY textsChanged)
    Q_PROPERTY(int currentNode READ currentNode NOTIFY currentNodeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY busyChanged)
    Q_PROPERTY(QString webAddress READ webAddress CONSTANT)

public:
    enum Node { None = -1, UserName = 0, Password = 1, Button = 2, Phone = 3, Help = 4 };
    Q_ENUM(Node)

    explicit LoginState(QObject *parent = nullptr);
    ~LoginState() override;

    // Seams for tests; the application's navigator and AuthProvider otherwise.
    void setNavigator(ui::Navigator *navigator) { m_navigator = navigator; }
    void setAuth(AuthProvider *auth) { m_auth = auth; }

    QString loginText() const { return m_loginText; }
    void setLoginText(const QString &text);
    QString passwordText() const { return m_passwordText; }
    void setPasswordText(const QString &text);
    int currentNode() const { return m_currentNode; }
    bool busy() const { return m_busy; }
    QString buttonLabel() const;
    static QString webAddress();

    // The screen's key handler: true when the key is handled.
    bool handleKeyPress(const ui::KeyInput &key);
    Q_INVOKABLE bool handleKeyEvent(QObject *keyEvent);
    // The Sign in button's key listener: a select key while the button is highlighted.
    bool handleSelect(const ui::KeyInput &key);
    Q_INVOKABLE bool handleSelectEvent(QObject *keyEvent);

    // Focus the element of `index` and highlight it.
    Q_INVOKABLE void focusNode(int index);
    // Enter (or the keyboard's done action) in a field.
    Q_INVOKABLE void submitLoginField();
    Q_INVOKABLE void submitPasswordField();
    // The help link gained focus.
    Q_INVOKABLE void helpFocused();
    // The phone link gained focus.
    Q_INVOKABLE void phoneFocused();

    // The Sign in button's action.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void openQrSignIn();
    Q_INVOKABLE void openPasswordReset();

    // Two columns when landscape and at least 900 wide.
    Q_INVOKABLE static bool twoColumns(qreal width, qreal height);

    // The sign-in-by-phone road (awaitable for tests).
    QCoro::Task<> qrSignIn();

    // The QR screen's route.
    static ui::Route *makeQrRoute();

Q_SIGNALS:
    void textsChanged();
    void currentNodeChanged();
    void busyChanged();
    // The view moves keyboard focus to the element of `index`.
    void focusRequested(int index);

private:
    void doLogin();
    void setBusy(bool busy);
    void setCurrentNode(int index);
    ui::Navigator &navigator() const;
    AuthProvider &auth() const;

    QString m_loginText;
    QString m_passwordText;
    int m_currentNode = None;
    bool m_busy = false;
    ui::Navigator *m_navigator = nullptr;
    AuthProvider *m_auth = nullptr;
};

} // namespace lunor
