/*
 * Drives one approval from the typed code to a result stage. submit() checks the code and hands it
 * to handleCode(), which waits for the viewer's decision; send() then posts that decision together
 * with the session token. m_stage, m_busy and m_error carry the progress, and a `changed` signal
 * follows each update so that QML reads them again. Every failure after the dialog goes through
 * backToInput(), while a success stays on its result stage until restart().
 */
#include "screens/account/qr_scan_state.h"

#include "platform/ui/navigator.h"
#include "screens/signin/signin_services.h"
#include "services/api_service.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/pair_code.h"
#include "widgets/dialogs.h"

#include <QHash>
#include <QPointer>

namespace lunor {

namespace {

const QUrl kConfirmSource{QStringLiteral("qrc:/Lunor/screens/account/qr_approve_dialog.qml")};

// Runs the approval dialog as a route and turns its answer into a decision. An answer that is not
// a string, or is some other word, becomes nullopt, so only an exact "approve" or "deny" leads to
// a request.
QCoro::Task<std::optional<QrScanScreenState::Decision>> confirmOnAppNavigator()
{
    const QString screen = QStringLiteral("QrApproveDialog");
    ui::Route *route = makeDialogRoute(kConfirmSource, QVariant(), screen);
    const QVariant answer = co_await ui::Navigator::instance().push(route);
    const QString word = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
    if (word == QLatin1String("approve"))
        co_return QrScanScreenState::Decision::Approve;
    if (word == QLatin1String("deny"))
        co_return QrScanScreenState::Decision::Deny;
    co_return std::nullopt;
}

} // namespace

QrScanScreenState::QrScanScreenState(QObject *parent)
    : QObject(parent)
    , m_post(&signin_services::post)
    , m_token([] { return LocalStorage::getToken(); })
    , m_confirm(&confirmOnAppNavigator)
{
}

QrScanScreenState::~QrScanScreenState() = default;

void QrScanScreenState::setCode(const QString &code)
{
    // Setting the same text again returns here, so an error about that text stays visible until
    // the code really changes.
    if (m_code == code)
        return;
    m_code = code;
    emit codeChanged();
    if (m_error) {
        m_error.reset();
        emit changed();
    }
}

QString QrScanScreenState::resultTitle() const
{
    if (m_stage == Stage::Denied)
        return QStringLiteral("Sign-in declined");
    // Any stage other than Denied gets the success wording, so this title has meaning only once a
    // result is reached. A device called "Den" gives "Signed in Den".
    return m_device ? QStringLiteral("Signed in ") + *m_device : QStringLiteral("TV signed in");
}

QString QrScanScreenState::resultText() const
{
    if (m_stage == Stage::Denied)
        return QStringLiteral("The TV was not signed in to your account.");
    return QStringLiteral("The TV will finish signing in within a few seconds.");
}

QString QrScanScreenState::messageFor(const QString &word)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("expired_token"), QStringLiteral("Code expired — show a new code on the TV.")},
        {QStringLiteral("already_used"), QStringLiteral("This code was already used. Show a new code on the TV.")},
        {QStringLiteral("device_limit_reached"),
         QStringLiteral("All device slots on your account are in use. Sign out on a device you no longer use, then "
                        "show a new code on the TV.")},
        {QStringLiteral("network"), QStringLiteral("Can't reach LUNOR. Check your connection and try again.")},
        {QStringLiteral("slow_down"),
         QStringLiteral("Too many sign-in attempts from this network. Wait a minute and try again.")},
        {QStringLiteral("tls"),
         QStringLiteral("Couldn't connect securely to LUNOR. Check this phone's date and time, then try again.")},
        {QStringLiteral("line_expired"),
         QStringLiteral("Your subscription has expired, so it cannot sign in a TV. Renew it, then try again.")},
        {QStringLiteral("line_disabled"), QStringLiteral("This account cannot sign in a TV right now. Contact support.")},
        {QStringLiteral("line_blocked"), QStringLiteral("This account cannot sign in a TV right now. Contact support.")},
        {QStringLiteral("access_denied"), QStringLiteral("This account cannot sign in a TV right now. Contact support.")},
        {QStringLiteral("unauthorized"), QStringLiteral("You were signed out on this phone. Sign in again, then retry.")},
        {QStringLiteral("server"), QStringLiteral("LUNOR is having trouble right now. Try again in a moment.")},
    };
    // A word without an entry falls back to the generic text, so a new error word from the service
    // still shows the viewer something.
    return texts.value(word, QStringLiteral("Something went wrong. Try again."));
}

