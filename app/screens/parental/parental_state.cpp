/*
 * Runs the parental controls screen: the PIN gate with its lockout, the switch that sets or
 * removes the PIN, the channel locks, and recovery by mail or wipe. Text typed at the gate enters
 * through setPinText, and four characters go on to onPinSubmitted, which unlocks or counts a miss
 * towards startLockout. Dialogs, snack bars and the launcher are replaceable function members; the
 * flows are coroutines that await an answer, write to LocalStorage and update the screen only if
 * it still exists. SetPinDialogState is separate and holds the two-step entry behind the set-PIN
 * dialog.
 */
#include "screens/parental/parental_state.h"

#include "platform/registry.h"
#include "platform/services.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/display_title.h"
#include "widgets/dialogs.h"
#include "widgets/snack_bars.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace lunor {

namespace {

const QUrl kSetPinSource{QStringLiteral("qrc:/Lunor/screens/parental/set_pin_dialog.qml")};
const QUrl kRecoverySource{QStringLiteral("qrc:/Lunor/screens/parental/pin_recovery_dialog.qml")};
const QUrl kWipeSource{QStringLiteral("qrc:/Lunor/screens/parental/wipe_confirm_dialog.qml")};

const QString kMailSubject = QStringLiteral("Parental PIN reset");
const QString kMailBody = QStringLiteral(
    "Hi LUNOR,\n\nI forgot my parental control PIN on this device and need help recovering it.\n\nThanks.");

// The answer comes back as an untyped QVariant, so each caller checks its type before using it.
QCoro::Task<QVariant> showDialog(const QUrl &source, const char *screen)
{
    return ui::Navigator::instance().push(makeDialogRoute(source, QVariant(), QString::fromLatin1(screen)));
}

} // namespace

ParentalControlsScreenState::ParentalControlsScreenState(QObject *parent)
    : QObject(parent)
    , m_snack([](const QString &text) { SnackBars::instance().show(text); })
    , m_clearSnack([] { SnackBars::instance().clear(); })
    , m_setPinDialog([]() -> QCoro::Task<std::optional<QString>> {
        const QVariant answer = co_await showDialog(kSetPinSource, "SetPinDialog");
        // Only a string of exactly four characters is a PIN; every other answer counts as
        // cancelled.
        if (answer.typeId() == QMetaType::QString && answer.toString().size() == 4)
            co_return answer.toString();
        co_return std::nullopt;
    })
    , m_recovery([]() -> QCoro::Task<std::optional<Recovery>> {
        const QVariant answer = co_await showDialog(kRecoverySource, "PinRecoveryDialog");
        // An answer that is not a string becomes an empty word, matches neither choice and ends as
        // nullopt.
        const QString word = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
        if (word == QLatin1String("email"))
            co_return Recovery::Email;
        if (word == QLatin1String("wipe"))
            co_return Recovery::Wipe;
        co_return std::nullopt;
    })
    , m_confirmWipe([]() -> QCoro::Task<bool> {
        const QVariant answer = co_await showDialog(kWipeSource, "WipeConfirmDialog");
        // The type is checked first because toBool() also turns most non-empty strings into true;
        // only a real bool may confirm the wipe.
        co_return answer.typeId() == QMetaType::Bool && answer.toBool();
    })
    , m_launch([](const QString &url) {
        const auto launcher = platform::Registry::instance().get<platform::UrlLauncher>();
        return launcher && launcher->launch(url);
    })
    , m_enabled(LocalStorage::isParentalEnabled())
    , m_unlocked(!m_enabled)
{
    // channels() reads the provider's list afresh on each call, so passing the signal on is enough
    // to update the view.
    connect(&ListProvider::instance(), &ListNotifier::changed, this, &ParentalControlsScreenState::changed);
}

ParentalControlsScreenState::~ParentalControlsScreenState() = default;

QString ParentalControlsScreenState::gateLine() const
{
    if (m_lockoutSeconds > 0)
        return QStringLiteral("Too many attempts — try again in %1s").arg(m_lockoutSeconds);
    return QStringLiteral("Enter your 4-digit PIN to access parental controls");
}

QString ParentalControlsScreenState::subtitle() const
{
    return m_enabled ? QStringLiteral("PIN protection active") : QStringLiteral("Restrict mature content");
}

