/*
 * Turns the stored ranking of opened channels into tiles and plays them. A new playlist, a store
 * change and a stale mark all end in resolveFromLast, which reads the ranking and hands it to
 * resolveWith; itemsChanged comes from there once the tiles are installed. Programme titles are
 * not kept in a tile: itemsValue looks them up at each read.
 */
#include "widgets/rails/top_channels_rail_state.h"

#include "providers/list_provider.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/epg_helpers.h"
#include "utils/key_positions.h"
#include "widgets/rails/rail_play.h"

#include <QHash>

namespace lunor {

TopChannelsRailState::TopChannelsRailState(QQuickItem *parent)
    : RailItems(parent)
{
    connect(&ListProvider::instance(), &ListNotifier::changed, this,
            [this] { build(ListProvider::instance().list()); });
    build(ListProvider::instance().list());
}

std::vector<TopChannelsRailState::Item> TopChannelsRailState::resolve(const ChannelList &playlist)
{
    if (!playlist || playlist->empty())
        return {};
    return resolve(playlist, LocalStorage::getTopChannelIds());
}

std::vector<TopChannelsRailState::Item> TopChannelsRailState::resolve(const ChannelList &playlist,
                                                                      const QStringList &rankedIds)
{
    std::vector<Item> out;
    if (!playlist || playlist->empty() || rankedIds.size() < kMinIds)
        return out;
    const QSet<QString> wanted(rankedIds.begin(), rankedIds.end());
    const QHash<QString, int> byId = keyPositions(
        wanted, int(playlist->size()), [&](int i) -> const QString & { return playlist->at(size_t(i))->id(); },
        Duplicates::lastWins);
    // Walking the ranking keeps its order: ids c, a, x on a playlist a, b, c give the tiles at 2
    // and 0, and none for x.
    for (const QString &id : rankedIds) {
        const auto it = byId.constFind(id);
        if (it != byId.constEnd())
            out.push_back({*it, playlist->at(size_t(*it))});
    }
    return out;
}

QString TopChannelsRailState::nowTitle(const ListModel &channel)
{
    const EPG *entry = epg_helpers::epgCurrentProgram(*channel.epg());
    return entry ? entry->title() : QString();
}

void TopChannelsRailState::build(const ChannelList &playlist)
{
    if (takeList(playlist)) {
        // The resolve below reads the store anew, so a pending mark is settled by it; left set,
        // the mark would cause a second resolve.
        setStale(false);
        resolveFromLast();
        return;
    }
    clearStaleByResolving();
}

void TopChannelsRailState::resolveFromLast()
{
    // The ranking is read here (the store belongs to this thread); the playlist is
    // walked where resolveWith runs it.
    const ChannelList &playlist = lastList();
    QStringList ranked = playlist && !playlist->empty() ? LocalStorage::getTopChannelIds() : QStringList();
    // The ranking is captured by value and the rail not at all, so the work can go on at a worker
    // after the rail is gone.
    resolveWith([ranked = std::move(ranked)](const ChannelList &list) { return resolve(list, ranked); });
}

QVariantList TopChannelsRailState::itemsValue()
{
    QVariantList out;
    for (const Item &item : items()) {
        // An entry on air with an empty title counts as nothing on air here: onAir is false, and a
        // channel numbered 7 shows "CH 7".
        const QString now = nowTitle(*item.channel);
        out.append(QVariantMap{
            {QStringLiteral("name"), item.channel->name()},
            {QStringLiteral("logo"), item.channel->image()},
            {QStringLiteral("onAir"), !now.isEmpty()},
            {QStringLiteral("subtitle"), now.isEmpty() ? QStringLiteral("CH ") + item.channel->number() : now},
        });
    }
    return out;
}

void TopChannelsRailState::play(int row)
{
    const Item *item = itemAt(row);
    if (!item)
        return;
    detach(rail_play::tuneChannel(this, item->channel, item->index), "top channel");
}

} // namespace lunor
