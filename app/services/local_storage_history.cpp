// LocalStorage: histories and user lists. Lists of records are stored as lists of JSON
// texts, one JSON object per element; stream addresses are stored without their
// password (see local_storage_history.h).

#include "services/local_storage.h"
#include "services/channel_category.h"

#include "providers/local_storage_notifier.h"
#include "services/sablewave_backend.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QDateTime>
#include <QHash>
#include <QMetaType>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace lunor {


namespace {

using stored_address::fromStored;
using stored_address::toStored;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

QString key(const char *prefix, const QString &rest)
{
    return QString::fromLatin1(prefix) + rest;
}

void notifyHistoryChanged()
{
    LocalStorageNotifier::instance().notify();
}

// Turns stored addresses back into full ones for the account signed in right now.
class AddressView {
public:
    AddressView() : m_credentials(SablewaveBackend::currentCreds()) {}
    QString operator()(const QString &stored) const
    {
        return fromStored(stored, m_credentials ? &*m_credentials : nullptr);
    }
    const std::optional<PanelCredentials> &credentials() const { return m_credentials; }

private:
    std::optional<PanelCredentials> m_credentials;
};

// --- Typed reads ---------------------------------------------------------------------

std::optional<qint64> integerPref(const QString &name)
{
    const QVariant value = LocalStorage::prefValue(name);
    if (value.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return value.toLongLong();
}

std::optional<QString> textPref(const QString &name)
{
    const QVariant value = LocalStorage::prefValue(name);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QStringList listPref(const QString &name)
{
    const QVariant value = LocalStorage::prefValue(name);
    return value.typeId() == QMetaType::QStringList ? value.toStringList() : QStringList();
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// A whole decimal number with an optional minus sign and nothing else.
std::optional<qint64> strictInteger(QStringView text)
{
    const QStringView digits = text.startsWith(u'-') ? text.sliced(1) : text;
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// --- Lists of JSON records --------------------------------------------------------------

// One stored element that decodes as a JSON object of texts.
struct StoredRecord {
    QString text; // as stored
    Json object;

    QString field(QStringView name) const { return object[name].string(); }
};

std::optional<StoredRecord> decodeRecord(const QString &text)
{
    std::optional<Json> value = Json::parse(QStringView(text));
    if (!value || !value->isObject())
        return std::nullopt;
    for (const Json::Member &member : value->members()) {
        if (!member.second.isString())
            return std::nullopt;
    }
    return StoredRecord{text, std::move(*value)};
}

QList<StoredRecord> readRecords(const char *name)
{
    QList<StoredRecord> records;
    for (const QString &text : listPref(key(name))) {
        if (std::optional<StoredRecord> record = decodeRecord(text))
            records.append(std::move(*record));
    }
    return records;
}

void writeRecords(const char *name, const QList<StoredRecord> &records)
{
    QStringList texts;
    texts.reserve(records.size());
    for (const StoredRecord &record : records)
        texts.append(record.text);
    detail::writePref(key(name), texts);
}

StoredRecord makeRecord(Json object)
{
    QString text = object.serializeText();
    return StoredRecord{std::move(text), std::move(object)};
}

TextRecord toTextRecord(const StoredRecord &record)
{
    TextRecord fields;
    for (const Json::Member &member : record.object.members())
        fields.insert(member.first, member.second.string());
    return fields;
}

// --- Resume values ---------------------------------------------------------------------

bool resumeIsDone(qint64 pos, qint64 dur)
{
    return pos < 10 || (dur >= 1 && pos >= dur - 15);
}

// Whether a point belongs in the resume list: a duration, and 5 % to 90 % watched.
bool resumeIsListed(qint64 pos, qint64 dur)
{
    if (dur < 1)
        return false;
    const double ratio = double(pos) / double(dur);
    return ratio >= 0.05 && ratio <= 0.90;
}

// "<pos>|<dur>", both whole decimal numbers.
std::optional<std::pair<qint64, qint64>> parseResumeValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    const QList<QStringView> parts = QStringView(text).split(u'|');
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<qint64> pos = strictInteger(parts[0]);
    const std::optional<qint64> dur = strictInteger(parts[1]);
    if (!pos || !dur)
        return std::nullopt;
    return std::pair{*pos, *dur};
}

// --- Caches ----------------------------------------------------------------------------

struct ResumeCache {
    QList<VodPosition> stored; // ids as stored
    // The same list with full addresses, for the account it was made for.
    std::optional<QList<VodPosition>> view;
    std::optional<PanelCredentials> viewFor;
};

struct HistoryCaches {
    std::optional<ResumeCache> resume;
    std::optional<QStringList> topChannels; // the full ranking
};

HistoryCaches &caches()
{
    static HistoryCaches c;
    return c;
}

QString localDayKey()
{
    const QString day = Clock::instance().wallNow().toLocalTime().date().toString(Qt::ISODate);
    return key(LocalStorage::kDataUsagePrefix, day);
}

bool isFavouriteKind(const QString &kind)
{
    return kind == u"live" || kind == u"movie" || kind == u"series";
}

} // namespace

void detail::dropHistoryCaches()
{
    caches() = HistoryCaches{};
}

// ---------------------------------------------------------------------------------
// Recently watched

QList<TextRecord> LocalStorage::getRecentlyWatched()
{
    const AddressView address;
    QList<TextRecord> entries;
    for (const StoredRecord &record : readRecords(kRecentlyWatched)) {
        TextRecord entry = toTextRecord(record);
        if (const auto url = entry.find(QStringLiteral("url")); url != entry.end())
            *url = address(*url);
        entries.append(std::move(entry));
    }
    return entries;
}

QCoro::Task<> LocalStorage::addRecentlyWatched(RecentlyWatchedItem item)
{
    QList<StoredRecord> records = readRecords(kRecentlyWatched);
    records.removeIf([&](const StoredRecord &record) { return record.field(u"id") == item.id; });
    const QString timestamp = Clock::instance().wallNow().toLocalTime().toString(Qt::ISODateWithMs);
    records.prepend(makeRecord(Json::object({
        {QStringLiteral("id"), item.id},
        {QStringLiteral("name"), item.name},
        {QStringLiteral("url"), toStored(item.url)},
        {QStringLiteral("img"), item.img},
        {QStringLiteral("isLive"), item.isLive ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("timestamp"), timestamp},
    })));
    while (records.size() > kRecentlyWatchedLimit)
        records.removeLast();
    writeRecords(kRecentlyWatched, records);
    notifyHistoryChanged();
    co_return;
}

QCoro::Task<> LocalStorage::removeRecentlyWatchedAt(qsizetype index)
{
    QList<StoredRecord> records = readRecords(kRecentlyWatched);
    if (index < 0 || index >= records.size())
        co_return;
    records.removeAt(index);
    writeRecords(kRecentlyWatched, records);
    notifyHistoryChanged();
}

QCoro::Task<> LocalStorage::clearRecentlyWatched()
{
    detail::removePref(key(kRecentlyWatched));
    notifyHistoryChanged();
    co_return;
}

// ---------------------------------------------------------------------------------
// Channel open counts

QCoro::Task<> LocalStorage::incrementChannelOpenCount(QString channelId)
{
    const QString name = key(kChannelOpensPrefix, channelId);
    const qint64 count = std::max<qint64>(0, integerPref(name).value_or(0));
    detail::writePref(name, saturatingAdd(count, 1));
    caches().topChannels.reset();
    notifyHistoryChanged();
    co_return;
}

QStringList LocalStorage::getTopChannelIds()
{
    std::optional<QStringList> &ranking = caches().topChannels;
    if (!ranking) {
        const QString prefix = key(kChannelOpensPrefix);
        QList<std::pair<QString, qint64>> counts;
        for (const QString &name : prefKeys()) {
            if (!name.startsWith(prefix))
                continue;
            const qint64 count = integerPref(name).value_or(0);
            if (count > 0)
                counts.append({name.sliced(prefix.size()), count});
        }
        std::stable_sort(counts.begin(), counts.end(),
                         [](const auto &a, const auto &b) { return a.second > b.second; });
        ranking.emplace();
        ranking->reserve(counts.size());
        for (const auto &entry : counts)
            ranking->append(entry.first);
    }
    return ranking->mid(0, kTopChannelCount);
}

// ---------------------------------------------------------------------------------
// Resume points

QCoro::Task<> LocalStorage::setVodPosition(QString url, qint64 pos, qint64 dur, bool silent)
{
    const QString id = toStored(url);
    const QString name = key(kVodPositionPrefix, id);
    const bool done = resumeIsDone(pos, dur);
    if (done)
        detail::removePref(name);
    else
        detail::writePref(name, QStringLiteral("%1|%2").arg(pos).arg(dur));

    // Keep the cached list in step with what is now on disk.
    if (std::optional<ResumeCache> &cache = caches().resume) {
        cache->stored.removeIf([&](const VodPosition &point) { return point.id == id; });
        if (!done && resumeIsListed(pos, dur))
            cache->stored.append(VodPosition{dur, id, pos});
        cache->view.reset();
    }
    if (!silent)
        notifyHistoryChanged();
    co_return;
}

std::optional<VodPosition> LocalStorage::getVodPosition(const QString &url)
{
    const auto value = parseResumeValue(prefValue(key(kVodPositionPrefix, toStored(url))));
    if (!value)
        return std::nullopt;
    return VodPosition{value->second, url, value->first};
}

QList<VodPosition> LocalStorage::getAllVodPositions()
{
    std::optional<ResumeCache> &cache = caches().resume;
    if (!cache) {
        cache.emplace();
        const QString prefix = key(kVodPositionPrefix);
        for (const QString &name : prefKeys()) {
            if (!name.startsWith(prefix))
                continue;
            const auto value = parseResumeValue(prefValue(name));
            if (value && resumeIsListed(value->first, value->second))
                cache->stored.append(VodPosition{value->second, name.sliced(prefix.size()), value->first});
        }
    }
    const AddressView address;
    if (!cache->view || cache->viewFor != address.credentials()) {
        QList<VodPosition> view = cache->stored;
        for (VodPosition &point : view)
            point.id = address(point.id);
        cache->view = std::move(view);
        cache->viewFor = address.credentials();
    }
    return *cache->view;
}

QCoro::Task<> LocalStorage::clearVodPosition(QString url)
{
    caches().resume.reset();
    detail::removePref(key(kVodPositionPrefix, toStored(url)));
    notifyHistoryChanged();
    co_return;
}

// ---------------------------------------------------------------------------------
// Reminders

QList<TextRecord> LocalStorage::getReminders()
{
    QList<TextRecord> reminders;
    for (const StoredRecord &record : readRecords(kReminders))
        reminders.append(toTextRecord(record));
    return reminders;
}

QCoro::Task<QString> LocalStorage::addReminder(QString channelId, QString channelName, QString programTitle,
                                               QString startTime)
{
    QList<StoredRecord> records = readRecords(kReminders);
    // Two reminders made in the same millisecond must not share an id: removing one
    // would remove both, and their notifications would replace each other.
    QSet<QString> taken;
    for (const StoredRecord &record : std::as_const(records))
        taken.insert(record.field(u"id"));
    qint64 created = Clock::instance().wallNowMs();
    while (taken.contains(QString::number(created)))
        ++created;
    const QString id = QString::number(created);
    records.append(makeRecord(Json::object({
        {QStringLiteral("channelId"), channelId},
        {QStringLiteral("channelName"), channelName},
        {QStringLiteral("programTitle"), programTitle},
        {QStringLiteral("startTime"), startTime},
        {QStringLiteral("id"), id},
    })));
    writeRecords(kReminders, records);
    co_return id;
}

QCoro::Task<> LocalStorage::removeReminder(QString id)
{
    QList<StoredRecord> records = readRecords(kReminders);
    records.removeIf([&](const StoredRecord &record) { return record.field(u"id") == id; });
    writeRecords(kReminders, records);
    co_return;
}

// ---------------------------------------------------------------------------------
// Data usage

QCoro::Task<> LocalStorage::addDataUsage(qint64 bytes)
{
    const QString name = localDayKey();
    detail::writePref(name, saturatingAdd(integerPref(name).value_or(0), bytes));
    co_return;
}

qint64 LocalStorage::getDataUsageToday()
{
    return integerPref(localDayKey()).value_or(0);
}

qint64 LocalStorage::getDataUsageTotal()
{
    const QString prefix = key(kDataUsagePrefix);
    qint64 total = 0;
    for (const QString &name : prefKeys()) {
        if (name.startsWith(prefix))
            total = saturatingAdd(total, integerPref(name).value_or(0));
    }
    return total;
}

// ---------------------------------------------------------------------------------
// Last channel, expiry notice day

QCoro::Task<> LocalStorage::setLastChannel(QString url, QString name)
{
    detail::writePref(key(kLastChannelUrl), toStored(url));
    detail::writePref(key(kLastChannelName), name);
    co_return;
}

std::optional<QString> LocalStorage::getLastChannelUrl()
{
    std::optional<QString> stored = textPref(key(kLastChannelUrl));
    if (!stored)
        return std::nullopt;
    return AddressView()(*stored);
}

std::optional<QString> LocalStorage::getExpiryShownDay()
{
    return textPref(key(kExpiryShown));
}

QCoro::Task<> LocalStorage::setExpiryShownDay(QString day)
{
    detail::writePref(key(kExpiryShown), day);
    co_return;
}

// ---------------------------------------------------------------------------------
// Favourites

QSet<QString> LocalStorage::getFavourites(const QString &kind)
{
    if (!isFavouriteKind(kind))
        return {};
    const QStringList ids = listPref(key(kFavouritesPrefix, kind));
    return QSet<QString>(ids.cbegin(), ids.cend());
}

QCoro::Task<> LocalStorage::setFavourites(QString kind, QSet<QString> ids)
{
    // "fav_synced" shares the prefix: only the three kinds may be written.
    if (!isFavouriteKind(kind))
        throw std::invalid_argument("unknown favourites kind");
    QStringList sorted(ids.cbegin(), ids.cend());
    sorted.sort();
    detail::writePref(key(kFavouritesPrefix, kind), sorted);
    co_return;
}

bool LocalStorage::getFavouritesSynced()
{
    const QVariant value = prefValue(key(kFavouritesSynced));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QCoro::Task<> LocalStorage::setFavouritesSynced()
{
    detail::writePref(key(kFavouritesSynced), true);
    co_return;
}

// ---------------------------------------------------------------------------------
// Channel genre

QString LocalStorage::getChannelCategory(const QString &channelName)
{
    return channel_category::nameOf(channel_category::indexOf(channelName));
}

} // namespace lunor
