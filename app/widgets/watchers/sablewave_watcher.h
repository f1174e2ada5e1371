#pragma once
// SablewaveWatcherState: what happens around the navigator after every profile change
// of the run.
//
// - A different signed-in panel user than last time starts a favourites sync (not
//   awaited); a change without stored credentials forgets the user, so signing in
//   again, even as the same user, syncs again.
// - A subscription that ends within three days (or has ended) shows the expiry notice
//   at most once per local day: the day is stored under "sw_expiry_shown" before the
//   dialog shows, so a navigator that vanishes meanwhile costs that day's notice.
//   "My account" opens the account screen.
//
// Days are local calendar days of lunor::Clock's wall time; the focus attempts on the
// dialog's "My account" button run on the clock's timers.

#include "services/sablewave_account.h"
#include "utils/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace lunor::ui {
class Navigator;
}

namespace lunor {

class SablewaveWatcherState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool noticeOpen READ noticeOpen NOTIFY noticeOpenChanged)

public:
    static inline const QList<std::chrono::milliseconds> kFocusAttempts{
        std::chrono::milliseconds(50), std::chrono::milliseconds(400), std::chrono::milliseconds(1000)};

    using UserFn = std::function<std::optional<QString>()>;
    using SyncFn = std::function<void()>;
    using NavigatorFn = std::function<ui::Navigator *()>;
    using ExpiresFn = std::function<std::optional<qint64>()>;
    using DialogFn = std::function<QCoro::Task<QVariant>(ui::Navigator &, QVariantMap properties)>;
    using OpenAccountFn = std::function<void(ui::Navigator &)>;

    explicit SablewaveWatcherState(QObject *parent = nullptr);
    ~SablewaveWatcherState() override;

    // Seams for tests; the application's services otherwise.
    void setUser(UserFn fn) { m_user = std::move(fn); }
    void setSync(SyncFn fn) { m_sync = std::move(fn); }
    void setNavigator(NavigatorFn fn) { m_navigator = std::move(fn); }
    void setExpiresAt(ExpiresFn fn) { m_expiresAt = std::move(fn); }
    void setDialog(DialogFn fn) { m_dialog = std::move(fn); }
    void setOpenAccount(OpenAccountFn fn) { m_openAccount = std::move(fn); }

    // The profile notifier's listener (connected at construction).
    void onProfile();
    // Decides and shows the notice (awaitable for tests).
    QCoro::Task<> maybeNotice();

    bool noticeOpen() const { return m_noticeOpen; }
    std::optional<QString> lastUser() const { return m_lastUser; }

    // The dialog's heading and text for a notice.
    static QString heading(const ExpiryNotice &notice);
    static QString text(const ExpiryNotice &notice);

Q_SIGNALS:
    void noticeOpenChanged();
    // The notice dialog focuses its "My account" button unless it has the focus.
    void focusMyAccountRequested();

private:
    void setNoticeOpen(bool open);

    UserFn m_user;
    SyncFn m_sync;
    NavigatorFn m_navigator;
    ExpiresFn m_expiresAt;
    DialogFn m_dialog;
    OpenAccountFn m_openAccount;

    std::optional<QString> m_lastUser;
    bool m_noticeOpen = false;
    Timer m_focus[3];
};

} // namespace lunor
