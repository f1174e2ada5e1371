#include "widgets/watchers/sablewave_watcher.h"

#include "platform/ui/navigator.h"
#include "providers/profile_provider.h"
#include "screens/account/account_screen.h"
#include "services/favourites.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "utils/async.h"
#include "utils/log.h"
#include "widgets/dialogs.h"

namespace lunor {

namespace {
const QUrl kDialogSource{QStringLiteral("qrc:/Lunor/widgets/watchers/expiry_notice_dialog.qml")};
} // namespace

SablewaveWatcherState::SablewaveWatcherState(QObject *parent)
    : QObject(parent)
    , m_user([]() -> std::optional<QString> {
        const auto creds = SablewaveBackend::currentCreds();
        return creds ? std::optional<QString>(creds->user) : std::nullopt;
    })
    , m_sync([] { detach(Favourites::instance().sync(), "Favourites sync"); })
    , m_navigator([] { return ui::Navigator::app(); })
    , m_expiresAt([] { return SablewaveBackend::expiresAt; })
    , m_dialog([](ui::Navigator &navigator, QVariantMap properties) {
        return navigator.push(
            makeDialogRoute(kDialogSource, QVariant(), QStringLiteral("ExpiryNotice"), true, properties));
    })
    , m_openAccount([](ui::Navigator &navigator) {
        detach(account_screen::openAccount(navigator), "My account");
    })
{
    connect(&ProfileProvider::instance(), &ProfileProvider::changed, this, &SablewaveWatcherState::onProfile);
}

SablewaveWatcherState::~SablewaveWatcherState() = default;

void SablewaveWatcherState::setNoticeOpen(bool open)
{
    if (m_noticeOpen == open)
        return;
    m_noticeOpen = open;
    emit noticeOpenChanged();
}

QString SablewaveWatcherState::heading(const ExpiryNotice &notice)
{
    return notice.expired ? QStringLiteral("Your subscription has expired")
                          : QStringLiteral("Your subscription ends soon");
}

QString SablewaveWatcherState::text(const ExpiryNotice &notice)
{
    if (notice.expired)
        return QStringLiteral("It ended on %1. Renew it, or redeem a voucher in My account, to keep watching.")
            .arg(notice.date);
    const QString left = notice.daysLeft > 1 ? QStringLiteral(" (in %1 days)").arg(notice.daysLeft)
                                             : QStringLiteral(" (within a day)");
    return QStringLiteral("It ends on %1%2. Renew it, or redeem a voucher in My account.").arg(notice.date, left);
}

void SablewaveWatcherState::onProfile()
{
    const std::optional<QString> user = m_user();
    if (!user) {
        m_lastUser.reset();
        return;
    }
    if (m_lastUser != user) {
        m_lastUser = user;
        m_sync();
    }
    detach(maybeNotice(), "Expiry notice");
}

QCoro::Task<> SablewaveWatcherState::maybeNotice()
{
    if (m_noticeOpen)
        co_return;
    const QDateTime now = Clock::instance().wallNow().toLocalTime();
    const std::optional<ExpiryNotice> notice =
        sablewave_logic::expiryNotice(m_expiresAt(), LocalStorage::getExpiryShownDay(), now);
    QPointer<ui::Navigator> navigator(m_navigator());
    if (!notice || !navigator)
        co_return;

    setNoticeOpen(true);
    QPointer<SablewaveWatcherState> self(this);
    try {
        co_await LocalStorage::setExpiryShownDay(sablewave_logic::dayText(now));
    } catch (const std::exception &) {
        // The day stays in memory for this run; the notice still shows.
        qCDebug(lcApp).noquote() << "Expiry notice: the day could not be stored";
    }
    if (!self)
        co_return;
    if (!navigator || !navigator->isAttached()) {
        setNoticeOpen(false);
        co_return;
    }

    for (int i = 0; i < 3; ++i)
        m_focus[i].start(kFocusAttempts[i], [this] { emit focusMyAccountRequested(); });
    QVariantMap properties{{QStringLiteral("heading"), heading(*notice)},
                           {QStringLiteral("text"), text(*notice)},
                           {QStringLiteral("watcher"), QVariant::fromValue<QObject *>(this)}};
    const QVariant answer = co_await m_dialog(*navigator, std::move(properties));
    if (!self)
        co_return;
    for (Timer &t : m_focus)
        t.stop();
    setNoticeOpen(false);
    const bool open = answer.typeId() == QMetaType::Bool && answer.toBool();
    if (open && navigator && navigator->isAttached())
        m_openAccount(*navigator);
}

} // namespace lunor
