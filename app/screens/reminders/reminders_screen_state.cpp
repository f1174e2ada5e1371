/*
 * Keeps a sorted snapshot of the stored reminders and turns it into cards, with the time text and
 * the past flag worked out on each read. start() loads the snapshot and begins the periodic
 * repaint; dispose(), which the destructor also calls, ends both the timer and any later reload.
 * remove() takes an index into the snapshot, and removeAt() goes through the replaceable services
 * before it loads the list again.
 */
#include "screens/reminders/reminders_screen_state.h"

#include "services/local_storage.h"
#include "services/notification_service.h"
#include "utils/async.h"
#include "utils/local_days.h"
#include "utils/log.h"

#include <QPointer>

#include <algorithm>

namespace lunor {

namespace {

RemindersScreenState::Services defaultServices()
{
    RemindersScreenState::Services s;
    s.cancelReminder = [](QString id) { return NotificationService::cancelReminder(std::move(id)); };
    s.removeReminder = [](QString id) { return LocalStorage::removeReminder(std::move(id)); };
    return s;
}

// Tells a missing key from one that holds an empty text, which value() alone would not.
std::optional<QString> field(const TextRecord &r, const char *key)
{
    const auto it = r.constFind(QString::fromLatin1(key));
    return it == r.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

} // namespace

RemindersScreenState::Services &RemindersScreenState::services()
{
    static Services s = defaultServices();
    return s;
}

void RemindersScreenState::resetServices()
{
    services() = defaultServices();
}

RemindersScreenState::RemindersScreenState(QObject *parent)
    : QObject(parent)
{
}

RemindersScreenState::~RemindersScreenState()
{
    dispose();
}

void RemindersScreenState::start()
{
    m_mounted = true;
    loadReminders();
    m_timer.startPeriodic(kRepaintEvery, [this] {
        // The repaint does not reload: cards() compares the same records with a later clock time.
        if (m_mounted)
            Q_EMIT changed();
    });
}

void RemindersScreenState::dispose()
{
    m_mounted = false;
    m_timer.stop();
}

void RemindersScreenState::loadReminders()
{
    QList<TextRecord> records = LocalStorage::getReminders();
    // The times are compared as text, not as parsed dates, so the order is by time only where the
    // texts share one format and offset. Records with equal text keep their stored order.
    std::stable_sort(records.begin(), records.end(), [](const TextRecord &a, const TextRecord &b) {
        return a.value(QStringLiteral("startTime")) < b.value(QStringLiteral("startTime"));
    });
    m_reminders = std::move(records);
    Q_EMIT changed();
}

QVariantList RemindersScreenState::cards() const
{
    QVariantList out;
    for (const TextRecord &r : m_reminders) {
        const std::optional<QString> start = field(r, "startTime");
        const QString title = r.value(QStringLiteral("programTitle"));
        out.append(QVariantMap{
            {QStringLiteral("id"), r.value(QStringLiteral("id"))},
            {QStringLiteral("title"), title.isEmpty() ? QStringLiteral("Unknown") : title},
            {QStringLiteral("channel"), r.value(QStringLiteral("channelName"))},
            {QStringLiteral("time"), formatTime(start)},
            {QStringLiteral("past"), isPast(start)},
        });
    }
    return out;
}

QString RemindersScreenState::subtitle() const
{
    return m_reminders.isEmpty() ? QStringLiteral("Set alerts from the EPG guide")
                                 : QStringLiteral("%1 scheduled").arg(m_reminders.size());
}

QString RemindersScreenState::formatTime(const std::optional<QString> &startText)
{
    if (!startText)
        return {};
    const std::optional<QDateTime> dt = local_days::parseIso(*startText);
    // A text that does not parse is shown as it was stored; a missing one gives an empty string.
    return dt ? local_days::monthDayTime(dt->toLocalTime()) : *startText;
}

bool RemindersScreenState::isPast(const std::optional<QString> &startText)
{
    if (!startText)
        return false;
    const std::optional<QDateTime> dt = local_days::parseIso(*startText);
    // The comparison is strict, so a programme starting at this very millisecond is not past yet.
    return dt && dt->toMSecsSinceEpoch() < Clock::instance().wallNowMs();
}

void RemindersScreenState::remove(int index)
{
    detach(removeAt(index), "reminder removal");
}

QCoro::Task<> RemindersScreenState::removeAt(int index)
{
    if (index < 0 || index >= m_reminders.size())
        co_return;
    QPointer<RemindersScreenState> self = this;
    // The id is copied before the first wait, because a reload during it can replace m_reminders
    // and leave the index pointing at another record.
    const QString id = m_reminders[index].value(QStringLiteral("id"));
    // Each step has its own try block, so a failed cancel does not keep the record from being
    // removed.
    try {
        co_await services().cancelReminder(id);
    } catch (const std::exception &e) {
        qCDebug(lcStore).noquote() << "cancelReminder failed:" << e.what();
    }
    try {
        co_await services().removeReminder(id);
    } catch (const std::exception &e) {
        qCDebug(lcStore).noquote() << "removeReminder failed:" << e.what();
    }
    // `self` is tested first: m_mounted may be read only while the object still exists.
    if (self && m_mounted)
        loadReminders();
}

} // namespace lunor
