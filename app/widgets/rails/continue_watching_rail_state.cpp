#include "widgets/rails/continue_watching_rail_state.h"

#include "providers/vod_provider.h"
#include "services/local_storage.h"
#include "widgets/rails/rail_play.h"

#include <QHash>

#include <algorithm>

namespace lunor {

double ContinueWatchingRailState::Item::progress() const
{
    if (duration <= 0)
        return 0;
    return std::clamp(double(position) / double(duration), 0.0, 1.0);
}

qint64 ContinueWatchingRailState::Item::minutesLeft() const
{
    const qint64 left = std::max<qint64>(duration - position, 0);
    return (left + 59) / 60;
}

ContinueWatchingRailState::ContinueWatchingRailState(QQuickItem *parent)
    : HistoryRailState(parent)
{
    connect(&VodProvider::instance(), &ListNotifier::changed, this,
            [this] { build(VodProvider::instance().list()); });
    build(VodProvider::instance().list());
}

std::vector<ContinueWatchingRailState::Item> ContinueWatchingRailState::resolve(const VodList &films)
{
    std::vector<Item> out;
    if (!films || films->empty())
        return out;
    const QList<VodPosition> points = LocalStorage::getAllVodPositions();
    if (points.isEmpty())
        return out;
    QHash<QString, VodPosition> pointByUrl;
    for (const VodPosition &p : points)
        pointByUrl.insert(p.id, p);
    QHash<QString, int> byId;
    QHash<QString, int> byUrl;
    for (int i = 0; i < int(films->size()); ++i) {
        byId.insert(films->at(size_t(i)).id(), i);
        byUrl.insert(films->at(size_t(i)).url(), i);
    }
    for (const TextRecord &entry : LocalStorage::getRecentlyWatched()) {
        if (entry.value(QStringLiteral("isLive")) == QLatin1String("true"))
            continue;
        const QString url = entry.value(QStringLiteral("url"));
        const auto point = pointByUrl.constFind(url);
        if (point == pointByUrl.constEnd())
            continue;
        const int film = byUrl.value(url, byId.value(entry.value(QStringLiteral("id")), -1));
        if (film < 0)
            continue;
        out.push_back({films->at(size_t(film)), point->pos, point->dur});
        if (int(out.size()) >= kMaxItems)
            break;
    }
    return out;
}

void ContinueWatchingRailState::build(const VodList &films)
{
    const VodList list = films ? films : makeVodList({});
    if (!m_lastFilms || list != m_lastFilms) {
        m_lastFilms = list;
        setStale(false);
        resolveFromLast();
        return;
    }
    clearStaleByResolving();
}

void ContinueWatchingRailState::resolveFromLast()
{
    m_items = resolve(m_lastFilms);
    Q_EMIT itemsChanged();
}

QVariantList ContinueWatchingRailState::itemsValue() const
{
    QVariantList out;
    for (const Item &item : m_items) {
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
    if (row < 0 || row >= int(m_items.size()))
        return;
    rail_play::playFilm(m_items[size_t(row)].film);
}

} // namespace lunor
