/*
 * Answers a text query over channels, guide programmes and films without building a result for
 * every match. ChannelIndex::build() and FilmIndex::build() join the searchable texts into KeyText
 * buffers; guide entries are numbered by place (channel order) and by position (start order).
 * SearchWalk scans the buffers with a KeyQuery, splits programmes into on air and to come at the
 * query's time, and merges in guide lists replaced since the build. SearchHits shares ownership of
 * both indexes and makes a SearchResult for one row at a time; takeBuffers() passes its vectors on
 * to a later search.
 */
#include "screens/search/search_index.h"

#include "utils/display_title.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lunor {

namespace {

// Dense ids 0, 1, 2, ... for 64-bit keys in order of first sight (open addressing,
// linear probing): the guides of a catalogue repeat a few thousand starts and share one
// text per title, so millions of entries come down to few keys.
class DenseIds
{
public:
    DenseIds() { rehash(1024); }

    // The id of `key`; `added` says whether it was new.
    quint32 idOf(quint64 key, bool &added)
    {
        std::size_t slot = hash(key);
        // Occupancy is read from m_ids, so key 0 is an ordinary key. The probe ends because the
        // table is at most half full and a free slot is always met.
        while (m_ids[slot] != 0) {
            if (m_keys[slot] == key) {
                added = false;
                return m_ids[slot] - 1;
            }
            slot = (slot + 1) & m_mask;
        }
        added = true;
        const quint32 id = quint32(m_count++);
        m_keys[slot] = key;
        m_ids[slot] = id + 1;
        // Growth keeps the table at most half full: with 1024 slots, the 513th key doubles it to
        // 2048.
        if (m_count * 2 > m_ids.size())
            rehash(m_ids.size() * 2);
        return id;
    }
    std::size_t size() const { return m_count; }

private:
    // The top bits of the product choose the slot: 1024 slots need 10 bits, so m_shift is 54.
    std::size_t hash(quint64 key) const { return std::size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift); }
    // `size` must be a power of two, since both the mask and the shift are derived from it. Ids
    // are carried over with their keys, so ids already handed out stay valid.
    void rehash(std::size_t size)
    {
        std::vector<quint64> keys = std::move(m_keys);
        std::vector<quint32> ids = std::move(m_ids);
        m_keys.assign(size, 0);
        m_ids.assign(size, 0);
        m_mask = size - 1;
        m_shift = 64 - std::countr_zero(size);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == 0)
                continue;
            std::size_t slot = hash(keys[i]);
            while (m_ids[slot] != 0)
                slot = (slot + 1) & m_mask;
            m_keys[slot] = keys[i];
            m_ids[slot] = ids[i];
        }
    }

    std::vector<quint64> m_keys;
    std::vector<quint32> m_ids; // id + 1; 0 is a free slot
    std::size_t m_mask = 0;
    int m_shift = 0;
    std::size_t m_count = 0;
};

// A set of small numbers, one bit each.
class Bits
{
public:
    // Sizes are rounded up to whole words: 65 members take (65 + 63) / 64 = 2 words. The index
    // passed to set(), reset() and test() is not checked.
    explicit Bits(std::size_t size)
        : m_words((size + 63) / 64, 0)
    {
    }
    // Over the memory of `words` (taken back with release()).
    Bits(std::size_t size, std::vector<quint64> &&words)
        : m_words(std::move(words))
    {
        // assign() zeroes the old contents and keeps the capacity, so a search of the same size
        // allocates nothing here.
        m_words.assign((size + 63) / 64, 0);
    }
    std::vector<quint64> release() { return std::move(m_words); }
    void set(std::size_t i) { m_words[i >> 6] |= quint64(1) << (i & 63); }
    void reset(std::size_t i) { m_words[i >> 6] &= ~(quint64(1) << (i & 63)); }
    bool test(std::size_t i) const { return (m_words[i >> 6] >> (i & 63)) & 1; }
    // The range is half open: `to` itself is not set.
    void setRange(std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to; ++i)
            set(i);
    }
    // f(i) for every member, ascending.
    template<class F>
    void forEach(F &&f) const
    {
        for (std::size_t w = 0; w < m_words.size(); ++w) {
            // The loop works on a copy of the word, so f may reset the member it was called with,
            // as indexedProgrammes() does. Each round clears the lowest bit that is set.
            for (quint64 bits = m_words[w]; bits != 0; bits &= bits - 1)
                f(w * 64 + std::size_t(std::countr_zero(bits)));
        }
    }

private:
    std::vector<quint64> m_words;
};

template<class T>
std::size_t vectorBytes(const std::vector<T> &v)
{
    // Counts the reserved room, not the used part, and leaves out whatever the elements themselves
    // point to.
    return v.capacity() * sizeof(T);
}

} // namespace

