#include "services/notification_service.h"

#include "model/list.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"

#include "platform/notifications.h"
#include "platform/registry.h"

#include <QLoggingCategory>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace lunor {

namespace {

Q_LOGGING_CATEGORY(lcReminders, "lunor.reminders", QtInfoMsg)

using platform::LocalNotification;
using platform::LocalNotifications;

// The schedule is checked against wall time at least this often, so that a machine
// that slept through a notification's time still shows it when it wakes.
constexpr qint64 kRecheckMs = 60'000;

const QString kTunePrefix = QStringLiteral("tune:");

struct PendingReminder
{
    LocalNotification content;
    qint64 fireMs = 0;  // wall time, epoch ms
    qint64 startMs = 0; // the programme's start
    Timer timer;
};

struct ReminderState
{
    std::shared_ptr<LocalNotifications> plugin;
    bool initialised = false;
    bool rearmed = false;
    SharedTask<void> initialising;
    std::map<qint32, std::unique_ptr<PendingReminder>> pending;
};

ReminderState &state()
{
    static ReminderState s;
    return s;
}

QCoro::Task<> showNow(std::shared_ptr<LocalNotifications> plugin, LocalNotification content)
{
    try {
        co_await plugin->show(std::move(content));
    } catch (const std::exception &e) {
        qCDebug(lcReminders, "reminder notification failed: %s", e.what());
    }
}

void fire(qint32 id)
{
    auto &pending = state().pending;
    const auto it = pending.find(id);
    if (it == pending.end())
        return;
    const std::unique_ptr<PendingReminder> reminder = std::move(it->second);
    pending.erase(it);
    // The machine slept past the programme's start: "starting soon" would be wrong.
    if (Clock::instance().wallNowMs() >= reminder->startMs || !state().plugin)
        return;
    detach(showNow(state().plugin, reminder->content), "reminder notification");
}

void arm(qint32 id)
{
    const auto it = state().pending.find(id);
    if (it == state().pending.end())
        return;
    const qint64 remaining = it->second->fireMs - Clock::instance().wallNowMs();
    if (remaining <= 0) {
        fire(id);
        return;
    }
    it->second->timer.start(std::chrono::milliseconds(std::min(remaining, kRecheckMs)), [id] { arm(id); });
}

// Replaces any earlier schedule of the same id.
void schedule(LocalNotification content, qint64 fireMs, qint64 startMs)
{
    const qint32 id = content.id;
    auto reminder = std::make_unique<PendingReminder>();
    reminder->content = std::move(content);
    reminder->fireMs = fireMs;
    reminder->startMs = startMs;
    state().pending[id] = std::move(reminder);
    arm(id);
}

LocalNotification reminderContent(const QString &channelId, const QString &channelName, const QString &reminderId,
                                   const QString &programmeTitle)
{
    LocalNotification content;
    content.id = NotificationService::stableIntId(reminderId);
    content.title = QStringLiteral("Starting soon on ") + channelName;
    content.body = programmeTitle;
    content.payload = kTunePrefix + channelId;
    return content;
}

// The stored reminders of earlier runs, once per run, as soon as the store is open.
void rearmStoredReminders()
{
    ReminderState &s = state();
    if (s.rearmed || !s.initialised || !LocalStorage::isReady())
        return;
    s.rearmed = true;
    const qint64 now = Clock::instance().wallNowMs();
    const qint64 lead = std::chrono::milliseconds(NotificationService::kLeadTime).count();
    for (const TextRecord &record : LocalStorage::getReminders()) {
        const std::optional<qint64> startMs = EPG::parseTimestampMs(record.value(QStringLiteral("startTime")));
        if (!startMs || now >= *startMs)
            continue; // unreadable, or the programme has started
        // A notification time that passed while the application was not running is
        // notified at once (arm() fires it).
        schedule(reminderContent(record.value(QStringLiteral("channelId")), record.value(QStringLiteral("channelName")),
                                 record.value(QStringLiteral("id")), record.value(QStringLiteral("programTitle"))),
                 *startMs - lead, *startMs);
    }
}

QCoro::Task<> initialiseOnce()
{
    ReminderState &s = state();
    if (!s.plugin)
        s.plugin = platform::Registry::instance().get<LocalNotifications>();
    const std::shared_ptr<LocalNotifications> plugin = s.plugin;
    if (!plugin) {
        qCDebug(lcReminders, "notif init: no notification service");
        co_return;
    }
    try {
        co_await plugin->initialise();
        plugin->setClickHandler([](const QString &payload) { NotificationService::handleTap(payload); });
        if (state().plugin == plugin)
            state().initialised = true;
    } catch (const std::exception &e) {
        qCDebug(lcReminders, "notif init: %s", e.what());
    }
}

} // namespace

QCoro::Task<> NotificationService::init()
{
    ReminderState &s = state();
    if (!s.initialised) {
        // Callers at the same time share one attempt.
        if (!s.initialising.isValid() || s.initialising.isFinished())
            s.initialising = SharedTask<void>::start(initialiseOnce());
        const SharedTask<void> attempt = s.initialising;
        co_await attempt.wait();
    }
    rearmStoredReminders();
}

bool NotificationService::isInitialised()
{
    return state().initialised;
}

QCoro::Task<bool> NotificationService::scheduleReminder(QString channelId, QString channelName, QString reminderId,
                                                        QString programmeTitle, QDateTime start)
{
    if (!state().initialised)
        co_await init();
    if (!state().initialised) {
        qCDebug(lcReminders, "schedule reminder failed: notifications unavailable");
        co_return false;
    }
    rearmStoredReminders();
    if (!start.isValid())
        co_return false;
    const qint64 startMs = start.toMSecsSinceEpoch();
    const qint64 fireMs = startMs - std::chrono::milliseconds(kLeadTime).count();
    if (fireMs < Clock::instance().wallNowMs())
        co_return false; // the stored reminder stays; only its notification is skipped
    schedule(reminderContent(channelId, channelName, reminderId, programmeTitle), fireMs, startMs);
    co_return true;
}

QCoro::Task<> NotificationService::cancelReminder(QString reminderId)
{
    const qint32 id = stableIntId(reminderId);
    state().pending.erase(id);
    const std::shared_ptr<LocalNotifications> plugin = state().plugin;
    if (!plugin)
        co_return;
    try {
        co_await plugin->close(id);
    } catch (const std::exception &) {
        // Withdrawing is best effort.
    }
}

qint32 NotificationService::stableIntId(const QString &text)
{
    quint32 h = 0;
    for (const QChar c : text)
        h = (h * 31u + c.unicode()) & 0x7FFF'FFFFu;
    return qint32(h);
}

void NotificationService::handleTap(const QString &payload)
{
    if (!payload.startsWith(kTunePrefix) || !onTune)
        return;
    const QString channelId = payload.mid(kTunePrefix.size());
    if (!channelId.isEmpty())
        onTune(channelId);
}

#ifdef LUNOR_TESTING
void NotificationService::resetForTests()
{
    state().pending.clear();
    state() = ReminderState{};
}

int NotificationService::pendingForTests()
{
    return int(state().pending.size());
}
#endif

} // namespace lunor
