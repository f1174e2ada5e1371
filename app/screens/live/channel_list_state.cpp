#include "screens/live/channel_list_state.h"

#include "focusNodes/controller.h"
#include "services/favourites.h"
#include "utils/display_title.h"
#include "utils/epg_helpers.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace lunor {

namespace {

struct EpgNowCache
{
    const EPG *programme = nullptr;
    qint64 at = 0;     // monotonic milliseconds
    EpgList entries; // held, so `programme` stays valid and the identity stays unique
};

std::unordered_map<QString, EpgNowCache> &nowCache()
{
    static std::unordered_map<QString, EpgNowCache> cache;
    return cache;
}

const QString kHeart = QStringLiteral("\u2665 ");

} // namespace

// --- ChannelRowsModel -------------------------------------------------------------------

ChannelRowsModel::ChannelRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ChannelRowsModel::setRows(ChannelRows rows)
{
    if (rows == m_rows)
        return;
    if (m_rows && rows && m_rows->size() == rows->size()) {
        bool sameChannels = true;
        for (size_t i = 0; i < rows->size() && sameChannels; ++i)
            sameChannels = (*rows)[i].index == (*m_rows)[i].index && (*rows)[i].channel == (*m_rows)[i].channel;
        if (sameChannels) {
            // A guide fill: the same channels again. Keep the view's place.
            m_rows = std::move(rows);
            if (!m_rows->empty())
                Q_EMIT dataChanged(index(0), index(int(m_rows->size()) - 1));
            return;
        }
    }
    const int before = rowCount();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (rowCount() != before)
        Q_EMIT countChanged();
}

void ChannelRowsModel::refreshNowPlaying()
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SubtitleRole, ProgressRole, ProgressKnownRole});
}

void ChannelRowsModel::refreshTitles()
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {TitleRole});
}

int ChannelRowsModel::positionOf(int playlistIndex) const
{
    if (!m_rows || playlistIndex < 0)
        return -1;
    const auto it = std::find_if(m_rows->begin(), m_rows->end(),
                                 [playlistIndex](const ChannelRowRef &r) { return r.index == playlistIndex; });
    return it == m_rows->end() ? -1 : int(it - m_rows->begin());
}

int ChannelRowsModel::playlistIndexAt(int position) const
{
    if (!m_rows || position < 0 || position >= int(m_rows->size()))
        return -1;
    return (*m_rows)[size_t(position)].index;
}

int ChannelRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_rows ? 0 : int(m_rows->size());
}

QVariant ChannelRowsModel::data(const QModelIndex &idx, int role) const
{
    if (!idx.isValid() || idx.row() >= rowCount())
        return {};
    const ChannelRowRef &row = (*m_rows)[size_t(idx.row())];
    if (!row.channel)
        return {};
    const ListModel &channel = *row.channel;
    switch (role) {
    case PlaylistIndexRole:
        return row.index;
    case ChannelIdRole:
        return channel.id();
    case TitleRole: {
        const QString title = display_title::displayTitle(channel.number(), channel.name());
        return m_marksFavourites && Favourites::instance().isFav(QStringLiteral("live"), channel.id()) ? kHeart + title
                                                                                                   : title;
    }
    case ImageRole:
        return channel.image();
    case SubtitleRole:
        return ChannelListState::nowPlayingSubtitle(ChannelListState::currentEpg(channel.id(), channel.epg()), channel)
            .value_or(QString());
    case ProgressRole:
    case ProgressKnownRole: {
        const std::optional<double> progress =
            epg_helpers::epgLiveProgress(ChannelListState::currentEpg(channel.id(), channel.epg()));
        return role == ProgressRole ? QVariant(progress.value_or(0.0)) : QVariant(progress.has_value());
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelRowsModel::roleNames() const
{
    return {{PlaylistIndexRole, "playlistIndex"}, {ChannelIdRole, "channelId"}, {TitleRole, "title"},
            {ImageRole, "image"},                 {SubtitleRole, "subtitle"},   {ProgressRole, "progress"},
            {ProgressKnownRole, "progressKnown"}};
}

// --- ChannelListState -------------------------------------------------------------------

ChannelListState::View ChannelListState::viewFor(bool hasChannels, bool hasError, bool isLoaded, bool hasRows)
{
    if (!hasChannels) {
        if (hasError)
            return View::Failed;
        return isLoaded ? View::EmptyPlaylist : View::Loading;
    }
    return hasRows ? View::List : View::NoMatch;
}

const EPG *ChannelListState::currentEpg(const QString &channelId, const EpgList &entries)
{
    if (!entries || entries->empty())
        return nullptr;
    // Ages on the monotonic clock; which programme is on air on the wall clock.
    const qint64 now = Clock::instance().monotonicMs();
    auto &cache = nowCache();
    const auto it = cache.find(channelId);
    if (it != cache.end() && it->second.entries == entries && now - it->second.at < kNowCacheMs)
        return it->second.programme;
    const EPG *programme = epg_helpers::epgCurrentProgram(*entries);
    cache[channelId] = EpgNowCache{programme, now, entries};
    return programme;
}

void ChannelListState::clearNowCacheForTests()
{
    nowCache().clear();
}

std::optional<QString> ChannelListState::nowPlayingSubtitle(const EPG *entry, const ListModel &channel)
{
    if (!entry || entry->title().isEmpty()) {
        if (channel.comment().isEmpty())
            return std::nullopt;
        return channel.comment();
    }
    const std::optional<QDateTime> start = epg_helpers::epgProgramStartTime(*entry);
    if (!start || !start->isValid())
        return entry->title();
    static const QLocale enUs(QLocale::English, QLocale::UnitedStates);
    const QString time = enUs.toString(start->time(), QStringLiteral("h:mm AP"));
    if (time.isEmpty())
        return entry->title();
    return time + QLatin1Char(' ') + entry->title();
}

std::optional<std::pair<double, double>> ChannelListState::staggerInterval(int position)
{
    if (position < 0 || position >= kAnimatedRows)
        return std::nullopt;
    const double begin = std::clamp(0.04 * position, 0.0, 0.6);
    return std::make_pair(begin, std::clamp(begin + 0.4, 0.0, 1.0));
}

QVariantList ChannelListState::staggerIntervalList(int position)
{
    const auto interval = staggerInterval(position);
    if (!interval)
        return {};
    return {interval->first, interval->second};
}

bool ChannelListState::sameRowOrder(const ChannelRows &before, const ChannelRows &after)
{
    if (before == after)
        return true;
    if (!before || !after || before->size() != after->size())
        return false;
    for (size_t i = 0; i < before->size(); ++i) {
        if ((*before)[i].index != (*after)[i].index)
            return false;
    }
    return true;
}

int ChannelListState::visibleCount(double listHeight, double rowHeight)
{
    if (!(listHeight > 0) || !(rowHeight > 0))
        return 0;
    return int(std::floor(listHeight / rowHeight));
}

void ChannelListState::publishVisibleCount(int count)
{
    if (count > 0)
        Controller::instance().setVisibleChannelRows(count);
}

} // namespace lunor
