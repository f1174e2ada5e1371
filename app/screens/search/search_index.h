#pragma once
// The search screen's keys and the walk of one query over them.
//
// - Keys are lower-cased texts kept back to back in one text per list (KeyText), so a
//   query reads them in memory order: channels' names, numbers (as stored) and comments;
//   films' names, categories and descriptions; the distinct programme titles.
// - Channel keys also take the programmes of the channels' guide lists (as taken when
//   the keys were built) by distinct title: each distinct title is lower-cased once and
//   knows the places of its entries. A query tests the distinct titles and visits only
//   the entries of those it matches.
// - Both are built once per list object (on a worker for a large catalogue) and never
//   changed afterwards: a query and its results share them.
// - A channel whose guide list was replaced after its keys were built (another screen
//   filled it in) is searched on its current entries instead of the indexed ones. The
//   channels are walked for such lists only when a guide list was replaced somewhere
//   since the last walk (ListModel::guideReplacements).
// - A query's hits are kept as places in the keys, in result order; a result row is
//   built only when it is asked for (a one-letter query can match millions of entries).

#include "model/list.h"
#include "model/vod.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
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

// A query as the keys hold text (see KeyText).
class KeyQuery
{
public:
    // `lowered`: the query as the keys are matched, already lower-cased.
    explicit KeyQuery(QStringView lowered);
    bool empty() const { return m_bytes.empty(); }
    std::size_t size() const { return m_bytes.size(); }
    // The first place in [from, end) where the query's bytes stand whole, or `end`.
    const char *findIn(const char *from, const char *end) const;

private:
    std::string m_bytes;
};

// Keys back to back in one text: key k is text[begin[k] .. begin[k+1]). Each UTF-16 code
// unit of a key is written in the UTF-8 form on its own (one to three bytes; a surrogate
// is three bytes of its own, as in CESU-8), so the units of a query stand in a key
// exactly where its bytes stand in the key's bytes, and a mostly ASCII catalogue takes
// half the room of UTF-16. A match never spans two keys.
class KeyText
{
public:
    void reserve(std::size_t keys, std::size_t units);
    // A key as it is; a key lower-cased (as QString::toLower does).
    void append(QStringView key);
    void appendLowered(const QString &key);
    std::size_t size() const { return m_begin.size() - 1; }
    // The groups of `per` consecutive keys (group g: keys g * per .. g * per + per - 1)
    // one of whose keys contains `q`, appended to `out` in ascending order. An empty
    // query is in every key.
    void find(const KeyQuery &q, std::size_t per, std::vector<quint32> &out) const;
    std::size_t memoryBytes() const;

private:
    void add(QStringView key, bool lowerAscii, char16_t &units);

    std::string m_text;
    std::vector<quint32> m_begin{0};
};

// One channel's record and the guide list its programmes were taken from.
struct ChannelKeys
{
    ListModelPtr channel;
    EpgList guide;
};

// The guide lists of a channel list as they are now, one per channel, and the count of
// guide replacements just before they were taken: taken on the UI thread, where they are
// replaced.
struct TakenGuides
{
    std::vector<EpgList> lists;
    quint64 replacements = 0;
};
TakenGuides takeGuides(const ChannelList &channels);
// The next channels' guide lists, up to channel `end` (for a take in slices; `guides`
// holds the count of replacements taken before the first).
void takeGuides(const ChannelList &channels, TakenGuides &guides, std::size_t end);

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

    // Keys per channel in the text: the name and the comment lower-cased, the number as stored.
    static constexpr std::size_t kKeysPerChannel = 3;

    ChannelList list;
    std::vector<ChannelKeys> keys;
    KeyText text;
    // ListModel::guideReplacements() when the guide lists were taken.
    quint64 guidesTakenAt = 0;
    // Each distinct programme title once, lower-cased.
    KeyText titles;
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
    static ChannelIndex build(ChannelList channels, TakenGuides guides);

    std::size_t places() const { return order.size(); }
    std::size_t channelOf(quint32 place) const;
    qint64 startAt(std::size_t position) const;
    // The first position whose start is after `ms` (the number of positions when none).
    std::size_t firstStartingAfter(qint64 ms) const;
    // What the keys and the place tables hold, in bytes (the records they point at are
    // not counted).
    std::size_t memoryBytes() const;
};