// --- Channel keys ------------------------------------------------------------------

TakenGuides takeGuides(const ChannelList &channels)
{
    TakenGuides guides;
    // The counter is read before the lists. A list replaced while they are being taken then leaves
    // this number behind the current one, and takeReplaced() looks for it.
    guides.replacements = ListModel::guideReplacements();
    if (channels) {
        guides.lists.reserve(channels->size());
        takeGuides(channels, guides, channels->size());
    }
    return guides;
}

void takeGuides(const ChannelList &channels, TakenGuides &guides, std::size_t end)
{
    if (!channels)
        return;
    // Goes on from the number of lists already taken, so the work can be cut into slices: after a
    // call with `end` 100, one with 200 takes channels 100 to 199. Every slice must get the same
    // channel list, and guides.replacements is left as the caller set it.
    for (std::size_t i = guides.lists.size(); i < std::min(end, channels->size()); ++i)
        guides.lists.push_back((*channels)[i]->epg());
}

// --- Key texts ---------------------------------------------------------------------

namespace {

// Writes the units of `text` in the keys' form at `out` (room for three bytes a unit),
// ASCII letters lowered when `lowerAscii`; returns the end and ORs every unit into
// `units` (so the caller learns whether all were ASCII).
char *writeUnits(char *out, QStringView text, bool lowerAscii, char16_t &units)
{
    // ORing is enough to test for ASCII: the result stays below 0x80 exactly when each unit does.
    char16_t seen = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        seen |= u;
        if (u < 0x80) {
            *out++ = char(lowerAscii && u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    units |= seen;
    return out;
}

} // namespace

KeyQuery::KeyQuery(QStringView lowered)
{
    // Room for the worst case of three bytes a unit is made first, then the text is cut to what
    // was written. Nothing is lowered here; the caller passes lowered text.
    m_bytes.resize(std::size_t(lowered.size()) * 3);
    char16_t units = 0;
    m_bytes.resize(std::size_t(writeUnits(m_bytes.data(), lowered, false, units) - m_bytes.data()));
}

// Returns the leftmost match, or `end` when there is none. An empty query matches at `from`.
const char *KeyQuery::findIn(const char *from, const char *end) const
{
    const std::size_t n = m_bytes.size();
    if (n == 0)
        return from;
    // This also keeps `last` below from being placed before `from`.
    if (std::size_t(end - from) < n)
        return end;
    // One byte needs its own path: the middle compare below uses n - 2 as a length, which would
    // wrap around.
    if (n == 1) {
        const void *at = std::memchr(from, m_bytes[0], std::size_t(end - from));
        return at ? static_cast<const char *>(at) : end;
    }
    // Candidates are the places where both the first and the last byte of the query
    // stand; only those have their middle compared.
    const char *s = m_bytes.data();
    const char first = s[0];
    const char lastByte = s[n - 1];
    const char *last = end - n; // the last place the query can start at
    const char *p = from;
#if defined(__SSE2__)
    const __m128i firsts = _mm_set1_epi8(first);
    const __m128i lasts = _mm_set1_epi8(lastByte);
    // A round tests 16 starting places, and the bound makes the highest of them no later than
    // `last`, so the second load ends at or before `end`. With 20 bytes and a 3-byte query there
    // are 18 places: one round takes 0 to 15 and the plain loop takes 16 and 17.
    for (; p + 16 <= last + 1; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 1));
        auto mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, lasts))));
        // The lowest set bit is the earliest place, which keeps the result leftmost.
        for (; mask != 0; mask &= mask - 1) {
            const char *at = p + std::countr_zero(mask);
            if (std::memcmp(at + 1, s + 1, n - 2) == 0)
                return at;
        }
    }
#endif
    for (; p <= last; ++p) {
        if (p[0] == first && p[n - 1] == lastByte && std::memcmp(p + 1, s + 1, n - 2) == 0)
            return p;
    }
    return end;
}

void KeyText::reserve(std::size_t keys, std::size_t units)
{
    // One more boundary than keys: key k runs from m_begin[k] to m_begin[k + 1].
    m_begin.reserve(keys + 1);
    m_text.reserve(units);
}

void KeyText::append(QStringView key)
{
    char16_t units = 0;
    add(key, false, units);
}

void KeyText::appendLowered(const QString &key)
{
    // An ASCII key is lowered as it is written (as QString::toLower lowers ASCII); any
    // other is lowered by Qt first.
    char16_t units = 0;
    add(key, true, units);
    if (units >= 0x80) {
        m_text.resize(m_begin.back());
        m_begin.pop_back();
        add(key.toLower(), false, units);
    }
}

