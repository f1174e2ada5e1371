#pragma once
// QrShowScreenState: signing this television in by pairing it with a phone.
//
// It asks the service for a pair code, shows it (QR code and grouped text) with a
// countdown, and polls until the phone approves; the token then goes to the local
// store and the screen closes with true. An expired code is renewed once by itself,
// "slow_down" stretches the polling, connection failures retry quietly, and every timer
// stops while the application is in the background.
//
// All timing is on lunor::Clock's monotonic time, so a jump of the wall clock neither
// expires nor stretches a code. The session code is the secret that later receives the
// account's credentials: it is never shown or logged. A poll answered with credentials
// after the screen closed still signs the television in.

#include "platform/ui/lifecycle.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lunor {

class QrShowScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString pairCode READ pairCode NOTIFY changed)
    Q_PROPERTY(QString groupedCode READ groupedCode NOTIFY changed)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY changed)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(QString infoTitle READ infoTitle NOTIFY changed)
    Q_PROPERTY(QString infoText READ infoText NOTIFY changed)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY countdownChanged)
    Q_PROPERTY(qreal countdownFraction READ countdownFraction NOTIFY countdownChanged)
    Q_PROPERTY(bool countdownUrgent READ countdownUrgent NOTIFY countdownChanged)

public:
    enum class Phase { Starting, Waiting, Success, Expired, Denied, DeviceLimit, Error };
    Q_ENUM(Phase)

    static constexpr std::chrono::milliseconds kDefaultInterval{5000};
    static constexpr std::chrono::milliseconds kDefaultLifetime{120000};
    static constexpr std::chrono::milliseconds kBackoffStep{5000};
    static constexpr std::chrono::milliseconds kBackoffMax{30000};
    static constexpr std::chrono::milliseconds kRetryDelay{5000};
    static constexpr std::chrono::milliseconds kSlowDownRetryDelay{15000};
    static constexpr std::chrono::milliseconds kBusyPollDelay{1000};
    static constexpr std::chrono::milliseconds kTick{1000};
    static constexpr std::chrono::milliseconds kSuccessPause{700};
    static constexpr int kUrgentSeconds = 20;

    using PostFn = std::function<QCoro::Task<Json>(QString path, Json body)>;
    using FieldsFn = std::function<QCoro::Task<Json>()>;
    using NameFn = std::function<QCoro::Task<QString>()>;
    using StoreTokenFn = std::function<QCoro::Task<>(QString token)>;

    explicit QrShowScreenState(QObject *parent = nullptr);
    ~QrShowScreenState() override;

    // Seams for tests; the application's services otherwise.
    void setPost(PostFn fn) { m_post = std::move(fn); }
    void setDeviceFields(FieldsFn fn) { m_fields = std::move(fn); }
    void setDeviceName(NameFn fn) { m_name = std::move(fn); }
    void setStoreToken(StoreTokenFn fn) { m_storeToken = std::move(fn); }
    // Follow the application lifecycle (the view does; tests drive onLifecycle).
    Q_INVOKABLE void followAppLifecycle();

    // The screen opened: device name, first code, focus.
    Q_INVOKABLE void open();
    // "New code" (a user start: one renewal allowed again).
    Q_INVOKABLE void newCode();
    // "Use password" and the back button.
    Q_INVOKABLE void usePassword();

    void onLifecycle(ui::AppLifecycle::State state);

    Phase phase() const { return m_phase; }
    QString pairCode() const { return m_pairCode.value_or(QString()); }
    QString groupedCode() const;
    bool hasSessionCode() const { return m_sessionCode.has_value(); }
    bool reconnecting() const { return m_reconnecting; }
    bool isPolling() const { return m_polling; }
    bool isPaused() const { return m_paused; }
    QString deviceName() const { return m_deviceName; }
    QString errorText() const { return m_errorText.value_or(QString()); }
    std::chrono::milliseconds interval() const { return m_interval; }
    std::chrono::milliseconds lifetime() const { return m_lifetime; }
    std::chrono::milliseconds backoff() const { return m_backoff; }
    int generation() const { return m_generation; }
    // Time left of the current code; zero without one.
    std::chrono::milliseconds remaining() const;

    QString statusLine() const;
    QString infoTitle() const;
    QString infoText() const;
    QString countdownText() const;
    qreal countdownFraction() const;
    bool countdownUrgent() const;

    // "expires_in" and "interval" of a start reply: an integer as it is, another number
    // truncated, a decimal text parsed; none for anything else.
    static std::optional<qint64> asInt(const Json &value);
    // The error text of a start that failed with `word`.
    static QString startErrorText(const QString &word);

Q_SIGNALS:
    void changed();
    void countdownChanged();
    // The view closes the screen's route with `result`.
    void closeRequested(bool result);
    // The view focuses "New code" unless the viewer focused another control.
    void focusPrimaryRequested();

private:
    QCoro::Task<> start(bool automatic);
    void startDetached(bool automatic);
    QCoro::Task<> poll();
    void schedulePoll(std::chrono::milliseconds delay);
    void nextPollOrExpire();
    void startTicker();
    void tick();
    QCoro::Task<> onToken(QString token);
    // Credentials that arrived after the screen closed: stored, and the sign-in screen,
    // when it is current, gives way to Discover.
    static QCoro::Task<> finishSignInLate(StoreTokenFn storeToken, QString token);
    void onExpired();
    void fail(const QString &text);
    void cancelTimers();
    void resume();
    void focusPrimarySoon();
    void applyStartReply(const Json &reply);
    void applyPollOutcome(const QString &word);
    qint64 now() const;

    PostFn m_post;
    FieldsFn m_fields;
    NameFn m_name;
    StoreTokenFn m_storeToken;

    Phase m_phase = Phase::Starting;
    std::optional<QString> m_pairCode;
    std::optional<QString> m_sessionCode;
    std::optional<qint64> m_expiresAt; // monotonic ms
    std::chrono::milliseconds m_interval = kDefaultInterval;
    std::chrono::milliseconds m_lifetime = kDefaultLifetime;
    std::chrono::milliseconds m_backoff{0};
    std::optional<qint64> m_lastPollAt; // monotonic ms
    Timer m_pollTimer;
    Timer m_tickTimer;
    Timer m_retryTimer;
    Timer m_closeTimer;
    int m_generation = 0;
    bool m_polling = false;
    bool m_paused = false;
    bool m_disposed = false;
    bool m_closed = false; // "Use password" or Back closed the screen
    bool m_reconnecting = false;
    bool m_autoRenewed = false;
    std::optional<QString> m_errorText;
    QString m_deviceName;
};

} // namespace lunor
