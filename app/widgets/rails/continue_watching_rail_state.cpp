/*
 * Joins the watch history, the stored resume points and the film list into the tiles of a rail.
 * The constructor and VodProvider's change signal both call build, which resolves anew when
 * takeList accepts the list. The store is read before the matching is handed to resolveWith, so
 * the matching itself works only on its arguments. The view reads the result as maps through
 * itemsValue, and play opens the film of a row.
 */
#include "widgets/rails/continue_watching_rail_state.h"

#include "providers/vod_provider.h"
#include "services/local_storage.h"
#include "utils/key_positions.h"
#include "widgets/rails/rail_play.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace lunor {

double ContinueWatchingItem::progress() const
{
    // Without a positive duration there is no ratio to give, and 0 would be divided by.
    if (duration <= 0)
        return 0;
    return std::clamp(double(position) / double(duration), 0.0, 1.0);
}

qint64 ContinueWatchingItem::minutesLeft() const
{
    const qint64 left = std::max<qint64>(duration - position, 0);
    // Rounds seconds up to whole minutes: 61 s left gives (61 + 59) / 60 = 2, 60 s gives 1 and 0
    // gives 0.
    return (left + 59) / 60;
}

ContinueWatchingRailState::ContinueWatchingRailState(QQuickItem *parent)
    : RailItems(parent)
{
    connect(&VodProvider::instance(), &ListNotifier::changed, this,
            [this] { build(VodProvider::instance().list()); });
    // The signal tells only of later changes, so the list already held is built here.
    build(VodProvider::instance().list());
}

std::vector<ContinueWatchingRailState::Item> ContinueWatchingRailState::resolve(const VodList &films)
{
    if (!films || films->empty())
        return {};
    // Without films or resume points no tile can result, so the history is read last, once both
    // are there.
    const QList<VodPosition> points = LocalStorage::getAllVodPositions();
    if (points.isEmpty())
        return {};
    return resolve(films, LocalStorage::getRecentlyWatched(), points);
}

std::vector<ContinueWatchingRailState::Item> ContinueWatchingRailState::resolve(const VodList &films,
                                                                                const QList<TextRecord> &history,
                                                                                const QList<VodPosition> &points)
{
    std::vector<Item> out;
    if (!films || films->empty() || points.isEmpty())
        return out;
    const QString kUrl = QStringLiteral("url");
    const QString kId = QStringLiteral("id");
    const QString kIsLive = QStringLiteral("isLive");
    // A resume point's id is matched against the history's url, not against the history's id.
    QHash<QString, VodPosition> pointByUrl;
    for (const VodPosition &p : points)
        pointByUrl.insert(p.id, p);
    // The entries that can give a tile, and the keys they look the films up by: the
    // film list is walked once for their addresses and ids together.
    std::vector<const TextRecord *> entries;
    QSet<QString> urls;
    QSet<QString> ids;
    for (const TextRecord &entry : history) {
        if (entry.value(kIsLive) == QLatin1String("true"))
            continue;
        const QString url = entry.value(kUrl);
        if (!pointByUrl.contains(url))
            continue;
        // The pointers refer into history, which this function leaves unchanged, so they hold
        // until it returns.
        entries.push_back(&entry);
        urls.insert(url);
        ids.insert(entry.value(kId));
    }
    QHash<QString, int> byUrl;
    QHash<QString, int> byId;
    const WantedKeys wantedUrls(urls);
    const WantedKeys wantedIds(ids);
    for (int i = 0; i < int(films->size()); ++i) {
        const VodModel &f = films->at(size_t(i));
        if (wantedUrls.contains(f.url()))
            byUrl.insert(f.url(), i); // a later film wins
        if (wantedIds.contains(f.id()))
            byId.insert(f.id(), i);
    }
    for (const TextRecord *entry : entries) {
        const QString url = entry->value(kUrl);
        // The address decides and the id is the fallback, so a film whose address has changed
        // since it was watched is still found; -1 means neither matched.
        const int film = byUrl.value(url, byId.value(entry->value(kId), -1));
        if (film < 0)
            continue;
        // Needs no check against cend(): an entry was collected above only if its url has a point.
        const VodPosition &point = *pointByUrl.constFind(url);
        out.push_back({films->at(size_t(film)), point.pos, point.dur});
        // Counts tiles, not entries, so an entry whose film is gone takes no place; history order
        // decides which tiles are kept.
        if (int(out.size()) >= kMaxItems)
            break;
    }
    return out;
}

void ContinueWatchingRailState::build(const VodList &films)
{
    if (takeList(films)) {
        setStale(false);
        resolveFromLast();
        return;
    }
    clearStaleByResolving();
}

void ContinueWatchingRailState::resolveFromLast()
{
    // The history and resume points are read here (the store belongs to this thread);
    // the film list is walked where resolveWith runs it.
    const VodList &films = lastList();
    QList<VodPosition> points = films && !films->empty() ? LocalStorage::getAllVodPositions() : QList<VodPosition>();
    QList<TextRecord> history = points.isEmpty() ? QList<TextRecord>() : LocalStorage::getRecentlyWatched();
    // The lists move into the closure, which then owns what it reads and does not touch the store
    // wherever it runs.
    resolveWith([history = std::move(history), points = std::move(points)](const VodList &list) {
        return resolve(list, history, points);
    });
}

QVariantList ContinueWatchingRailState::itemsValue()
{
    QVariantList out;
    for (const Item &item : items()) {
        out.append(QVariantMap{
            {QStringLiteral("name"), item.film.name()},
            {QStringLiteral("logo"), item.film.logo()},
            {QStringLiteral("progress"), item.progress()},
            {QStringLiteral("left"), QStringLiteral("%1 min left").arg(item.minutesLeft())},
        });
    }
    return out;
}

void ContinueWatchingRailState::play(int row)
{
    // A row for which itemAt gives null is ignored.
    if (const Item *item = itemAt(row))
        rail_play::playFilm(item->film);
}

} // namespace lunor