void KeyText::add(QStringView key, bool lowerAscii, char16_t &units)
{
    // One key's bytes are written here first, then added whole.
    thread_local std::string scratch;
    const std::size_t at = m_text.size();
    const std::size_t room = std::size_t(key.size()) * 3;
    if (scratch.size() < room)
        scratch.resize(room);
    const char *end = writeUnits(scratch.data(), key, lowerAscii, units);
    m_text.append(scratch.data(), std::size_t(end - scratch.data()));
    // Boundaries are stored in 32 bits. The text is cut back before the throw, so the keys already
    // added stay usable.
    if (m_text.size() >= std::numeric_limits<quint32>::max()) {
        m_text.resize(at);
        throw std::length_error("search: key text too long");
    }
    m_begin.push_back(quint32(m_text.size()));
}

// Treats each run of `per` keys as one item and appends the number of every item that has a match,
// ascending and once each. `out` is not cleared first. An empty query matches every item.
void KeyText::find(const KeyQuery &q, std::size_t per, std::vector<quint32> &out) const
{
    const std::size_t keys = size();
    const std::size_t groups = per == 0 ? 0 : keys / per;
    if (q.empty()) {
        for (std::size_t g = 0; g < groups; ++g)
            out.push_back(quint32(g));
        return;
    }
    const char *text = m_text.data();
    const char *end = text + m_text.size();
    const std::size_t n = q.size();
    const char *from = text;
    std::size_t k = 0; // the key that holds `from` or comes after it
    for (;;) {
        const char *at = q.findIn(from, end);
        if (at == end)
            return;
        const auto offset = quint32(at - text);
        // The offsets only grow, so k moves forward alone and the boundaries are passed over once
        // in the whole scan. Empty keys are stepped over too, as their end equals their start.
        while (m_begin[k + 1] <= offset)
            ++k;
        // Keys stand side by side without a separator, so a hit can straddle two of them. With
        // "news" and "port", the query "sp" is found at 3, but 3 + 2 passes the boundary at 4 and
        // is rejected.
        if (offset + n > m_begin[k + 1]) {
            from = at + 1; // runs into the next key
            continue;
        }
        const std::size_t group = k / per;
        out.push_back(quint32(group));
        // With three keys to an item, a hit in key 4 gives item 1, and the scan goes on at key 6.
        k = (group + 1) * per; // the rest of the group's keys are not looked at
        if (k >= keys)
            return;
        from = text + m_begin[k];
    }
}

std::size_t KeyText::memoryBytes() const
{
    return m_text.capacity() + vectorBytes(m_begin);
}

