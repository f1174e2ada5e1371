#pragma once
// TopChannelsRailState: "Your Top Channels" on Discover, the live channels opened most
// often (the local store's open counters) that the current playlist holds.
//
// - Resolving: fewer than three ranked ids (at most four, only channels opened at
//   least once) hide the rail; otherwise every ranked id the playlist holds gives a
//   tile, in ranking order, so one tile is possible. When two channels share an id the
//   later one wins.
// - It resolves again when the playlist is a different list (the list itself is kept,
//   so a freed list can never look like the current one) and on history changes as
//   HistoryRailState says; a long playlist is walked on a worker (RailItems::resolveWith).
// - A tile plays its channel through rail_play::tuneChannel.

#include "model/list.h"
#include "widgets/rails/history_rail_state.h"

#include <QVariantList>

#include <vector>

namespace lunor {

struct TopChannelItem
{
    int index = 0; // position in the playlist
    ListModelPtr channel;
};

class TopChannelsRailState : public RailItems<HistoryRailState, TopChannelItem, ChannelList>
{
    Q_OBJECT
    // One map per tile: name, logo, onAir (a programme is on air now), subtitle (its
    // title, or "CH <number as stored>").
    Q_PROPERTY(QVariantList items READ itemsValue NOTIFY itemsChanged)

public:
    static constexpr int kMinIds = 3;

    using Item = TopChannelItem;

    explicit TopChannelsRailState(QQuickItem *parent = nullptr);

    // The tiles for `playlist` from the local store's ranking.
    static std::vector<Item> resolve(const ChannelList &playlist);
    // The same from the ranked ids.
    static std::vector<Item> resolve(const ChannelList &playlist, const QStringList &rankedIds);
    // The title of the channel's programme on air now; empty when none is.
    static QString nowTitle(const ListModel &channel);

    // A build with the current playlist (the view's rebuild on a new list).
    void build(const ChannelList &playlist);
    QVariantList itemsValue();

    // Plays the tile at `row`; rows outside the items do nothing.
    Q_INVOKABLE void play(int row);

protected:
    void resolveFromLast() override;
};

} // namespace lunor
