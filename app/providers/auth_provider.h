#pragma once
// AuthProvider: the model behind the sign-in form. It keeps the two texts the form
// handed over and a running flag, and signs in with them through "/api/login".
//
// - Success: the session guard's flag is cleared, the token goes to the local store
//   (readable at once, written to the secure store in the background), both texts are
//   emptied and the success callback runs.
// - Failure: one "Login Failed" alert with the text for the error word (only while the
//   form is still shown), then the failure callback. Every failure ends this way,
//   including failures before the reply (the device identity cannot be stored, say):
//   the form's busy state always clears.
// - The password and the token are never written to the log.

#include "utils/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace lunor {

class AuthProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString loginText READ loginText NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading)

public:
    static constexpr const char *kAlertTitle = "Login Failed";
    static constexpr const char *kUnexpectedText = "Unexpected response from the server.";

    // The seams: how requests are posted, where the device fields come from, how an
    // alert is shown and how the token is stored. The defaults are the application's.
    using PostFn = std::function<QCoro::Task<Json>(QString path, Json body)>;
    using FieldsFn = std::function<QCoro::Task<Json>()>;
    using AlertFn = std::function<void(const QString &title, const QString &text)>;
    using StoreTokenFn = std::function<QCoro::Task<>(QString token)>;

    explicit AuthProvider(QObject *parent = nullptr);

    // The application's instance (the QML singleton "AuthProvider").
    static AuthProvider &instance();

    void setPost(PostFn fn) { m_post = std::move(fn); }
    void setDeviceFields(FieldsFn fn) { m_fields = std::move(fn); }
    void setAlert(AlertFn fn) { m_alert = std::move(fn); }
    void setStoreToken(StoreTokenFn fn) { m_storeToken = std::move(fn); }

    QString loginText() const { return m_loginText; }
    // Kept as handed over; never exposed to QML.
    QString password() const { return m_password; }
    bool isLoading() const { return m_loading; }

    // Each notifies.
    Q_INVOKABLE void updateLogin(const QString &text);
    Q_INVOKABLE void updatePassword(const QString &text);

    // Signs in with the two texts. `stillShown` says whether the form is still on
    // screen when the reply is handled (no alert otherwise). Returns at once, running
    // no callback, while a sign-in is running.
    QCoro::Task<> login(std::function<bool()> stillShown, std::function<void()> onOk,
                        std::function<void()> onFail);

    // Stores the token; completes when the store has it.
    QCoro::Task<> persistToken(QString token);
    // The "Unexpected response from the server." alert, then the failure callback.
    void onErrorCallbackFallback(const std::function<bool()> &stillShown, const std::function<void()> &onFail);

    // The alert text for a service error word.
    static QString loginErrorMessage(const QString &code);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<Json> request();

    QString m_loginText;
    QString m_password;
    bool m_loading = false;
    PostFn m_post;
    FieldsFn m_fields;
    AlertFn m_alert;
    StoreTokenFn m_storeToken;
};

} // namespace lunor
