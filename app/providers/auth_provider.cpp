#include "providers/auth_provider.h"

#include "main/alert_dialog.h"
#include "screens/signin/signin_services.h"
#include "services/api_service.h"
#include "services/session_guard.h"
#include "utils/async.h"
#include "utils/log.h"

#include <exception>

namespace lunor {

namespace {

// Clears the running flag on every way out of a sign-in.
class LoadingScope
{
public:
    explicit LoadingScope(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~LoadingScope() { m_flag = false; }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;

private:
    bool &m_flag;
};

} // namespace

AuthProvider::AuthProvider(QObject *parent)
    : QObject(parent)
    , m_post(&signin_services::post)
    , m_fields(&signin_services::deviceFields)
    , m_alert([](const QString &title, const QString &text) { main::showAlert(title, text); })
    , m_storeToken(&signin_services::storeToken)
{
}

AuthProvider &AuthProvider::instance()
{
    static auto *provider = new AuthProvider;
    return *provider;
}

void AuthProvider::updateLogin(const QString &text)
{
    m_loginText = text;
    emit changed();
}

void AuthProvider::updatePassword(const QString &text)
{
    m_password = text;
    emit changed();
}

QString AuthProvider::loginErrorMessage(const QString &code)
{
    if (code == QLatin1String("login_faild"))
        return QStringLiteral("Incorrect login or password.");
    if (code == QLatin1String("device_limit_reached"))
        return QStringLiteral("All device slots on this account are in use. Sign out on another device or contact support.");
    if (code == QLatin1String("network"))
        return QStringLiteral("Can't reach LUNOR. Check your internet connection and try again.");
    if (code == QLatin1String("tls"))
        return QStringLiteral("Couldn't open a secure connection. Check that the date and time on this device are correct, then try again.");
    return QStringLiteral("LUNOR is having trouble right now. Please try again shortly.");
}

QCoro::Task<> AuthProvider::persistToken(QString token)
{
    co_await m_storeToken(std::move(token));
}

void AuthProvider::onErrorCallbackFallback(const std::function<bool()> &stillShown,
                                           const std::function<void()> &onFail)
{
    if (!stillShown || stillShown())
        m_alert(QString::fromLatin1(kAlertTitle), QString::fromLatin1(kUnexpectedText));
    if (onFail)
        onFail();
}

QCoro::Task<Json> AuthProvider::request()
{
    Json body = Json::object({{QStringLiteral("login"), m_loginText.trimmed()}, {QStringLiteral("password"), m_password}});
    const Json fields = co_await m_fields();
    for (const auto &[key, value] : fields.members())
        body.insert(key, value);
    const QString path = QStringLiteral("/api/login");
    co_return co_await m_post(path, std::move(body));
}

QCoro::Task<> AuthProvider::login(std::function<bool()> stillShown, std::function<void()> onOk,
                                  std::function<void()> onFail)
{
    if (m_loading)
        co_return;
    // The provider lives for the whole run; the flag is cleared on every road out.
    LoadingScope loading(m_loading);
    const auto shown = [&stillShown] { return !stillShown || stillShown(); };

    Json reply;
    try {
        reply = co_await request();
    } catch (const ApiException &e) {
        qCDebug(lcApp).noquote() << "Error:" << e.code() << e.message();
        if (shown())
            m_alert(QString::fromLatin1(kAlertTitle), loginErrorMessage(e.code()));
        if (onFail)
            onFail();
        co_return;
    } catch (...) {
        // Nothing below the reply may leave the form waiting for ever (the device uid
        // could not be stored, say): the generic text, and the failure road.
        qCDebug(lcApp).noquote() << "Error: sign-in failed before the reply";
        if (shown())
            m_alert(QString::fromLatin1(kAlertTitle), loginErrorMessage(QString()));
        if (onFail)
            onFail();
        co_return;
    }

    const QString token = signin_services::textOrEmpty(reply[u"token"]);
    if (token.isEmpty()) {
        if (shown())
            onErrorCallbackFallback({}, onFail);
        else if (onFail)
            onFail();
        co_return;
    }
    SessionGuard::clearReported();
    detach(persistToken(token), "Storing the session token");
    updateLogin(QString());
    updatePassword(QString());
    if (onOk)
        onOk();
}

} // namespace lunor