ChannelIndex ChannelIndex::build(ChannelList channels, TakenGuides guides)
{
    ChannelIndex index;
    const std::size_t count = channels ? channels->size() : 0;
    index.keys.reserve(count);
    index.entryBase.reserve(count + 1);
    // The counter that belongs to the taken lists is kept, not today's value, so replacements made
    // before or during this build are still noticed.
    index.guidesTakenAt = guides.replacements;
    std::size_t units = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const ListModel &c = *(*channels)[i];
        units += std::size_t(c.name().size() + c.number().size() + c.comment().size());
    }
    // The reserve counts one byte a unit plus an eighth for characters that need more; it is an
    // estimate, and the text can still grow past it.
    index.text.reserve(count * kKeysPerChannel, units + units / 8);
    std::size_t places = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const ListModelPtr &c = (*channels)[i];
        // A channel beyond the lists that were taken gets an empty pointer and adds no places.
        EpgList guide = i < guides.lists.size() ? std::move(guides.lists[i]) : EpgList{};
        index.entryBase.push_back(quint32(places));
        places += guide ? guide->size() : 0;
        if (places >= kPlaceLimit)
            throw std::length_error("search: too many guide entries");
        // Name, number and comment are added in step for each channel, empty or not. find()
        // divides the key number by kKeysPerChannel to get the channel, so leaving one out would
        // shift all that follow.
        index.text.appendLowered(c->name());
        index.text.append(c->number());
        index.text.appendLowered(c->comment());
        index.keys.push_back({c, std::move(guide)});
    }
    // The closing entry lets the last channel's places be read as entryBase[c] to entryBase[c +
    // 1], like any other's.
    index.entryBase.push_back(quint32(places));
    index.list = std::move(channels);

    // Per place: its title's id, its start's id, and its stop when it has both times.
    // Titles are pooled by their text's storage first (a guide's reader gives every entry
    // of one title the same text), then by content.
    std::vector<quint32> titleOf(places);
    std::vector<quint32> startOf(places);
    std::vector<qint64> stopOf(places);
    std::vector<qint64> startKeys;
    std::vector<quint32> startCounts;
    DenseIds byStorage;
    std::vector<quint32> titleOfStorage;
    QHash<QString, quint32> byContent;
    DenseIds byStart;
    std::size_t p = 0;
    for (const ChannelKeys &k : index.keys) {
        if (!k.guide)
            continue;
        for (const EPG &e : *k.guide) {
            bool added = false;
            // The address can stand for the text because index.keys holds the guides throughout,
            // so no storage is freed and used again for another title.
            const quint32 storage = byStorage.idOf(quint64(reinterpret_cast<quintptr>(e.title().constData())), added);
            if (added) {
                auto it = byContent.constFind(e.title());
                if (it == byContent.constEnd()) {
                    it = byContent.insert(e.title(), quint32(index.titles.size()));
                    index.titles.appendLowered(e.title());
                }
                // The storage ids are dense and come in order, so the new id is exactly this
                // vector's next index.
                titleOfStorage.push_back(*it);
            }
            titleOf[p] = titleOfStorage[storage];

            const std::optional<qint64> start = e.startMs();
            const std::optional<qint64> stop = e.stopMs();
            // An entry without a start is filed under 0 and so sorts with that time.
            const qint64 key = start.value_or(0);
            const quint32 s = byStart.idOf(quint64(key), added);
            if (added) {
                startKeys.push_back(key);
                startCounts.push_back(0);
            }
            ++startCounts[s];
            startOf[p] = s;
            // kNoStop marks an entry with either time missing; the search never treats such an
            // entry as over or on air.
            stopOf[p] = start && stop ? *stop : kNoStop;
            ++p;
        }
    }

    // Positions: a counting sort of the places by start (stable, so equal starts keep
    // place order).
    std::vector<quint32> startRank(startKeys.size());
    {
        // Only the distinct starts are sorted. For places starting at 300, 100, 300 the ranks give
        // runStart 100, 300 and runBegin 0, 1, 3, and `order` becomes 1, 0, 2.
        std::vector<quint32> byKey(startKeys.size());
        for (quint32 i = 0; i < byKey.size(); ++i)
            byKey[i] = i;
        std::sort(byKey.begin(), byKey.end(), [&](quint32 a, quint32 b) { return startKeys[a] < startKeys[b]; });
        index.runBegin.reserve(byKey.size() + 1);
        index.runStart.reserve(byKey.size());
        quint32 begin = 0;
        for (quint32 r = 0; r < byKey.size(); ++r) {
            startRank[byKey[r]] = r;
            index.runBegin.push_back(begin);
            index.runStart.push_back(startKeys[byKey[r]]);
            begin += startCounts[byKey[r]];
        }
        index.runBegin.push_back(begin);
    }
    index.order.resize(places);
    index.stop.resize(places);
    {
        // Holds the next free position of each run. Places are handed out in ascending order,
        // which is what makes the sort stable.
        std::vector<quint32> next(index.runBegin.begin(), index.runBegin.end() - 1);
        for (quint32 place = 0; place < places; ++place) {
            const quint32 position = next[startRank[startOf[place]]]++;
            index.order[position] = place;
            index.stop[position] = stopOf[place];
        }
    }

    // Each title's positions, ascending.
    index.titleBegin.assign(index.titles.size() + 1, 0);
    // Counts are stored one slot late so that the running sum turns them into beginnings: titles
    // with 2 and 1 entries give 0, 2, 3.
    for (quint32 t : titleOf)
        ++index.titleBegin[t + 1];
    for (std::size_t t = 0; t < index.titles.size(); ++t)
        index.titleBegin[t + 1] += index.titleBegin[t];
    index.titlePositions.resize(places);
    {
        std::vector<quint32> next(index.titleBegin.begin(), index.titleBegin.end() - 1);
        // Walking by position, not by place, leaves each title's list ascending.
        for (quint32 position = 0; position < places; ++position)
            index.titlePositions[next[titleOf[index.order[position]]]++] = position;
    }
    return index;
}

std::size_t ChannelIndex::channelOf(quint32 place) const
{
    // The last base not above `place` is wanted. With bases 0, 3, 3, 5, place 3 belongs to channel
    // 2: channel 1 has an empty guide and shares its base, and upper_bound passes over it.
    return std::size_t(std::upper_bound(entryBase.begin(), entryBase.end(), place) - entryBase.begin()) - 1;
}

qint64 ChannelIndex::startAt(std::size_t position) const
{
    // The closing boundary is left out of the search, so a valid position falls in a real run.
    // With runBegin 0, 1, 3, position 2 is in run 1.
    const auto run = std::upper_bound(runBegin.begin(), runBegin.end() - 1, quint32(position)) - runBegin.begin() - 1;
    return runStart[std::size_t(run)];
}

