#include "screens/account/account_state.h"

#include "platform/ui/navigator.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/log.h"
#include "widgets/dialogs.h"
#include "widgets/snack_bars.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>

namespace lunor {

namespace {

const QUrl kAskSource{QStringLiteral("qrc:/Lunor/screens/account/account_ask_dialog.qml")};
const QString kUnreachable = QStringLiteral("Could not reach the server.");
const QString kUnsupportedChange = QStringLiteral("This server does not support that yet.");

QLocale appLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString errorWord(const Json &reply)
{
    const QString word = reply.textOf(u"msg");
    return word.isEmpty() ? QStringLiteral("failed") : word;
}

} // namespace

AccountScreenState::AccountScreenState(QObject *parent)
    : QObject(parent)
    , m_app([](QString path, Json body) { return SablewaveBackend::app(std::move(path), std::move(body)); })
    , m_ask([](QString title, QString hint, bool obscure, QString helper) -> QCoro::Task<std::optional<QString>> {
        const QVariantMap properties{{QStringLiteral("title"), title},
                                     {QStringLiteral("hint"), hint},
                                     {QStringLiteral("obscure"), obscure},
                                     {QStringLiteral("helper"), helper}};
        const QString screen = QStringLiteral("AccountAskDialog");
        ui::Route *route = makeDialogRoute(kAskSource, QVariant(), screen, true, properties);
        const QVariant answer = co_await ui::Navigator::instance().push(route);
        if (answer.typeId() == QMetaType::QString)
            co_return answer.toString();
        co_return std::nullopt;
    })
    , m_toast([](const QString &text) { SnackBars::instance().show(text); })
    , m_storeToken([](QString token) { return LocalStorage::setToken(std::move(token)); })
    , m_clearCache([] { SablewaveBackend::clearCache(); })
    , m_reloadPlaylist([] { detach(CatalogRepository::playlist(true), "Playlist reload after a password change"); })
    , m_refreshProfile(
          [] { detach(CatalogRepository::refreshProfile(std::chrono::milliseconds(0)), "Profile refresh"); })
{
}

AccountScreenState::~AccountScreenState() = default;

QString AccountScreenState::date(qint64 epochSeconds)
{
    return appLocale().toString(QDateTime::fromSecsSinceEpoch(epochSeconds).toLocalTime(), QStringLiteral("d MMM yyyy"));
}

QString AccountScreenState::time(qint64 epochSeconds)
{
    return appLocale().toString(QDateTime::fromSecsSinceEpoch(epochSeconds).toLocalTime(), QStringLiteral("HH:mm"));
}

QString AccountScreenState::expiryText() const
{
    const std::optional<qint64> end = m_account && !m_unsupported ? m_account->expiresAt : SablewaveBackend::expiresAt;
    return end ? QStringLiteral("Valid until ") + date(*end) : QStringLiteral("No expiry date");
}

QString AccountScreenState::statusText() const
{
    return m_account ? m_account->status.toUpper() : QString();
}

bool AccountScreenState::statusActive() const
{
    return m_account && m_account->status == QLatin1String("active");
}

QString AccountScreenState::username() const
{
    return m_account ? m_account->username : QString();
}

QString AccountScreenState::devicesTitle() const
{
    if (!m_account)
        return {};
    return QStringLiteral("DEVICES WATCHING NOW  (%1 of %2)")
        .arg(m_account->activeConnections)
        .arg(m_account->maxConnections);
}

QString AccountScreenState::connectionTitle(const SwConnection &c)
{
    return c.itemName.isEmpty() ? c.kind : c.itemName;
}

QString AccountScreenState::connectionDetail(const SwConnection &c)
{
    QStringList parts;
    if (!c.ip.isEmpty())
        parts.append(c.ip);
    if (c.startedAt >= 1)
        parts.append(QStringLiteral("since ") + time(c.startedAt));
    if (!c.userAgent.isEmpty())
        parts.append(c.userAgent);
    return parts.join(QStringLiteral("  -  "));
}

QVariantList AccountScreenState::connections() const
{
    QVariantList out;
    if (!m_account)
        return out;
    for (const SwConnection &c : m_account->connections) {
        out.append(QVariantMap{{QStringLiteral("id"), c.id},
                               {QStringLiteral("title"), connectionTitle(c)},
                               {QStringLiteral("detail"), connectionDetail(c)},
                               {QStringLiteral("live"), c.kind == QLatin1String("live")}});
    }
    return out;
}

void AccountScreenState::toast(const QString &text)
{
    m_toast(text);
}

void AccountScreenState::reload()
{
    detach(load(), "Account load");
}

QCoro::Task<> AccountScreenState::load()
{
    const int generation = ++m_loadGeneration;
    m_loading = true;
    m_error.reset();
    emit changed();
    QPointer<AccountScreenState> self(this);
    AppReply reply;
    bool failed = false;
    try {
        const QString path = QStringLiteral("/app/account");
        reply = co_await m_app(path, Json::object());
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    m_loading = false;
    if (failed)
        m_error = kUnreachable;
    else if (reply.status == 404)
        m_unsupported = true;
    else if (reply.json.textOf(u"status") == QLatin1String("err"))
        m_error = sablewave_logic::accountErrorText(errorWord(reply.json));
    else
        m_account = sablewave_logic::parseAccount(reply.json);
    emit changed();
}

QCoro::Task<std::optional<Json>> AccountScreenState::write(QString path, Json body)
{
    m_busy = true;
    emit changed();
    QPointer<AccountScreenState> self(this);
    // Copied: the reply may arrive after the screen (and its toast seam) is gone.
    std::optional<Json> result;
    std::optional<QString> message;
    try {
        AppReply reply = co_await m_app(std::move(path), std::move(body));
        if (reply.status == 404)
            message = kUnsupportedChange;
        else if (reply.json.textOf(u"status") == QLatin1String("ok"))
            result = std::move(reply.json);
        else
            message = sablewave_logic::accountErrorText(errorWord(reply.json));
    } catch (const std::exception &) {
        message = kUnreachable;
    }
    if (self) {
        self->m_busy = false;
        emit self->changed();
        if (message)
            self->toast(*message);
    }
    co_return result;
}

void AccountScreenState::changePasswordClicked()
{
    detach(changePassword(), "Password change");
}

QCoro::Task<> AccountScreenState::changePassword()
{
    if (m_busy || !m_account)
        co_return;
    const std::optional<PanelCredentials> creds = SablewaveBackend::currentCreds();
    if (!creds)
        co_return;
    QPointer<AccountScreenState> self(this);
    // The answer of an obscured field is used as typed: a blank the viewer typed is part
    // of what they will type elsewhere, so it is refused below rather than dropped.
    const QString title = QStringLiteral("New password");
    const QString helper =
        QStringLiteral("8-64 characters: letters, digits . _ -  (not the old password or your username)");
    const std::optional<QString> answer = co_await m_ask(title, title, true, helper);
    if (!self || !answer || answer->isEmpty())
        co_return;
    const QString password = *answer;
    if (const auto problem = sablewave_logic::passwordProblem(password, creds->pass, creds->user)) {
        toast(*problem);
        co_return;
    }
    // What must follow an accepted change, whether or not the screen is still shown.
    const StoreTokenFn storeToken = m_storeToken;
    const ActionFn clearCache = m_clearCache;
    const ActionFn reloadPlaylist = m_reloadPlaylist;
    const QString path = QStringLiteral("/app/password");
    Json body = Json::object({{QStringLiteral("new_password"), password}});
    const std::optional<Json> reply = co_await write(path, std::move(body));
    if (!reply)
        co_return;
    try {
        co_await storeToken(SablewaveBackend::token(creds->user, password));
    } catch (const std::exception &) {
        // Memory holds the new token for this run even when the keyring refused it.
        qCDebug(lcApp).noquote() << "Password change: the new session could not be kept on the device";
    }
    clearCache();
    reloadPlaylist();
    if (!self)
        co_return;
    toast(QStringLiteral("Password changed. Devices that were watching were stopped."));
    co_await load();
}

void AccountScreenState::kickClicked(const QString &id)
{
    detach(kick(id), "Stop device");
}

void AccountScreenState::stopAllClicked()
{
    detach(kick(std::nullopt), "Stop all devices");
}

QCoro::Task<> AccountScreenState::kick(std::optional<QString> id)
{
    if (m_busy)
        co_return;
    QPointer<AccountScreenState> self(this);
    Json body = id ? Json::object({{QStringLiteral("id"), *id}}) : Json::object({{QStringLiteral("all"), true}});
    const QString path = QStringLiteral("/app/kick");
    const std::optional<Json> reply = co_await write(path, std::move(body));
    if (!reply || !self)
        co_return;
    const Json &cut = (*reply)[u"cut"];
    toast((QStringLiteral("Stopped ") + (cut.isNull() ? QString() : cut.text())).trimmed());
    co_await load();
}

void AccountScreenState::redeemClicked()
{
    detach(redeem(), "Voucher");
}

QCoro::Task<> AccountScreenState::redeem()
{
    if (m_busy)
        co_return;
    QPointer<AccountScreenState> self(this);
    const QString title = QStringLiteral("Redeem a voucher");
    const QString hint = QStringLiteral("Voucher code");
    const std::optional<QString> answer = co_await m_ask(title, hint, false, QString());
    if (!self || !answer)
        co_return;
    const QString code = answer->trimmed();
    if (code.isEmpty())
        co_return;
    const ActionFn refreshProfile = m_refreshProfile;
    const QString path = QStringLiteral("/app/redeem");
    Json body = Json::object({{QStringLiteral("code"), code}});
    const std::optional<Json> reply = co_await write(path, std::move(body));
    if (!reply)
        co_return;
    const Json &exp = (*reply)[u"exp_date"];
    bool ok = false;
    const qint64 end = (exp.isNull() ? QString() : exp.text()).toLongLong(&ok);
    if (ok)
        SablewaveBackend::expiresAt = end;
    refreshProfile();
    if (!self)
        co_return;
    toast(ok ? QStringLiteral("Voucher redeemed. Valid until %1.").arg(date(end)) : QStringLiteral("Voucher redeemed."));
    co_await load();
}

} // namespace lunor
