#include "screens/signin/qr_show_state.h"

#include "platform/ui/navigator.h"
#include "screens/signin/signin_services.h"
#include "services/api_service.h"
#include "services/device_identity.h"
#include "services/session_guard.h"
#include "utils/async.h"
#include "utils/log.h"
#include "utils/pair_code.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace lunor {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

const QString kUnexpected = QStringLiteral("Unexpected response from LUNOR. Try again.");
const QString kGenericError = QStringLiteral("Something went wrong. Try again.");

bool isRetryWord(const QString &word)
{
    return word == QLatin1String("network") || word == QLatin1String("slow_down") || word == QLatin1String("exception");
}

} // namespace

QrShowScreenState::QrShowScreenState(QObject *parent)
    : QObject(parent)
    , m_post(&signin_services::post)
    , m_fields(&signin_services::deviceFields)
    , m_name([] { return DeviceIdentity::name(); })
    , m_storeToken(&signin_services::storeToken)
{
}

QrShowScreenState::~QrShowScreenState()
{
    m_disposed = true;
    ++m_generation;
    cancelTimers();
    m_closeTimer.stop();
}

void QrShowScreenState::followAppLifecycle()
{
    connect(&ui::AppLifecycle::instance(), &ui::AppLifecycle::stateChanged, this, &QrShowScreenState::onLifecycle);
}

qint64 QrShowScreenState::now() const
{
    return Clock::instance().monotonicMs();
}

milliseconds QrShowScreenState::remaining() const
{
    if (!m_expiresAt)
        return 0ms;
    return milliseconds(std::max<qint64>(0, *m_expiresAt - now()));
}