void QrScanScreenState::submitTyped()
{
    detach(submit(), "TV sign-in approval");
}

QCoro::Task<> QrScanScreenState::submit()
{
    // This is the only check of m_busy: handleCode() and send() rely on it, so a direct caller of
    // those must make sure that nothing is running.
    if (m_busy)
        co_return;
    const std::optional<QString> code = pair_code::normalizePairCode(m_code);
    if (!code) {
        m_error = QStringLiteral("This isn't a LUNOR sign-in code");
        emit changed();
        co_return;
    }
    co_await handleCode(*code);
}

// Takes the code by value because the coroutine outlives the caller's string while the dialog is
// open. It sets m_busy before the first suspension, so a second submit() finds it already set.
QCoro::Task<> QrScanScreenState::handleCode(QString code)
{
    m_busy = true;
    m_error.reset();
    emit changed();
    QPointer<QrScanScreenState> self(this);
    const std::optional<Decision> decision = co_await m_confirm();
    // The state can be destroyed while the dialog is open, so no member may be touched after the
    // await until `self` has been checked.
    if (!self)
        co_return;
    if (!decision) {
        m_busy = false;
        emit changed();
        co_return;
    }
    co_await send(std::move(code), *decision);
}

QCoro::Task<> QrScanScreenState::send(QString code, Decision decision)
{
    // The token is read after the confirmation, so it is the one held at the moment of sending.
    // The stage is still Input here, and backToInput() also releases m_busy.
    const std::optional<QString> token = m_token();
    if (!token || token->isEmpty()) {
        backToInput(QStringLiteral("You need to be signed in on this device first."));
        co_return;
    }
    m_stage = Stage::Sending;
    emit changed();
    QPointer<QrScanScreenState> self(this);
    const QString path =
        decision == Decision::Approve ? QStringLiteral("/api/qr-approve") : QStringLiteral("/api/qr-deny");
    Json body = Json::object({{QStringLiteral("token"), *token}, {QStringLiteral("pair_code"), code}});
    Json reply;
    try {
        reply = co_await m_post(path, std::move(body));
    } catch (const ApiException &e) {
        if (self)
            self->backToInput(messageFor(e.code()));
        co_return;
    }
    if (!self)
        co_return;
    if (decision == Decision::Approve) {
        const Json &device = reply[u"device"];
        m_device.reset();
        // Trimming only tests for a blank name; the name itself is kept as received. Without a
        // usable name m_device stays empty and resultTitle() says "TV signed in".
        if (reply.isObject() && device.isString() && !device.string().trimmed().isEmpty())
            m_device = device.string();
        m_stage = Stage::Approved;
    } else {
        m_stage = Stage::Denied;
    }
    // m_busy is left set on a result stage, so submit() does nothing there until restart() clears
    // it.
    emit changed();
}

void QrScanScreenState::backToInput(const QString &text)
{
    m_stage = Stage::Input;
    m_error = text;
    m_busy = false;
    emit changed();
}

void QrScanScreenState::restart()
{
    m_stage = Stage::Input;
    m_error.reset();
    m_busy = false;
    m_device.reset();
    emit changed();
    // Clearing the code comes last: the error is already gone, so setCode() emits codeChanged
    // alone, and only if there was text.
    setCode(QString());
}

} // namespace lunor