QString ParentalControlsScreenState::lockedCountText() const
{
    // Counts the stored ids as they are, without matching them against the playlist.
    return QStringLiteral("%1 locked").arg(LocalStorage::getLockedChannels().size());
}

QVariantList ParentalControlsScreenState::channels() const
{
    QVariantList out;
    const ChannelList &list = ListProvider::instance().list();
    if (!list)
        return out;
    for (const ListModelPtr &channel : *list) {
        // Skipped entries make positions here differ from playlist indices, so a row is identified
        // by its id.
        if (!channel)
            continue;
        out.append(QVariantMap{{QStringLiteral("id"), channel->id()},
                               {QStringLiteral("title"), display_title::displayTitle(channel->number(), channel->name())},
                               {QStringLiteral("logo"), channel->image()},
                               {QStringLiteral("locked"), LocalStorage::isChannelLocked(channel->id())}});
    }
    return out;
}

void ParentalControlsScreenState::setPinText(const QString &text)
{
    // Input is dropped during a lockout. The equality test also ends the echo when the view writes
    // back the text that pinTextChanged has just announced.
    if (m_lockoutSeconds > 0 || m_pinText == text)
        return;
    m_pinText = text;
    emit pinTextChanged();
    if (text.size() == 4)
        onPinSubmitted(text);
}

void ParentalControlsScreenState::onPinSubmitted(const QString &entry)
{
    if (LocalStorage::checkParentalPin(entry)) {
        m_wrongAttempts = 0;
        m_unlocked = true;
        m_pinText.clear();
        emit pinTextChanged();
        emit changed();
        return;
    }
    // The field is emptied after a miss so that the next four characters form a fresh entry.
    // Misses one and two report an incorrect PIN; the third reaches kMaxAttempts and starts the
    // lockout.
    m_pinText.clear();
    emit pinTextChanged();
    ++m_wrongAttempts;
    m_clearSnack();
    if (m_wrongAttempts < kMaxAttempts) {
        m_snack(QStringLiteral("Incorrect PIN"));
    } else {
        startLockout();
        m_snack(QStringLiteral("Too many attempts — locked for 60s"));
    }
    emit changed();
}

// Sets the count to 60 and lets tick() lower it once a second. m_wrongAttempts stays at its limit
// until the countdown ends.
void ParentalControlsScreenState::startLockout()
{
    m_lockout.stop();
    m_lockoutSeconds = kLockoutSeconds;
    m_lockout.startPeriodic(kTick, [this] { tick(); });
    emit changed();
}

void ParentalControlsScreenState::tick()
{
    if (m_lockoutSeconds > 0)
        --m_lockoutSeconds;
    // The tick that takes the count from 1 to 0 stops the timer and clears the misses, which gives
    // the viewer three new attempts.
    if (m_lockoutSeconds <= 0) {
        m_lockout.stop();
        m_wrongAttempts = 0;
    }
    emit changed();
}

void ParentalControlsScreenState::setSwitch(bool on)
{
    if (on == m_enabled)
        return;
    // m_enabled stays false until showSetPinDialog has stored a PIN, so a cancelled dialog leaves
    // protection off.
    if (on) {
        detach(showSetPinDialog(), "Set PIN");
        return;
    }
    // The removal runs detached, and the screen shows the switch as off without waiting for the
    // store.
    detach(LocalStorage::setParentalPin(std::nullopt), "Remove PIN");
    m_enabled = false;
    emit changed();
}

void ParentalControlsScreenState::changePin()
{
    detach(showSetPinDialog(), "Change PIN");
}

// Serves both switching on and changing the PIN; a cancelled dialog changes nothing.
QCoro::Task<> ParentalControlsScreenState::showSetPinDialog()
{
    QPointer<ParentalControlsScreenState> self(this);
    const std::optional<QString> pin = co_await m_setPinDialog();
    if (!pin)
        co_return;
    // The PIN is stored even when the screen has closed meanwhile.
    co_await LocalStorage::setParentalPin(*pin);
    if (!self)
        co_return;
    m_enabled = true;
    // gateShown() is enabled and not unlocked, so without this a viewer who has just chosen a PIN
    // could land behind the gate.
    m_unlocked = true;
    emit changed();
    m_snack(QStringLiteral("PIN updated"));
}

void ParentalControlsScreenState::toggleChannel(const QString &id)
{
    detach(toggle(id), "Lock channel");
}