// The keys of one film list.
struct FilmIndex
{
    // Keys per film in the text: the name, the category and the description, lower-cased.
    static constexpr std::size_t kKeysPerFilm = 3;

    VodList list;
    KeyText text;

    static FilmIndex build(VodList films);
    std::size_t memoryBytes() const;
};

// The lower-cased titles of a guide list replaced after the channel keys were built.
struct ReplacedTitles
{
    EpgList from;
    KeyText lowered; // one key per entry
};

// What the queries over one set of channel keys keep between them: the guide lists
// replaced since the keys were built, as last walked (walked again only after a guide
// list was replaced somewhere), and their lower-cased titles per channel index (taken
// again when that channel's list is replaced again).
struct ReplacedGuides
{
    static constexpr quint64 kNotWalked = std::numeric_limits<quint64>::max();
    quint64 walkedAt = kNotWalked; // ListModel::guideReplacements() at the walk
    int walks = 0;
    std::vector<std::pair<quint32, EpgList>> lists; // by channel index
    std::unordered_map<quint32, ReplacedTitles> titles;
};

// The lists a query's hits are kept in: those of a former query are handed to the next
// one, which writes into memory already in use instead of fresh pages (a one-letter
// query lists millions of programmes).
struct HitBuffers
{
    std::vector<quint32> onAir;
    std::vector<quint32> upcoming;
    std::vector<quint32> channelHits;
    std::vector<quint32> filmHits;
    std::vector<quint64> marks;
    std::vector<quint32> markRank;
    std::vector<quint64> onAirMarks;
};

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
    // Its lists, emptied, for another query; these hits are left empty.
    HitBuffers takeBuffers();

private:
    friend class SearchWalk;
    using Replaced = std::pair<quint32, EpgList>; // channel index, current guide list
    // A programme of a replaced channel's current guide list.
    struct Extra
    {
        quint32 channel;
        quint32 entry;
    };
    static constexpr quint32 kExtra = ChannelIndex::kPlaceLimit; // a programme hit naming an Extra

    const EpgList &guideOf(quint32 channel) const;
    SearchResult programme(quint32 hit, bool live) const;
    std::size_t upcomingCount() const;
    // The place of the row'th programme to come.
    quint32 upcomingAt(std::size_t row) const;
    void rankMarks();

    std::shared_ptr<const ChannelIndex> m_channels;
    std::shared_ptr<const FilmIndex> m_films;
    qint64 m_now = 0;
    std::vector<Replaced> m_replaced; // by channel
    std::vector<Extra> m_extras;
    std::vector<quint32> m_onAir; // places, or kExtra | extra
    // The programmes to come: when no guide list was replaced, the positions marked in
    // m_marks, with the count of marks before each word in m_markRank (select by rank);
    // otherwise listed in m_upcoming (places, or kExtra | extra) and m_markRank is empty.
    std::vector<quint32> m_upcoming;
    std::vector<quint64> m_marks;
    std::vector<quint32> m_markRank;
    std::size_t m_markCount = 0;
    std::vector<quint32> m_channelHits;
    std::vector<quint32> m_filmHits;
    std::vector<quint64> m_onAirMarks; // the walk's, kept for takeBuffers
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

// Runs a query. `replaced` keeps what was found of replaced guide lists between queries
// over the same channel keys (start it anew with new keys); `titleBuilds` counts the
// (re)builds of their titles; the hits are written into `buffers` (a former query's).
SearchHits findHits(std::shared_ptr<const ChannelIndex> channels, std::shared_ptr<const FilmIndex> films,
                    const SearchQuery &query, ReplacedGuides &replaced, int *titleBuilds = nullptr,
                    HitBuffers buffers = {});

// The title of the first entry on air at `nowMs` (both times present, start <= now <=
// stop), if any.
std::optional<QString> onAirTitle(const std::vector<EPG> &entries, qint64 nowMs);

} // namespace lunor
