#pragma once
// AccountScreenState: "My account", from the panel's account extension: the
// subscription, the devices watching now (with stopping one or all others), a password
// change and voucher redemption.
//
// - A panel without the extension (404) gets the reduced card with the expiry the
//   adapter noted from the profile.
// - A password change, once the panel has accepted it, stores the token for the new
//   password, drops the adapter's caches and reloads the channel list even when the
//   screen has closed meanwhile; otherwise the device would keep a session with the old
//   password. The typed password is sent exactly as typed (never trimmed) and never
//   logged.
// - Fields and toasts change only while the screen is shown; `busy` guards against a
//   second change while one runs.

#include "services/sablewave_account.h"
#include "services/sablewave_backend.h"
#include "utils/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace lunor {

class AccountScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool unsupported READ unsupported NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY changed)
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY changed)
    Q_PROPERTY(QString status READ statusText NOTIFY changed)
    Q_PROPERTY(bool statusActive READ statusActive NOTIFY changed)
    Q_PROPERTY(QString username READ username NOTIFY changed)
    Q_PROPERTY(bool canRedeem READ canRedeem NOTIFY changed)
    Q_PROPERTY(bool canKick READ canKick NOTIFY changed)
    Q_PROPERTY(bool showStopAll READ showStopAll NOTIFY changed)
    Q_PROPERTY(bool canChangePassword READ canChangePassword NOTIFY changed)
    Q_PROPERTY(QString devicesTitle READ devicesTitle NOTIFY changed)
    Q_PROPERTY(QVariantList connections READ connections NOTIFY changed)

public:
    using AppFn = std::function<QCoro::Task<AppReply>(QString path, Json body)>;
    // The one-field dialog: the field's text as typed, or none for Cancel / dismissal.
    using AskFn = std::function<QCoro::Task<std::optional<QString>>(QString title, QString hint, bool obscure,
                                                                    QString helper)>;
    using ToastFn = std::function<void(const QString &)>;
    using StoreTokenFn = std::function<QCoro::Task<>(QString token)>;
    using ActionFn = std::function<void()>;

    explicit AccountScreenState(QObject *parent = nullptr);
    ~AccountScreenState() override;

    // Seams for tests; the application's adapter, dialogs and services otherwise.
    void setApp(AppFn fn) { m_app = std::move(fn); }
    void setAsk(AskFn fn) { m_ask = std::move(fn); }
    void setToast(ToastFn fn) { m_toast = std::move(fn); }
    void setStoreToken(StoreTokenFn fn) { m_storeToken = std::move(fn); }
    void setClearCache(ActionFn fn) { m_clearCache = std::move(fn); }
    void setReloadPlaylist(ActionFn fn) { m_reloadPlaylist = std::move(fn); }
    void setRefreshProfile(ActionFn fn) { m_refreshProfile = std::move(fn); }

    bool loading() const { return m_loading; }
    bool unsupported() const { return m_unsupported; }
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    bool busy() const { return m_busy; }
    bool hasAccount() const { return m_account.has_value(); }
    const std::optional<SwAccount> &account() const { return m_account; }
    QString expiryText() const;
    QString statusText() const;
    bool statusActive() const;
    QString username() const;
    bool canRedeem() const { return m_account && m_account->canRedeem; }
    bool canKick() const { return m_account && m_account->canKick; }
    bool showStopAll() const { return canKick() && m_account->connections.size() > 1; }
    bool canChangePassword() const { return m_account && m_account->canChangePassword; }
    QString devicesTitle() const;
    // One entry per connection: "id", "title", "detail", "live".
    QVariantList connections() const;

    // "d MMM yyyy" and "HH:mm" of epoch seconds in local time, en_US.
    static QString date(qint64 epochSeconds);
    static QString time(qint64 epochSeconds);
    // A connection's title (the item, else the kind) and detail line.
    static QString connectionTitle(const SwConnection &c);
    static QString connectionDetail(const SwConnection &c);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void changePasswordClicked();
    Q_INVOKABLE void kickClicked(const QString &id);
    Q_INVOKABLE void stopAllClicked();
    Q_INVOKABLE void redeemClicked();

    // The awaitable steps (tests).
    QCoro::Task<> load();
    QCoro::Task<std::optional<Json>> write(QString path, Json body);
    QCoro::Task<> changePassword();
    QCoro::Task<> kick(std::optional<QString> id);
    QCoro::Task<> redeem();

Q_SIGNALS:
    void changed();

private:
    void toast(const QString &text);

    AppFn m_app;
    AskFn m_ask;
    ToastFn m_toast;
    StoreTokenFn m_storeToken;
    ActionFn m_clearCache;
    ActionFn m_reloadPlaylist;
    ActionFn m_refreshProfile;

    std::optional<SwAccount> m_account;
    bool m_loading = true;
    bool m_unsupported = false;
    std::optional<QString> m_error;
    bool m_busy = false;
    int m_loadGeneration = 0;
};

} // namespace lunor
