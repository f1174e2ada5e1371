#pragma once
// ParentalControlsScreenState: setting, changing and removing the parental PIN, the
// channel locks, and recovering from a forgotten PIN.
//
// With a PIN stored the screen starts behind a gate: three wrong entries in a row lock
// the field for 60 s (a 1 s countdown on lunor::Clock). The attempt count and the
// lockout belong to one visit; leaving the screen forgets them. The PIN is set, checked
// and removed only through the local store's PIN record (a salted hash); no entry is
// ever logged. The wipe needs no PIN: it is there for a viewer who forgot it.

#include "utils/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace lunor {

class ParentalControlsScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool unlocked READ unlocked NOTIFY changed)
    Q_PROPERTY(bool gateShown READ gateShown NOTIFY changed)
    Q_PROPERTY(int wrongAttempts READ wrongAttempts NOTIFY changed)
    Q_PROPERTY(int lockoutSeconds READ lockoutSeconds NOTIFY changed)
    Q_PROPERTY(QString gateLine READ gateLine NOTIFY changed)
    Q_PROPERTY(QString pinText READ pinText WRITE setPinText NOTIFY pinTextChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString lockedCountText READ lockedCountText NOTIFY changed)
    Q_PROPERTY(QVariantList channels READ channels NOTIFY changed)

public:
    static constexpr int kMaxAttempts = 3;
    static constexpr int kLockoutSeconds = 60;
    static constexpr std::chrono::milliseconds kTick{1000};

    // What the recovery dialog answered.
    enum class Recovery { Email, Wipe };

    using SnackFn = std::function<void(const QString &)>;
    using ClearSnackFn = std::function<void()>;
    using SetPinDialogFn = std::function<QCoro::Task<std::optional<QString>>()>;
    using RecoveryFn = std::function<QCoro::Task<std::optional<Recovery>>()>;
    using ConfirmFn = std::function<QCoro::Task<bool>()>;
    using LaunchFn = std::function<bool(const QString &url)>;

    explicit ParentalControlsScreenState(QObject *parent = nullptr);
    ~ParentalControlsScreenState() override;

    void setSnack(SnackFn fn) { m_snack = std::move(fn); }
    void setClearSnack(ClearSnackFn fn) { m_clearSnack = std::move(fn); }
    void setSetPinDialog(SetPinDialogFn fn) { m_setPinDialog = std::move(fn); }
    void setRecoveryDialog(RecoveryFn fn) { m_recovery = std::move(fn); }
    void setConfirmWipe(ConfirmFn fn) { m_confirmWipe = std::move(fn); }
    void setLauncher(LaunchFn fn) { m_launch = std::move(fn); }

    bool enabled() const { return m_enabled; }
    bool unlocked() const { return m_unlocked; }
    bool gateShown() const { return m_enabled && !m_unlocked; }
    int wrongAttempts() const { return m_wrongAttempts; }
    int lockoutSeconds() const { return m_lockoutSeconds; }
    bool lockoutRunning() const { return m_lockout.isActive(); }
    QString gateLine() const;
    QString pinText() const { return m_pinText; }
    // The gate's field: a text of exactly four characters is checked at once.
    void setPinText(const QString &text);
    QString subtitle() const;
    QString lockedCountText() const;
    // One entry per playlist channel: "id", "title", "logo", "locked".
    QVariantList channels() const;

    // The switch: on asks for a new PIN, off removes the PIN (the locks stay).
    Q_INVOKABLE void setSwitch(bool on);
    Q_INVOKABLE void changePin();
    Q_INVOKABLE void toggleChannel(const QString &id);
    Q_INVOKABLE void showPinRecovery();

    // The awaitable steps (tests).
    void onPinSubmitted(const QString &entry);
    QCoro::Task<> showSetPinDialog();
    QCoro::Task<> recoveryFlow();
    QCoro::Task<> wipe();
    QCoro::Task<> toggle(QString id);
    void emailSupport();

    // The support mail link: subject and body fully percent-encoded (line breaks as
    // CR LF); none when `address` is not a plain addr-spec.
    static std::optional<QString> supportMailUrl(const QString &address);

Q_SIGNALS:
    void changed();
    void pinTextChanged();

private:
    void startLockout();
    void tick();

    SnackFn m_snack;
    ClearSnackFn m_clearSnack;
    SetPinDialogFn m_setPinDialog;
    RecoveryFn m_recovery;
    ConfirmFn m_confirmWipe;
    LaunchFn m_launch;

    bool m_enabled = false;
    bool m_unlocked = true;
    int m_wrongAttempts = 0;
    int m_lockoutSeconds = 0;
    QString m_pinText;
    Timer m_lockout;
};

// SetPinDialogState: the two steps of choosing a new PIN. Four characters in step 1
// lead to step 2; four matching characters there answer the PIN, four others show the
// mismatch and clear the confirmation.
class SetPinDialogState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString firstText READ firstText WRITE onFirstChanged NOTIFY changed)
    Q_PROPERTY(QString confirmText READ confirmText WRITE onConfirmChanged NOTIFY changed)

public:
    explicit SetPinDialogState(QObject *parent = nullptr);

    int step() const { return m_firstPin ? 1 : 0; }
    QString error() const { return m_error.value_or(QString()); }
    QString firstText() const { return m_firstText; }
    QString confirmText() const { return m_confirmText; }

    void onFirstChanged(const QString &text);
    void onConfirmChanged(const QString &text);
    Q_INVOKABLE void back();

Q_SIGNALS:
    void changed();
    // The view focuses the confirmation field (after the next frame).
    void confirmFocusRequested();
    // The PIN is chosen: the view closes the dialog with it.
    void pinSet(const QString &pin);

private:
    QString m_firstText;
    QString m_confirmText;
    std::optional<QString> m_firstPin;
    std::optional<QString> m_error;
};

} // namespace lunor