std::size_t ChannelIndex::firstStartingAfter(qint64 ms) const
{
    const auto run = std::upper_bound(runStart.begin(), runStart.end(), ms) - runStart.begin();
    // Positions below the result start at `ms` or earlier. When no run starts later, that is all
    // of them.
    return std::size_t(run) < runStart.size() ? runBegin[std::size_t(run)] : places();
}

std::size_t ChannelIndex::memoryBytes() const
{
    return vectorBytes(keys) + text.memoryBytes() + titles.memoryBytes() + vectorBytes(entryBase) + vectorBytes(order)
           + vectorBytes(stop) + vectorBytes(runBegin) + vectorBytes(runStart) + vectorBytes(titleBegin)
           + vectorBytes(titlePositions);
}

std::optional<QString> onAirTitle(const std::vector<EPG> &entries, qint64 nowMs)
{
    for (const EPG &e : entries) {
        const auto start = e.startMs();
        const auto stop = e.stopMs();
        // Both ends count as on air, so where one programme stops as the next starts, the one
        // listed first is returned.
        if (start && stop && *start <= nowMs && nowMs <= *stop)
            return e.title();
    }
    return std::nullopt;
}

// --- Film keys ---------------------------------------------------------------------

FilmIndex FilmIndex::build(VodList films)
{
    FilmIndex index;
    if (films) {
        std::size_t units = 0;
        for (const VodModel &f : *films)
            units += std::size_t(f.name().size() + f.category().size() + f.description().size());
        index.text.reserve(films->size() * kKeysPerFilm, units + units / 8);
        for (const VodModel &f : *films) {
            index.text.appendLowered(f.name());
            index.text.appendLowered(f.category());
            index.text.appendLowered(f.description());
        }
    }
    // A film's number in the hits is its index in this list, so the keys above must be added in
    // list order. A null list leaves the text empty.
    index.list = std::move(films);
    return index;
}

std::size_t FilmIndex::memoryBytes() const
{
    return text.memoryBytes();
}

// --- One query ---------------------------------------------------------------------

class SearchWalk
{
public:
    static SearchHits run(std::shared_ptr<const ChannelIndex> channels, std::shared_ptr<const FilmIndex> films,
                          const SearchQuery &query, ReplacedGuides &replaced, int *titleBuilds, HitBuffers buffers)
    {
        SearchHits hits;
        hits.m_onAir = std::move(buffers.onAir);
        hits.m_upcoming = std::move(buffers.upcoming);
        hits.m_channelHits = std::move(buffers.channelHits);
        hits.m_filmHits = std::move(buffers.filmHits);
        hits.m_marks = std::move(buffers.marks);
        hits.m_markRank = std::move(buffers.markRank);
        hits.m_onAirMarks = std::move(buffers.onAirMarks);
        // The rank list must be emptied here: upcomingCount() and upcomingAt() take a filled one
        // to mean that the marks hold the upcoming rows. The two bit vectors are zeroed later, by
        // Bits, when programmes are searched.
        for (auto *list : {&hits.m_onAir, &hits.m_upcoming, &hits.m_channelHits, &hits.m_filmHits, &hits.m_markRank})
            list->clear();
        // A missing index is replaced by an empty one, so the walk and the rows need no null
        // checks. This comes before the walk is made, because the walk keeps a reference to the
        // channel index.
        hits.m_channels = channels ? std::move(channels) : std::make_shared<const ChannelIndex>();
        hits.m_films = films ? std::move(films) : std::make_shared<const FilmIndex>();
        hits.m_now = query.nowMs;
        SearchWalk walk(hits, query, replaced, titleBuilds);
        // Channel rows need the replaced lists as well, since they show the title on air from the
        // current guide.
        if (query.channels || query.programmes)
            walk.takeReplaced();
        if (query.channels)
            hits.m_channels->text.find(walk.m_q, ChannelIndex::kKeysPerChannel, hits.m_channelHits);
        if (query.programmes)
            walk.programmes();
        if (query.films)
            hits.m_films->text.find(walk.m_q, FilmIndex::kKeysPerFilm, hits.m_filmHits);
        return hits;
    }

private:
    SearchWalk(SearchHits &hits, const SearchQuery &query, ReplacedGuides &replaced, int *titleBuilds)
        : m_hits(hits)
        , m_index(*hits.m_channels)
        , m_q(query.lowered)
        , m_now(query.nowMs)
        , m_replaced(replaced)
        , m_titleBuilds(titleBuilds)
    {
    }

