#include "screens/player/player_lists.h"

#include "utils/log.h"

#include <QPointer>

namespace lunor {

PlayerLists::PlayerLists(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

void PlayerLists::take(ChannelList channels, VodList films)
{
    m_channels = channels ? std::move(channels) : makeChannelList({});
    m_vods = films ? std::move(films) : makeVodList({});
}

bool PlayerLists::followChannels(const ChannelList &list)
{
    if (!list || list == m_channels)
        return false;
    m_channels = list;
    return true;
}

template<class List>
QCoro::Task<> PlayerLists::load(std::function<QCoro::Task<List>()> fetch, List PlayerLists::*field, const char *what)
{
    QPointer<PlayerLists> self(this);
    try {
        List list = co_await fetch();
        if (!self || !self->mounted())
            co_return;
        if (list)
            (*self).*field = std::move(list);
        Q_EMIT self->loaded();
        if (self)
            self->retryPendingReport();
    } catch (const std::exception &e) {
        qCDebug(lcPlayer).noquote() << what << "error:" << e.what();
        if (self && self->mounted())
            Q_EMIT self->loadFailed();
    }
}

QCoro::Task<> PlayerLists::loadChannels()
{
    return load<ChannelList>(m_hooks.loadPlaylist, &PlayerLists::m_channels, "Playlist");
}

QCoro::Task<> PlayerLists::loadVods()
{
    return load<VodList>(m_hooks.loadVods, &PlayerLists::m_vods, "VOD");
}

const QHash<QString, int> &PlayerLists::channelIndexByUrl()
{
    if (m_channels.get() != m_channelIndexFrom) {
        m_channelIndexFrom = m_channels.get();
        m_channelIndexByUrl.clear();
        if (m_channels) {
            for (size_t i = 0; i < m_channels->size(); ++i)
                m_channelIndexByUrl.insert(m_channels->at(i)->url(), int(i));
        }
    }
    return m_channelIndexByUrl;
}

const QHash<QString, QString> &PlayerLists::vodIdByUrl()
{
    if (m_vods.get() != m_vodIdFrom) {
        m_vodIdFrom = m_vods.get();
        m_vodIdByUrl.clear();
        if (m_vods) {
            for (const VodModel &film : *m_vods)
                m_vodIdByUrl.insert(film.url(), film.id());
        }
    }
    return m_vodIdByUrl;
}

std::optional<int> PlayerLists::positionOf(const QString &address)
{
    const auto &index = channelIndexByUrl();
    if (auto it = index.constFind(address); it != index.cend())
        return *it;
    return std::nullopt;
}

void PlayerLists::reportPlaybackStart(const QString &address)
{
    m_pendingReportUrl.reset();
    const auto &channelIndex = channelIndexByUrl();
    if (auto it = channelIndex.constFind(address); it != channelIndex.cend()) {
        m_hooks.reportChannelOpen(m_channels->at(size_t(*it))->id());
        return;
    }
    const auto &vodIds = vodIdByUrl();
    if (auto it = vodIds.constFind(address); it != vodIds.cend()) {
        m_hooks.reportVodOpen(*it);
        return;
    }
    m_pendingReportUrl = address;
}

void PlayerLists::retryPendingReport()
{
    const QString current = m_hooks.currentUrl();
    if (m_pendingReportUrl && *m_pendingReportUrl == current)
        reportPlaybackStart(current);
}

} // namespace lunor
