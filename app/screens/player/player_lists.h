#pragma once
// PlayerLists: the channel and film lists the player zaps through, their address
// look-ups, and the playback report (the channel or film id of what started playing).
//
// - The lists start as the providers hold them; a player that starts without them
//   loads them once. A failed load leaves the list as it was.
// - A report whose address is in neither list waits; it goes out when a list that
//   holds it arrives while that address still plays.
// - Look-ups are rebuilt only when the list object changes; a shared address answers
//   the later channel.

#include "model/list.h"
#include "model/vod.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lunor {

class PlayerLists : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The owner is still on screen.
        std::function<bool()> mounted;
        // The address playing now.
        std::function<QString()> currentUrl;
        std::function<QCoro::Task<ChannelList>()> loadPlaylist;
        std::function<QCoro::Task<VodList>()> loadVods;
        std::function<void(QString channelId)> reportChannelOpen;
        std::function<void(QString filmId)> reportVodOpen;
    };

    explicit PlayerLists(Hooks hooks, QObject *parent = nullptr);

    // The lists to start from (none: empty lists).
    void take(ChannelList channels, VodList films);
    // A newer channel list; false when it is none or the same object.
    bool followChannels(const ChannelList &list);

    const ChannelList &channels() const { return m_channels; }
    const VodList &vods() const { return m_vods; }
    // Loads a list; "<Playlist|VOD> error: <error>" in the log when it fails.
    QCoro::Task<> loadChannels();
    QCoro::Task<> loadVods();

    // Address -> index in the channel list (the later one for a shared address);
    // address -> film id.
    const QHash<QString, int> &channelIndexByUrl();
    const QHash<QString, QString> &vodIdByUrl();
    std::optional<int> positionOf(const QString &address);

    void reportPlaybackStart(const QString &address);
    // The waiting report, if its address still plays.
    void retryPendingReport();
    std::optional<QString> pendingReportUrl() const { return m_pendingReportUrl; }

Q_SIGNALS:
    // A load answered (the list may be the same); the owner redraws what uses it.
    void loaded();
    // A load failed while the owner is on screen.
    void loadFailed();

private:
    template<class List>
    QCoro::Task<> load(std::function<QCoro::Task<List>()> fetch, List PlayerLists::*field, const char *what);
    bool mounted() const { return !m_hooks.mounted || m_hooks.mounted(); }

    Hooks m_hooks;
    ChannelList m_channels;
    VodList m_vods;
    std::optional<QString> m_pendingReportUrl;
    const ChannelVector *m_channelIndexFrom = nullptr;
    QHash<QString, int> m_channelIndexByUrl;
    const VodVector *m_vodIdFrom = nullptr;
    QHash<QString, QString> m_vodIdByUrl;
};

} // namespace lunor