// Takes the id by value: the coroutine outlives the call from toggleChannel, whose reference may
// be gone by the time it resumes.
QCoro::Task<> ParentalControlsScreenState::toggle(QString id)
{
    QPointer<ParentalControlsScreenState> self(this);
    co_await LocalStorage::toggleLockedChannel(std::move(id));
    if (self)
        emit self->changed();
}

void ParentalControlsScreenState::showPinRecovery()
{
    detach(recoveryFlow(), "PIN recovery");
}

QCoro::Task<> ParentalControlsScreenState::recoveryFlow()
{
    QPointer<ParentalControlsScreenState> self(this);
    const std::optional<Recovery> answer = co_await m_recovery();
    // The screen may close while the dialog is open; both roads below use its members, so neither
    // starts without it.
    if (!self || !answer)
        co_return;
    if (*answer == Recovery::Email)
        emailSupport();
    else
        co_await wipe();
}

std::optional<QString> ParentalControlsScreenState::supportMailUrl(const QString &address)
{
    // The address goes into the link unencoded, so the whole text must match. An empty address, a
    // space, a second '@', '?' or '&' gives no link, and neither may a domain label begin or end
    // with a hyphen.
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9.!#$%'*+/=^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    if (!plain.match(address).hasMatch())
        return std::nullopt;
    QString body = kMailBody;
    // Done before encoding, so each line break ends up as %0D%0A in the link.
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=")
        + QString::fromLatin1(QUrl::toPercentEncoding(kMailSubject)) + QStringLiteral("&body=")
        + QString::fromLatin1(QUrl::toPercentEncoding(body));
}

void ParentalControlsScreenState::emailSupport()
{
    const std::optional<QString> url = supportMailUrl(QStringLiteral(LUNOR_SUPPORT_EMAIL));
    if (url)
        m_launch(*url); // a failure to launch is ignored
}

QCoro::Task<> ParentalControlsScreenState::wipe()
{
    QPointer<ParentalControlsScreenState> self(this);
    const bool sure = co_await m_confirmWipe();
    if (!sure)
        co_return;
    // From here the store is cleared to the end even if the screen closes; only the updates after
    // the loop need it.
    co_await LocalStorage::setParentalPin(std::nullopt);
    // Works on a copy of the ids, since each toggle changes the stored set. Toggling an id that is
    // locked unlocks it, so one pass clears them all.
    const QStringList locked = LocalStorage::getLockedChannels();
    for (const QString &id : locked)
        co_await LocalStorage::toggleLockedChannel(id);
    if (!self)
        co_return;
    // Ends a running lockout as well; otherwise tick() would go on counting for a PIN that no
    // longer exists.
    m_lockout.stop();
    m_lockoutSeconds = 0;
    m_wrongAttempts = 0;
    m_enabled = false;
    m_unlocked = true;
    emit changed();
    m_snack(QStringLiteral("Parental controls reset"));
}

// --- SetPinDialogState -----------------------------------------------------------

SetPinDialogState::SetPinDialogState(QObject *parent)
    : QObject(parent)
{
}

void SetPinDialogState::onFirstChanged(const QString &text)
{
    // Once the first PIN is held, late edits of the first field are ignored until back() drops it.
    if (m_firstPin)
        return;
    m_firstText = text;
    if (text.size() == 4) {
        // Holding a value here is what moves step() from 0 to 1. changed goes out before the focus
        // request so the view can show the second step first.
        m_firstPin = text;
        m_error.reset();
        emit changed();
        emit confirmFocusRequested();
        return;
    }
    emit changed();
}

void SetPinDialogState::onConfirmChanged(const QString &text)
{
    if (!m_firstPin)
        return;
    m_confirmText = text;
    if (text.size() != 4) {
        emit changed();
        return;
    }
    // With 1234 chosen first, 1234 emits pinSet, while 1243 sets the error and empties the
    // confirmation. The first PIN is kept, so only the second step is repeated, and the error
    // stays until back().
    if (text == *m_firstPin) {
        emit changed();
        emit pinSet(text);
        return;
    }
    m_error = QStringLiteral("PINs do not match. Try again.");
    m_confirmText.clear();
    emit changed();
}

void SetPinDialogState::back()
{
    // Returns step() to 0 and lets onFirstChanged accept text again.
    m_firstPin.reset();
    m_firstText.clear();
    m_confirmText.clear();
    m_error.reset();
    emit changed();
}

} // namespace lunor