    // Channels whose guide list is not the indexed one, with the list as it is now. The
    // channels are walked only when a guide list was replaced since the keys were
    // taken and since the last walk.
    void takeReplaced()
    {
        const quint64 replacements = ListModel::guideReplacements();
        if (replacements == m_index.guidesTakenAt)
            return;
        // The found lists stay in m_replaced between queries, and only the counter is compared.
        // They hold channel numbers of one index, so m_replaced must not be carried over to an
        // index of other channels.
        if (m_replaced.walkedAt != replacements) {
            m_replaced.lists.clear();
            for (std::size_t c = 0; c < m_index.keys.size(); ++c) {
                const ChannelKeys &k = m_index.keys[c];
                EpgList current = k.channel->epg();
                // Lists are compared by identity, not by content. Channels are visited in
                // ascending order, and guideOf() relies on that for its binary search.
                if (current != k.guide)
                    m_replaced.lists.emplace_back(quint32(c), std::move(current));
            }
            m_replaced.walkedAt = replacements;
            ++m_replaced.walks;
        }
        m_hits.m_replaced = m_replaced.lists;
    }

    void programmes()
    {
        indexedProgrammes();
        if (!m_hits.m_replaced.empty())
            replacedProgrammes();
    }

    // The matching titles' entries in the keys: their positions are marked, then read in
    // position order, which is the order of the programmes not on air.
    void indexedProgrammes()
    {
        const std::size_t places = m_index.places();
        std::vector<quint32> titles;
        m_index.titles.find(m_q, 1, titles);
        Bits hit(places, std::move(m_hits.m_marks));
        std::size_t marked = 0;
        for (const quint32 t : titles) {
            const quint32 *p = m_index.titlePositions.data() + m_index.titleBegin[t];
            const quint32 *end = m_index.titlePositions.data() + m_index.titleBegin[t + 1];
            marked += std::size_t(end - p);
            for (; p != end; ++p)
                hit.set(*p);
        }
        // Nothing is ranked on this path. The empty rank list makes the rows use m_upcoming, which
        // replacedProgrammes() may still fill.
        if (marked == 0) {
            m_hits.m_marks = hit.release();
            return;
        }
        // Places of replaced channels are searched on their current guide instead.
        const bool replaced = !m_hits.m_replaced.empty();
        std::optional<Bits> skip;
        if (replaced) {
            skip.emplace(places);
            for (const SearchHits::Replaced &r : m_hits.m_replaced)
                skip->setRange(m_index.entryBase[r.first], m_index.entryBase[r.first + 1]);
            m_upcomingStarts.reserve(marked);
        }
        // Positions follow start order, so this one lookup replaces reading a start time for each
        // match.
        const std::size_t startedBy = m_index.firstStartingAfter(m_now);
        Bits onAir(places, std::move(m_hits.m_onAirMarks));
        // Without replaced lists the marks left standing are the programmes to come (in
        // position order); otherwise these are listed, to be merged with the others.
        std::vector<quint32> &upcoming = m_hits.m_upcoming;
        if (replaced)
            upcoming.reserve(marked);
        hit.forEach([&](std::size_t position) {
            const quint32 place = m_index.order[position];
            if (replaced && skip->test(place))
                return;
            const qint64 stop = m_index.stop[position];
            if (stop != ChannelIndex::kNoStop) {
                // A stop equal to the current time is not over yet, in agreement with
                // onAirTitle().
                if (stop < m_now) {
                    hit.reset(position); // over
                    return;
                }
                if (position < startedBy) {
                    // These are marked by place, not position, so the rows on air come out in
                    // channel order while those to come stay in start order.
                    onAir.set(place);
                    hit.reset(position);
                    return;
                }
            }
            // An entry without both times also reaches this point and is listed among those to
            // come.
            if (replaced) {
                upcoming.push_back(place);
                m_upcomingStarts.push_back(m_index.startAt(position));
            }
        });
        onAir.forEach([&](std::size_t place) { m_hits.m_onAir.push_back(quint32(place)); });
        m_hits.m_onAirMarks = onAir.release();
        m_hits.m_marks = hit.release();
        if (!replaced)
            m_hits.rankMarks();
    }

