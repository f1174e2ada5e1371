#include "widgets/rails/top_channels_rail_state.h"

#include "providers/list_provider.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/epg_helpers.h"
#include "widgets/rails/rail_play.h"

#include <QHash>

namespace lunor {

TopChannelsRailState::TopChannelsRailState(QQuickItem *parent)
    : HistoryRailState(parent)
{
    connect(&ListProvider::instance(), &ListNotifier::changed, this,
            [this] { build(ListProvider::instance().list()); });
    build(ListProvider::instance().list());
}

std::vector<TopChannelsRailState::Item> TopChannelsRailState::resolve(const ChannelList &playlist)
{
    std::vector<Item> out;
    if (!playlist || playlist->empty())
        return out;
    const QStringList ids = LocalStorage::getTopChannelIds();
    if (ids.size() < kMinIds)
        return out;
    QHash<QString, int> byId;
    for (int i = 0; i < int(playlist->size()); ++i)
        byId.insert(playlist->at(size_t(i))->id(), i); // a later duplicate wins
    for (const QString &id : ids) {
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
    const ChannelList list = playlist ? playlist : makeChannelList({});
    if (!m_lastPlaylist || list != m_lastPlaylist) {
        m_lastPlaylist = list;
        setStale(false);
        resolveFromLast();
        return;
    }
    clearStaleByResolving();
}

void TopChannelsRailState::resolveFromLast()
{
    m_items = resolve(m_lastPlaylist);
    Q_EMIT itemsChanged();
}

QVariantList TopChannelsRailState::itemsValue() const
{
    QVariantList out;
    for (const Item &item : m_items) {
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
    if (row < 0 || row >= int(m_items.size()))
        return;
    const Item item = m_items[size_t(row)];
    detach(rail_play::tuneChannel(this, item.channel, item.index), "top channel");
}

} // namespace lunor
