#pragma once
// ContinueWatchingRailState: "Continue Watching" on Discover, the films the viewer
// left part-way, newest first, at most twelve.
//
// - Resolving joins the recently watched entries that are not live (newest first), the
//   resume points between 5 % and 90 % (LocalStorage::getAllVodPositions, keyed by
//   stream address; a later point with the same address wins) and the film list (by
//   stream address, else by the entry's id; a later film with the same key wins).
//   An entry needs a resume point and a film to give a tile.
// - It resolves again when the film list is a different list (the list itself is
//   kept) and on history changes as HistoryRailState says; a long film list is walked
//   on a worker (RailItems::resolveWith).
// - A tile plays its film (rail_play::playFilm): no resume position is passed and no
//   history is written, so the film keeps its place.

#include "model/vod.h"
#include "services/local_storage_history.h"
#include "widgets/rails/history_rail_state.h"

#include <QVariantList>

#include <vector>

namespace lunor {

struct ContinueWatchingItem
{
    VodModel film;
    qint64 position = 0; // seconds
    qint64 duration = 0; // seconds
    // position / duration clamped to 0..1; 0 without a duration.
    double progress() const;
    // The ceiling of the minutes left.
    qint64 minutesLeft() const;
};

class ContinueWatchingRailState : public RailItems<HistoryRailState, ContinueWatchingItem, VodList>
{
    Q_OBJECT
    // One map per tile: name, logo, progress (0..1), left ("<m> min left").
    Q_PROPERTY(QVariantList items READ itemsValue NOTIFY itemsChanged)

public:
    static constexpr int kMaxItems = 12;

    using Item = ContinueWatchingItem;

    explicit ContinueWatchingRailState(QQuickItem *parent = nullptr);

    // The tiles for `films` from the local store's history and resume points.
    static std::vector<Item> resolve(const VodList &films);
    // The same from the history (newest first) and the resume points.
    static std::vector<Item> resolve(const VodList &films, const QList<TextRecord> &history,
                                     const QList<VodPosition> &points);

    void build(const VodList &films);
    QVariantList itemsValue();

    Q_INVOKABLE void play(int row);

protected:
    void resolveFromLast() override;
};

} // namespace lunor
