/*
 * Turns the stored watch history into flat rows of day headers and entries, and runs removal,
 * clearing and replay on it. rows() reads the store afresh, groups the records by local day and
 * tags each entry with its position in the stored list, which is the index removeAt() and replay()
 * expect. Those calls start coroutines and return at once; when the store has answered, changed()
 * has the properties read again. An index is therefore good only until the stored list changes.
 */
#include "screens/recent/recently_watched_state.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "screens/signin/pin_dialog.h"
#include "services/image_cache_provider.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/local_days.h"
#include "screens/player/player_route.h"

#include <QLocale>
#include <QPointer>

namespace lunor {

namespace {

RecentlyWatchedScreenState::Services defaultServices()
{
    RecentlyWatchedScreenState::Services s;
    s.promptParentalPin = [](QObject *context, QString name) {
        return pin_dialog::promptParentalPin(context, std::move(name));
    };
    s.navigator = [] { return &ui::Navigator::instance(); };
    return s;
}

// The tests run from the nearest day outwards, so the first that fits wins. On a Monday the day
// before is still "Yesterday", although it belongs to last week.
QString bucketLabel(QDate d, QDate today)
{
    if (d == today)
        return QStringLiteral("Today");
    if (d == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // dayOfWeek() is 1 for Monday, so a Wednesday (3) goes back two days to its own Monday. A date
    // after today also passes the next test and gets a weekday name.
    const QDate weekStart = today.addDays(-(today.dayOfWeek() - 1));
    if (d >= weekStart)
        return QLocale().toString(d, QStringLiteral("dddd"));
    if (d.year() == today.year())
        return QLocale().toString(d, QStringLiteral("MMMM d"));
    return QLocale().toString(d, QStringLiteral("MMM d, yyyy"));
}

} // namespace

RecentlyWatchedScreenState::Services &RecentlyWatchedScreenState::services()
{
    static Services s = defaultServices();
    return s;
}

void RecentlyWatchedScreenState::resetServices()
{
    services() = defaultServices();
}

RecentlyWatchedScreenState::RecentlyWatchedScreenState(QObject *parent)
    : QObject(parent)
{
}

std::vector<RecentlyWatchedScreenState::Bucket>
RecentlyWatchedScreenState::groupByBucket(const QList<TextRecord> &entries, const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    std::vector<Bucket> buckets;
    for (int i = 0; i < entries.size(); ++i) {
        // A record whose timestamp does not parse is kept, under "Earlier".
        const std::optional<QDateTime> at = local_days::parseIso(entries[i].value(QStringLiteral("timestamp")));
        const QString label = at ? bucketLabel(at->toLocalTime().date(), today) : QStringLiteral("Earlier");
        // Buckets are matched by label over the whole list, not just against the last one, so
        // records out of date order still join the bucket that was opened first.
        auto it = std::find_if(buckets.begin(), buckets.end(), [&](const Bucket &b) { return b.label == label; });
        if (it == buckets.end()) {
            buckets.push_back({label, {}});
            it = buckets.end() - 1;
        }
        // The position in `entries` travels with the record, because grouping can move it away
        // from its place in the store.
        it->entries.emplace_back(i, entries[i]);
    }
    return buckets;
}

QString RecentlyWatchedScreenState::timeAgo(const QString &timestamp, const QDateTime &now)
{
    const std::optional<QDateTime> at = local_days::parseIso(timestamp);
    if (!at)
        return {};
    // Whole units are cut, not rounded: 119 minutes give "1h ago" and 13 days give "1w ago". A
    // timestamp ahead of `now` makes this negative and reads "Just now".
    const qint64 seconds = (now.toMSecsSinceEpoch() - at->toMSecsSinceEpoch()) / 1000;
    if (seconds < 60)
        return QStringLiteral("Just now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QStringLiteral("%1h ago").arg(hours);
    const qint64 days = hours / 24;
    if (days < 7)
        return QStringLiteral("%1d ago").arg(days);
    return QStringLiteral("%1w ago").arg(days / 7);
}

QVariantList RecentlyWatchedScreenState::rows() const
{
    // One reading of the clock serves both the day buckets and the "ago" texts, so a repaint
    // across midnight cannot mix two days.
    const QDateTime now = Clock::instance().wallNow();
    QVariantList out;
    for (const Bucket &b : groupByBucket(LocalStorage::getRecentlyWatched(), now)) {
        out.append(QVariantMap{{QStringLiteral("header"), true},
                               {QStringLiteral("label"), b.label},
                               {QStringLiteral("count"), int(b.entries.size())}});
        for (const auto &[index, e] : b.entries) {
            out.append(QVariantMap{
                {QStringLiteral("header"), false},
                {QStringLiteral("index"), index},
                {QStringLiteral("id"), e.value(QStringLiteral("id"))},
                {QStringLiteral("name"), e.value(QStringLiteral("name"))},
                {QStringLiteral("img"), CachedImageProvider::sourceFor(e.value(QStringLiteral("img")))},
                {QStringLiteral("live"), e.value(QStringLiteral("isLive")) == QLatin1String("true")},
                {QStringLiteral("ago"), timeAgo(e.value(QStringLiteral("timestamp")), now)},
            });
        }
    }
    return out;
}

int RecentlyWatchedScreenState::count() const
{
    return int(LocalStorage::getRecentlyWatched().size());
}

QString RecentlyWatchedScreenState::subtitle() const
{
    const int n = count();
    if (n == 0)
        return QStringLiteral("Nothing here yet");
    return n == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(n);
}

void RecentlyWatchedScreenState::removeAt(int index)
{
    detach(removeEntry(index), "history removal");
}

void RecentlyWatchedScreenState::clear()
{
    detach(clearAll(), "history clear");
}

void RecentlyWatchedScreenState::replay(int index)
{
    // The store is read again here, so the index is checked against the list as it is now; one out
    // of range does nothing.
    const QList<TextRecord> entries = LocalStorage::getRecentlyWatched();
    if (index >= 0 && index < entries.size())
        detach(replayEntry(entries[index]), "history replay");
}

QCoro::Task<> RecentlyWatchedScreenState::removeEntry(int index)
{
    // The screen may be destroyed while the store works. The guarded pointer turns null then, and
    // the signal is skipped instead of being sent from a dead object.
    QPointer<RecentlyWatchedScreenState> self = this;
    co_await LocalStorage::removeRecentlyWatchedAt(index);
    if (self)
        Q_EMIT changed();
}

QCoro::Task<> RecentlyWatchedScreenState::clearAll()
{
    QPointer<RecentlyWatchedScreenState> self = this;
    co_await LocalStorage::clearRecentlyWatched();
    if (self)
        Q_EMIT changed();
}

// The record is taken by value, so the coroutine owns it across the PIN prompt.
QCoro::Task<> RecentlyWatchedScreenState::replayEntry(TextRecord entry)
{
    const QString url = entry.value(QStringLiteral("url"));
    if (url.isEmpty())
        co_return;
    QPointer<RecentlyWatchedScreenState> self = this;
    const bool live = entry.value(QStringLiteral("isLive")) == QLatin1String("true");
    const QString name = entry.value(QStringLiteral("name"));
    // Only live entries are checked against the lock, and only while parental control is on;
    // anything else goes straight to the player.
    if (live && LocalStorage::isParentalEnabled() && LocalStorage::isChannelLocked(entry.value(QStringLiteral("id")))) {
        const bool ok = co_await services().promptParentalPin(this, name);
        // A refused PIN and a screen closed during the prompt both end here, before the live mode
        // is touched.
        if (!ok || !self)
            co_return;
    }
    Controller::instance().setLiveMode(live);
    if (ui::Navigator *nav = services().navigator())
        player::openPlayer(*nav, url, name, std::nullopt, true);
}

} // namespace lunor