    // The current entries of the replaced channels, merged into the order.
    void replacedProgrammes()
    {
        struct Upcoming
        {
            qint64 start;
            quint32 channel;
            quint32 hit;
        };
        std::vector<SearchHits::Extra> &extras = m_hits.m_extras;
        std::vector<quint32> onAir;
        std::vector<Upcoming> upcoming;
        std::vector<quint32> matching;
        for (const auto &[channel, guide] : m_hits.m_replaced) {
            ReplacedTitles &titles = m_replaced.titles[channel];
            // The title keys of a replaced guide are built once and kept until the channel gets
            // another list, so further queries only scan them.
            if (titles.from != guide) {
                titles.lowered = KeyText();
                titles.lowered.reserve(guide->size(), 0);
                for (const EPG &e : *guide)
                    titles.lowered.appendLowered(e.title());
                titles.from = guide;
                if (m_titleBuilds)
                    ++*m_titleBuilds;
            }
            matching.clear();
            titles.lowered.find(m_q, 1, matching);
            for (const quint32 i : matching) {
                const EPG &e = (*guide)[i];
                const auto start = e.startMs();
                const auto stop = e.stopMs();
                if (start && stop && *stop < m_now)
                    continue;
                // The kExtra bit tells programme() that the rest of the number is an index into
                // m_extras and not a place.
                const quint32 hit = SearchHits::kExtra | quint32(extras.size());
                extras.push_back({channel, i});
                if (start && stop && *start <= m_now && m_now <= *stop)
                    onAir.push_back(hit);
                else
                    upcoming.push_back({start.value_or(0), channel, hit});
            }
        }
        // Extras were collected by channel and entry, and the stable sort keeps that order for
        // equal starts, as the index does for its own places.
        std::stable_sort(upcoming.begin(), upcoming.end(),
                         [](const Upcoming &a, const Upcoming &b) { return a.start < b.start; });

        // An indexed place comes before the entries of channel c when it lies before c's
        // places (c's own indexed places were skipped).
        const auto before = [&](quint32 place, quint32 channel) { return place < m_index.entryBase[channel]; };
        std::vector<quint32> mergedOnAir;
        mergedOnAir.reserve(m_hits.m_onAir.size() + onAir.size());
        {
            std::size_t a = 0;
            // Both lists are in channel order, so one pass merges them; what remains of the
            // indexed list follows at the end.
            for (quint32 hit : onAir) {
                const quint32 channel = extras[hit & ~SearchHits::kExtra].channel;
                for (; a < m_hits.m_onAir.size() && before(m_hits.m_onAir[a], channel); ++a)
                    mergedOnAir.push_back(m_hits.m_onAir[a]);
                mergedOnAir.push_back(hit);
            }
            mergedOnAir.insert(mergedOnAir.end(), m_hits.m_onAir.begin() + std::ptrdiff_t(a), m_hits.m_onAir.end());
        }
        std::vector<quint32> mergedUpcoming;
        mergedUpcoming.reserve(m_hits.m_upcoming.size() + upcoming.size());
        {
            const std::vector<quint32> &indexed = m_hits.m_upcoming;
            std::size_t a = 0;
            for (const Upcoming &u : upcoming) {
                // Start time decides first and channel order settles ties, giving the same order
                // as if the replaced guides had been indexed. m_upcomingStarts has one start for
                // each entry of `indexed`, at the same index.
                for (; a < indexed.size()
                       && (m_upcomingStarts[a] < u.start || (m_upcomingStarts[a] == u.start && before(indexed[a], u.channel)));
                     ++a)
                    mergedUpcoming.push_back(indexed[a]);
                mergedUpcoming.push_back(u.hit);
            }
            mergedUpcoming.insert(mergedUpcoming.end(), indexed.begin() + std::ptrdiff_t(a), indexed.end());
        }
        m_hits.m_onAir = std::move(mergedOnAir);
        m_hits.m_upcoming = std::move(mergedUpcoming);
    }

    SearchHits &m_hits;
    const ChannelIndex &m_index;
    const KeyQuery m_q;
    const qint64 m_now;
    ReplacedGuides &m_replaced;
    int *m_titleBuilds;
    std::vector<qint64> m_upcomingStarts; // beside the indexed upcoming places, when merging
};

SearchHits findHits(std::shared_ptr<const ChannelIndex> channels, std::shared_ptr<const FilmIndex> films,
                    const SearchQuery &query, ReplacedGuides &replaced, int *titleBuilds, HitBuffers buffers)
{
    return SearchWalk::run(std::move(channels), std::move(films), query, replaced, titleBuilds, std::move(buffers));
}

HitBuffers SearchHits::takeBuffers()
{
    // Moving the vectors out leaves this object with no rows. The bit vectors keep their old
    // contents, which a later search zeroes before use.
    HitBuffers buffers{std::move(m_onAir),    std::move(m_upcoming), std::move(m_channelHits), std::move(m_filmHits),
                       std::move(m_marks),    std::move(m_markRank), std::move(m_onAirMarks)};
    m_markCount = 0;
    for (auto *list : {&buffers.onAir, &buffers.upcoming, &buffers.channelHits, &buffers.filmHits})
        list->clear();
    return buffers;
}

// --- Rows --------------------------------------------------------------------------