std::optional<qint64> QrShowScreenState::asInt(const Json &value)
{
    if (value.isNumber()) {
        const auto d = value.toDouble();
        if (!d || !std::isfinite(*d))
            return std::nullopt;
        return qint64(std::trunc(*d));
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.string().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

QString QrShowScreenState::startErrorText(const QString &word)
{
    if (word == QLatin1String("tls"))
        return QStringLiteral("Couldn't connect securely to LUNOR. Check that this TV's date and time are correct, then try again.");
    return QStringLiteral("LUNOR couldn't start sign-in right now. Try again in a moment.");
}

QString QrShowScreenState::groupedCode() const
{
    return m_pairCode ? pair_code::groupPairCode(*m_pairCode) : QString();
}

QString QrShowScreenState::statusLine() const
{
    if (m_reconnecting)
        return QStringLiteral("Reconnecting…");
    if (m_phase == Phase::Starting)
        return QStringLiteral("Getting a sign-in code…");
    if (m_phase == Phase::Waiting)
        return QStringLiteral("Waiting for your phone…");
    return {};
}

QString QrShowScreenState::infoTitle() const
{
    switch (m_phase) {
    case Phase::Starting:
    case Phase::Waiting:
        return QStringLiteral("Scan to sign in this TV");
    case Phase::Success:
        return QStringLiteral("Signed in");
    case Phase::Expired:
        return QStringLiteral("Code expired");
    case Phase::Denied:
        return QStringLiteral("Sign-in was declined on the phone");
    case Phase::DeviceLimit:
        return QStringLiteral("All device slots are in use");
    case Phase::Error:
        return QStringLiteral("Couldn't start sign-in");
    }
    return {};
}

QString QrShowScreenState::infoText() const
{
    switch (m_phase) {
    case Phase::Starting:
    case Phase::Waiting:
        return {};
    case Phase::Success:
        return QStringLiteral("Loading your channels…");
    case Phase::Expired:
        return QStringLiteral("This sign-in code timed out. Show a new code and scan it with your phone.");
    case Phase::Denied:
        return QStringLiteral("If that was a mistake, show a new code and approve it on your phone.");
    case Phase::DeviceLimit:
        return QStringLiteral("Your account is already signed in on the maximum number of devices. Sign out on a device you no longer use, then show a new code here.");
    case Phase::Error:
        return m_errorText && !m_errorText->isEmpty() ? *m_errorText : kGenericError;
    }
    return {};
}

QString QrShowScreenState::countdownText() const
{
    const qint64 seconds = remaining().count() / 1000;
    return QStringLiteral("Code expires in %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

qreal QrShowScreenState::countdownFraction() const
{
    const qreal total = std::max<qreal>(1, qreal(m_lifetime.count()));
    return std::clamp(qreal(remaining().count()) / total, 0.0, 1.0);
}

bool QrShowScreenState::countdownUrgent() const
{
    return remaining().count() / 1000 <= kUrgentSeconds;
}

void QrShowScreenState::open()
{
    QPointer<QrShowScreenState> self(this);
    auto nameTask = [](QPointer<QrShowScreenState> self, NameFn name) -> QCoro::Task<> {
        const QString text = co_await name();
        if (!self)
            co_return;
        self->m_deviceName = text;
        emit self->changed();
    };
    detach(nameTask(self, m_name), "Device name");
    startDetached(false);
    focusPrimarySoon();
}

void QrShowScreenState::newCode()
{
    startDetached(false);
}

void QrShowScreenState::usePassword()
{
    m_closed = true;
    cancelTimers();
    emit closeRequested(false);
}

QCoro::Task<> QrShowScreenState::finishSignInLate(StoreTokenFn storeToken, QString token)
{
    try {
        co_await storeToken(token);
    } catch (...) {
        qCDebug(lcApp).noquote() << "QR sign-in: the session could not be kept on the device";
    }
    SessionGuard::clearReported();
    ui::Navigator &navigator = ui::Navigator::instance();
    const ui::Route *current = navigator.currentRoute();
    if (current && current->screen() == QLatin1String("Login"))
        navigator.pushReplacementNamed(QStringLiteral("/discover"));
}

void QrShowScreenState::startDetached(bool automatic)
{
    detach(start(automatic), "QR sign-in start");
}

QCoro::Task<> QrShowScreenState::start(bool automatic)
{
    if (m_disposed)
        co_return;
    const int generation = ++m_generation;
    cancelTimers();
    if (!automatic)
        m_autoRenewed = false;
    m_phase = Phase::Starting;
    m_pairCode.reset();
    m_sessionCode.reset();
    m_expiresAt.reset();
    m_errorText.reset();
    m_backoff = 0ms;
    m_lastPollAt.reset();
    emit changed();
    emit countdownChanged();

    QPointer<QrShowScreenState> self(this);
    Json reply;
    QString failure;
    bool failed = false;
    try {
        Json fields = co_await m_fields();
        if (!self)
            co_return;
        const QString path = QStringLiteral("/api/qr-start");
        reply = co_await m_post(path, std::move(fields));
    } catch (const ApiException &e) {
        failure = e.code();
        failed = true;
    } catch (...) {
        // Reading the device identity (or anything else before the reply) failed: a
        // shown failure, never a spinner for ever.
        failure = QStringLiteral("exception_before_reply");
        failed = true;
    }
    if (!self || m_disposed || generation != m_generation)
        co_return;
    if (!failed) {
        applyStartReply(reply);
        co_return;
    }
    qCDebug(lcApp).noquote() << "QR sign-in start failed:" << failure;
    if (isRetryWord(failure)) {
        m_reconnecting = true;
        emit changed();
        if (m_paused)
            co_return;
        const milliseconds delay = failure == QLatin1String("slow_down") ? kSlowDownRetryDelay : kRetryDelay;
        m_retryTimer.start(delay, [this] { startDetached(true); });
        co_return;
    }
    fail(startErrorText(failure));
}

void QrShowScreenState::applyStartReply(const Json &reply)
{
    const QString pair = signin_services::textOrEmpty(reply[u"pair_code"]);
    const QString session = signin_services::textOrEmpty(reply[u"session_code"]);
    if (!reply.isObject() || pair.isEmpty() || session.isEmpty()) {
        fail(kUnexpected);
        return;
    }
    const qint64 lifetime = asInt(reply[u"expires_in"]).value_or(0);
    const qint64 interval = asInt(reply[u"interval"]).value_or(0);
    m_pairCode = pair;
    m_sessionCode = session;
    m_lifetime = lifetime > 0 ? milliseconds(lifetime * 1000) : kDefaultLifetime;
    m_interval = std::max(milliseconds(std::max<qint64>(interval, 0) * 1000), kDefaultInterval);
    m_expiresAt = now() + m_lifetime.count();
    m_reconnecting = false;
    m_phase = Phase::Waiting;
    emit changed();
    emit countdownChanged();
    focusPrimarySoon();
    if (m_paused)
        return;
    startTicker();
    schedulePoll(m_interval);
}

void QrShowScreenState::schedulePoll(milliseconds delay)
{
    m_pollTimer.stop();
    if (m_paused || m_disposed || m_phase != Phase::Waiting)
        return;
    m_pollTimer.start(delay, [this] { detach(poll(), "QR sign-in poll"); });
}

void QrShowScreenState::nextPollOrExpire()
{
    if (remaining() > 0ms)
        schedulePoll(m_interval + m_backoff);
    else
        onExpired();
}

QCoro::Task<> QrShowScreenState::poll()
{
    if (m_paused || m_disposed || m_phase != Phase::Waiting)
        co_return;
    if (m_polling) {
        schedulePoll(kBusyPollDelay);
        co_return;
    }
    if (!m_sessionCode)
        co_return;
    if (remaining() == 0ms) {
        onExpired();
        co_return;
    }
    const int generation = m_generation;
    m_polling = true;
    m_lastPollAt = now();
    QPointer<QrShowScreenState> self(this);
    // Kept for a reply that arrives after the screen has closed (see finishSignInLate).
    const StoreTokenFn storeToken = m_storeToken;
    Json reply;
    QString word;
    const QString path = QStringLiteral("/api/qr-poll");
    Json body = Json::object();
    body.insert(QStringLiteral("session_code"), *m_sessionCode);
    try {
        reply = co_await m_post(path, std::move(body));
    } catch (const ApiException &e) {
        word = e.code();
    } catch (...) {
        word = QStringLiteral("exception");
    }
    const QString token = word.isEmpty() ? signin_services::textOrEmpty(reply[u"token"]) : QString();
    if (!self || m_disposed || m_closed) {
        // The phone approved while the viewer left this screen: the television still
        // signs in.
        if (!token.isEmpty())
            detach(finishSignInLate(storeToken, token), "QR sign-in after the screen closed");
        if (self)
            m_polling = false;
        co_return;
    }
    m_polling = false;
    if (!token.isEmpty()) {
        co_await onToken(token);
        co_return;
    }
    if (generation != m_generation || m_phase != Phase::Waiting)
        co_return;
    applyPollOutcome(word);
}

void QrShowScreenState::applyPollOutcome(const QString &word)
{
    if (word.isEmpty()) {
        if (m_reconnecting) {
            m_reconnecting = false;
            emit changed();
        }
        m_backoff = 0ms;
        nextPollOrExpire();
    } else if (word == QLatin1String("slow_down")) {
        m_backoff = std::min(m_backoff + kBackoffStep, kBackoffMax);
        nextPollOrExpire();
    } else if (word == QLatin1String("access_denied")) {
        cancelTimers();
        m_phase = Phase::Denied;
        emit changed();
        focusPrimarySoon();
    } else if (word == QLatin1String("device_limit_reached")) {
        cancelTimers();
        m_phase = Phase::DeviceLimit;
        emit changed();
        focusPrimarySoon();
    } else if (word == QLatin1String("expired_token")) {
        onExpired();
    } else {
        qCDebug(lcApp).noquote() << "QR sign-in poll failed:" << word;
        m_reconnecting = true;
        emit changed();
        nextPollOrExpire();
    }
}

void QrShowScreenState::startTicker()
{
    m_tickTimer.startPeriodic(kTick, [this] { tick(); });
}

void QrShowScreenState::tick()
{
    if (m_disposed)
        return;
    if (m_phase != Phase::Waiting) {
        m_tickTimer.stop();
        return;
    }
    if (remaining() == 0ms && !m_polling) {
        onExpired();
        return;
    }
    emit countdownChanged();
}

QCoro::Task<> QrShowScreenState::onToken(QString token)
{
    if (m_phase == Phase::Success)
        co_return;
    ++m_generation;
    cancelTimers();
    QPointer<QrShowScreenState> self(this);
    try {
        co_await m_storeToken(token);
    } catch (...) {
        // The token is in memory for this run even when the secure store refused it.
        qCDebug(lcApp).noquote() << "QR sign-in: the session could not be kept on the device";
    }
    SessionGuard::clearReported();
    if (!self)
        co_return;
    m_phase = Phase::Success;
    emit changed();
    m_closeTimer.start(kSuccessPause, [this] { emit closeRequested(true); });
}

void QrShowScreenState::onExpired()
{
    if (m_disposed)
        return;
    cancelTimers();
    if (!m_autoRenewed) {
        m_autoRenewed = true;
        startDetached(true);
        return;
    }
    ++m_generation;
    m_phase = Phase::Expired;
    m_pairCode.reset();
    m_sessionCode.reset();
    emit changed();
    focusPrimarySoon();
}

void QrShowScreenState::fail(const QString &text)
{
    cancelTimers();
    m_phase = Phase::Error;
    m_errorText = text;
    emit changed();
    focusPrimarySoon();
}

void QrShowScreenState::cancelTimers()
{
    m_pollTimer.stop();
    m_tickTimer.stop();
    m_retryTimer.stop();
}

void QrShowScreenState::onLifecycle(ui::AppLifecycle::State state)
{
    using State = ui::AppLifecycle::State;
    switch (state) {
    case State::Resumed:
        if (m_paused) {
            m_paused = false;
            resume();
        }
        break;
    case State::Inactive:
        break;
    case State::Paused:
    case State::Detached:
        if (!m_paused) {
            m_paused = true;
            cancelTimers();
        }
        break;
    }
}

void QrShowScreenState::resume()
{
    if (m_disposed)
        return;
    if (m_phase == Phase::Starting) {
        if (!m_polling)
            startDetached(true);
        return;
    }
    if (m_phase != Phase::Waiting)
        return;
    if (remaining() == 0ms) {
        onExpired();
        return;
    }
    startTicker();
    emit countdownChanged();
    const qint64 elapsed = m_lastPollAt ? now() - *m_lastPollAt : m_interval.count();
    schedulePoll(milliseconds(std::max<qint64>(0, (m_interval + m_backoff).count() - elapsed)));
}

void QrShowScreenState::focusPrimarySoon()
{
    emit focusPrimaryRequested();
}

} // namespace lunor
