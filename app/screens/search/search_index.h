#pragma once
// The search screen's keys and the walk of one query over them.
//
// - Channel keys: each channel's name and comment lower-cased, and the programmes of the
//   channels' guide lists (as taken when the keys were built) by distinct title: each
//   distinct title is lower-cased once and knows the places of its entries. A query tests
//   the distinct titles and visits only the entries of those it matches.
// - Film keys: each film's name, category and description lower-cased.
// - Both are built once per list object (on a worker for a large catalogue) and never
//   changed afterwards: a query and its results share them.
// - A channel whose guide list was replaced after its keys were built (another screen
//   filled it in) is searched on its current entries instead of the indexed ones.
// - A query's hits are kept as places in the keys, in result order; a result row is
//   built only when it is asked for (a one-letter query can match millions of entries).

#include "model/list.h"
#include "model/vod.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lunor {

struct SearchResult
{
    QString id;
    QString title;
    QString subtitle;
    QString image;
    QString url;
    QString type; // "channel", "program" or "vod"
    bool isLive = false;
    std::optional<qint64> start;

    bool operator==(const SearchResult &) const = default;
};

// One channel's keys; `guide` is the guide list its programmes were taken from.
struct ChannelKeys
{
    ListModelPtr channel;
    QString name;
    QString number; // as stored
    QString comment;
    EpgList guide;
};

// The guide lists of a channel list as they are now, one per channel: taken on the UI
// thread, where they are replaced.
std::vector<EpgList> takeGuides(const ChannelList &channels);

// The keys of one channel list.
//
// Places: channel i's guide entries are the places entryBase[i] .. entryBase[i+1] - 1, in
// guide order, so place order is the walk order of the channels and their guides.
// Positions: the places in programme order, by start (a missing start counting as 0) and
// then by place; this is the order of programmes that are not on air in the results.
struct ChannelIndex
{
    // A place whose entry lacks a start or a stop: never on air and never over.
    static constexpr qint64 kNoStop = std::numeric_limits<qint64>::min();
    // Places are numbered below this (a hit above it names something else).
    static constexpr quint32 kPlaceLimit = 0x8000'0000u;

    ChannelList list;
    std::vector<ChannelKeys> keys;
    // Each distinct programme title once, lower-cased.
    std::vector<QString> titles;
    std::vector<quint32> entryBase;
    // Position -> place, and the stop of that place's entry (kNoStop: see above).
    std::vector<quint32> order;
    std::vector<qint64> stop;
    // Runs of equal starts: positions runBegin[r] .. runBegin[r+1] - 1 start at runStart[r].
    std::vector<quint32> runBegin;
    std::vector<qint64> runStart;
    // Title t's positions, ascending: titlePositions[titleBegin[t] .. titleBegin[t+1] - 1].
    std::vector<quint32> titleBegin;
    std::vector<quint32> titlePositions;

    // The keys of `channels` with their guide lists as taken. Pure, safe on a worker.
    static ChannelIndex build(ChannelList channels, std::vector<EpgList> guides);

    std::size_t places() const { return order.size(); }
    std::size_t channelOf(quint32 place) const;
    qint64 startAt(std::size_t position) const;
    // The first position whose start is after `ms` (the number of positions when none).
    std::size_t firstStartingAfter(qint64 ms) const;
    // What the keys and the place tables hold, in bytes (the records they point at are
    // not counted).
    std::size_t memoryBytes() const;
};

struct VodKeys
{
    const VodModel *film = nullptr;
    QString name;
    QString category;
    QString description;
};

// The keys of one film list.
struct FilmIndex
{
    VodList list;
    std::vector<VodKeys> keys;

    static FilmIndex build(VodList films);
    std::size_t memoryBytes() const;
};

// The lower-cased titles of guide lists replaced after the channel keys were built, per
// channel index (rebuilt when that channel's list is replaced again).
struct ReplacedTitles
{
    EpgList from;
    std::vector<QString> lowered;
};
using ReplacedTitleCache = std::unordered_map<quint32, ReplacedTitles>;

// The hits of one query, in result order: programmes on air (walk order), the other
// programmes (by start, a missing start first), channels, films. Rows are built on
// demand from the keys the query ran on, at the query's "now".
class SearchHits
{
public:
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    SearchResult at(std::size_t row) const;
    std::vector<SearchResult> all() const;
    // Only the first `limit` rows of the order are listed.
    void setLimit(std::size_t limit) { m_limit = limit; }
    // The guide entries of channels whose guide list was not the indexed one (searched
    // on their current list).
    std::size_t replacedEntries() const;

private:
    friend class SearchWalk;
    struct Replaced
    {
        quint32 channel;
        EpgList guide;
    };
    // A programme of a replaced channel's current guide list.
    struct Extra
    {
        quint32 channel;
        quint32 entry;
    };
    static constexpr quint32 kExtra = ChannelIndex::kPlaceLimit; // a programme hit naming an Extra

    const EpgList &guideOf(quint32 channel) const;
    SearchResult programme(quint32 hit, bool live) const;

    std::shared_ptr<const ChannelIndex> m_channels;
    std::shared_ptr<const FilmIndex> m_films;
    qint64 m_now = 0;
    std::vector<Replaced> m_replaced; // by channel
    std::vector<Extra> m_extras;
    std::vector<quint32> m_onAir;    // places, or kExtra | extra
    std::vector<quint32> m_upcoming; // the same
    std::vector<quint32> m_channelHits;
    std::vector<quint32> m_filmHits;
    std::size_t m_limit = std::numeric_limits<std::size_t>::max();
};

struct SearchQuery
{
    QString lowered; // the query in lower case, not trimmed, not empty
    qint64 nowMs = 0;
    bool channels = false;
    bool programmes = false;
    bool films = false;
};

// Whether `text` contains `q` (exactly, code unit for code unit): the first character
// is looked for with the vectorised character search, the rest compared where found.
bool containsText(QStringView text, QStringView q);

// Runs a query. `titles` keeps the lower-cased titles of replaced guide lists between
// queries over the same channel keys; `titleBuilds` counts their (re)builds.
SearchHits findHits(std::shared_ptr<const ChannelIndex> channels, std::shared_ptr<const FilmIndex> films,
                    const SearchQuery &query, ReplacedTitleCache &titles, int *titleBuilds = nullptr);

// The title of the first entry on air at `nowMs` (both times present, start <= now <=
// stop), if any.
std::optional<QString> onAirTitle(const std::vector<EPG> &entries, qint64 nowMs);

} // namespace lunor
