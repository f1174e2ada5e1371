#pragma once
// The channel list pane of the live channels screen: its rows as a list model, which
// view it shows (error, skeleton, empty playlist, no match, the list), the programme on
// air of each row with a 30 s lookup cache, and the small rules its view runs (entry
// animation intervals, the jump to the selected row, the visible row count).
//
// - Rows point into the published playlist (ChannelRowRef); the model holds the rows'
//   shared vector, so a row never outlives its channel.
// - The now-playing block of a row (subtitle and progress) is refreshed on a 30 s tick
//   of lunor::Clock only: the tick signals a change of those roles alone.
// - The on-air cache is keyed by channel id and holds the guide list it was computed
//   from (a shared pointer, compared by identity), so a replaced guide never hits a
//   stale entry and a freed list is never mistaken for a new one.
//
// Everything runs on the UI thread.

#include "model/channel_row.h"
#include "model/list.h"
#include "utils/clock.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lunor {

// The rows of a channel list as a list model. A new rows object with the same channels
// in the same order signals changed data (the view keeps its place); any other
// reorders the model.
class ChannelRowsModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCountValue NOTIFY countChanged)

public:
    enum Roles {
        PlaylistIndexRole = Qt::UserRole + 1,
        ChannelIdRole,
        TitleRole,     // "♥ " + display title for a favourite, else the display title
        ImageRole,
        SubtitleRole,  // the now-playing line, "" when none
        ProgressRole,  // 0..1
        ProgressKnownRole,
    };

    explicit ChannelRowsModel(QObject *parent = nullptr);

    void setRows(ChannelRows rows);
    const ChannelRows &rows() const { return m_rows; }
    // The now-playing roles of every row changed (the 30 s tick).
    void refreshNowPlaying();
    // The titles changed (a favourite was toggled).
    void refreshTitles();
    // Whether titles carry the favourite mark (on unless told otherwise).
    void setMarksFavourites(bool marks) { m_marksFavourites = marks; }

    // Position of the first row of playlist index `index`; -1 when none.
    Q_INVOKABLE int positionOf(int playlistIndex) const;
    Q_INVOKABLE int playlistIndexAt(int position) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    int rowCountValue() const { return rowCount(); }
    ChannelRows m_rows;
    bool m_marksFavourites = true;
};

class ChannelListState final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kNowCacheMs = 30'000;
    static constexpr std::chrono::milliseconds kTick{30'000};
    static constexpr int kAnimatedRows = 15;
    static constexpr int kEntryMs = 600;
    static constexpr int kFollowMs = 220;
    static constexpr double kFollowAlignment = 0.3;

    // Which view the pane shows.
    enum class View { Failed = 0, Loading = 1, EmptyPlaylist = 2, NoMatch = 3, List = 4 };
    Q_ENUM(View)
    static View viewFor(bool hasChannels, bool hasError, bool isLoaded, bool hasRows);

    // The programme on air of a channel (its id and its guide entries): the cached answer
    // while it is younger than 30 s (monotonic time) and was computed from the very same
    // guide list; otherwise looked up again (the first entry with start <= now <= stop). Null for
    // no entries. The cache is shared by every pane for the whole run.
    static const EPG *currentEpg(const QString &channelId, const EpgList &entries);
    static void clearNowCacheForTests();

    // The row's subtitle: without a programme or with an untitled one the channel's
    // comment (none when empty); a programme without a known start its title; otherwise
    // "<h:mm AP> <title>".
    static std::optional<QString> nowPlayingSubtitle(const EPG *entry, const ListModel &channel);

    // The entry animation interval of position i as fractions of 600 ms: from
    // clamp(0.04 i, 0, 0.6) to clamp(begin + 0.4, 0, 1); none from position 15 on.
    static std::optional<std::pair<double, double>> staggerInterval(int position);
    // The same for a view: [begin, end], or [] for a row drawn at once.
    static QVariantList staggerIntervalList(int position);

    // The same rows object, or the same playlist indexes at every position.
    static bool sameRowOrder(const ChannelRows &before, const ChannelRows &after);

    // The rows one screenful shows (fixed row heights): floor(list height / row height).
    static int visibleCount(double listHeight, double rowHeight);
    // Writes a positive count into Controller.visibleChannelRows; 0 leaves it.
    static void publishVisibleCount(int count);
};

} // namespace lunor