std::size_t SearchHits::replacedEntries() const
{
    std::size_t entries = 0;
    for (const Replaced &r : m_replaced)
        entries += r.second->size();
    return entries;
}

std::size_t SearchHits::upcomingCount() const
{
    return m_markRank.empty() ? m_upcoming.size() : m_markCount;
}

std::size_t SearchHits::size() const
{
    // The limit cuts from the end of the row order, so films go first and programmes on air go
    // last.
    return std::min(m_limit, m_onAir.size() + upcomingCount() + m_channelHits.size() + m_filmHits.size());
}

void SearchHits::rankMarks()
{
    // Entry w counts the marks before word w, and the closing entry is the total: words with 2, 0
    // and 3 marks give 0, 2, 2, 5.
    m_markRank.resize(m_marks.size() + 1);
    quint32 count = 0;
    for (std::size_t w = 0; w < m_marks.size(); ++w) {
        m_markRank[w] = count;
        count += quint32(std::popcount(m_marks[w]));
    }
    m_markRank[m_marks.size()] = count;
    m_markCount = count;
}

// `row` must be below upcomingCount(). With ranks 0, 2, 2, 5, row 2 is the first mark of word 2;
// the empty word 1 has the same rank and is passed over.
quint32 SearchHits::upcomingAt(std::size_t row) const
{
    if (m_markRank.empty())
        return m_upcoming[row];
    // The word holding the row'th mark, then the mark within it.
    const auto w = std::size_t(std::upper_bound(m_markRank.begin(), m_markRank.end(), quint32(row)) - m_markRank.begin()) - 1;
    quint64 bits = m_marks[w];
    for (std::size_t skip = row - m_markRank[w]; skip > 0; --skip)
        bits &= bits - 1;
    const std::size_t position = w * 64 + std::size_t(std::countr_zero(bits));
    return m_channels->order[position];
}

const EpgList &SearchHits::guideOf(quint32 channel) const
{
    const auto it = std::lower_bound(m_replaced.begin(), m_replaced.end(), channel,
                                     [](const Replaced &r, quint32 c) { return r.first < c; });
    // The replaced list is the one its extra entries were numbered against, so it has to win over
    // the indexed guide.
    if (it != m_replaced.end() && it->first == channel)
        return it->second;
    return m_channels->keys[channel].guide;
}

SearchResult SearchHits::programme(quint32 hit, bool live) const
{
    quint32 channel;
    quint32 entry;
    if (hit & kExtra) {
        const Extra &x = m_extras[hit & ~kExtra];
        channel = x.channel;
        entry = x.entry;
    } else {
        channel = quint32(m_channels->channelOf(hit));
        // The entry number fits the guide read below, because indexed places of replaced channels
        // were never listed as hits.
        entry = hit - m_channels->entryBase[channel];
    }
    const ListModel &c = *m_channels->keys[channel].channel;
    const EPG &e = (*guideOf(channel))[entry];
    return {c.id(), e.title(), display_title::displayTitle(c.number(), c.name()), c.image(), c.url(),
            QStringLiteral("program"), live, e.startMs()};
}

SearchResult SearchHits::at(std::size_t row) const
{
    // A row past the end gives a default result instead of reading outside the lists.
    if (row >= size())
        return {};
    if (row < m_onAir.size())
        return programme(m_onAir[row], true);
    // Each section passed is subtracted, so `row` becomes an index into the next one. With 2 on
    // air, 3 to come and 4 channels, row 6 becomes 4, then 1: the second channel hit.
    row -= m_onAir.size();
    if (row < upcomingCount())
        return programme(upcomingAt(row), false);
    row -= upcomingCount();
    if (row < m_channelHits.size()) {
        const quint32 channel = m_channelHits[row];
        const ListModel &c = *m_channels->keys[channel].channel;
        // The time is that of the query, so a channel row agrees with the programme rows of the
        // same search however late it is read.
        const std::optional<QString> live = onAirTitle(*guideOf(channel), m_now);
        return {c.id(), display_title::displayTitle(c.number(), c.name()), live.value_or(c.comment()), c.image(),
                c.url(), QStringLiteral("channel"), live.has_value(), std::nullopt};
    }
    row -= m_channelHits.size();
    const VodModel &f = (*m_films->list)[m_filmHits[row]];
    return {f.id(), display_title::displayTitle(f.number(), f.name()), f.category().isEmpty() ? f.description() : f.category(),
            f.logo(), f.url(), QStringLiteral("vod"), false, std::nullopt};
}

std::vector<SearchResult> SearchHits::all() const
{
    std::vector<SearchResult> out;
    out.reserve(size());
    for (std::size_t row = 0; row < size(); ++row)
        out.push_back(at(row));
    return out;
}

} // namespace lunor
