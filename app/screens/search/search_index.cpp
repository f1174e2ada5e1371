#include "screens/search/search_index.h"

#include "utils/display_title.h"

#include <QHash>

#include <algorithm>
#include <bit>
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
        if (m_count * 2 > m_ids.size())
            rehash(m_ids.size() * 2);
        return id;
    }
    std::size_t size() const { return m_count; }

private:
    std::size_t hash(quint64 key) const { return std::size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift); }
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
    explicit Bits(std::size_t size)
        : m_words((size + 63) / 64, 0)
    {
    }
    void set(std::size_t i) { m_words[i >> 6] |= quint64(1) << (i & 63); }
    bool test(std::size_t i) const { return (m_words[i >> 6] >> (i & 63)) & 1; }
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
            for (quint64 bits = m_words[w]; bits != 0; bits &= bits - 1)
                f(w * 64 + std::size_t(std::countr_zero(bits)));
        }
    }

private:
    std::vector<quint64> m_words;
};

std::size_t textBytes(const QString &s)
{
    return s.isEmpty() ? 0 : std::size_t(s.capacity()) * sizeof(QChar) + 16;
}

template<class T>
std::size_t vectorBytes(const std::vector<T> &v)
{
    return v.capacity() * sizeof(T);
}

} // namespace

// --- Channel keys ------------------------------------------------------------------

std::vector<EpgList> takeGuides(const ChannelList &channels)
{
    std::vector<EpgList> guides;
    if (channels) {
        guides.reserve(channels->size());
        for (const ListModelPtr &c : *channels)
            guides.push_back(c->epg());
    }
    return guides;
}

bool containsText(QStringView text, QStringView q)
{
    const qsizetype n = q.size();
    if (n == 0)
        return true;
    if (n > text.size())
        return false;
    if (n == 1)
        return text.contains(q.front());
    // Candidates are the places where both the first and the last character of `q`
    // stand; only those have their middle compared.
    const char16_t *h = text.utf16();
    const char16_t *s = q.utf16();
    const qsizetype last = text.size() - n; // the last place `q` can start at
    const auto at = [&](qsizetype i) { return std::equal(s + 1, s + n - 1, h + i + 1); };
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(short(s[0]));
    const __m128i lastChar = _mm_set1_epi16(short(s[n - 1]));
    for (; i + 8 <= last + 1; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + n - 1));
        auto mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, lastChar))));
        while (mask != 0) {
            const int bit = std::countr_zero(mask); // two bits per character
            if (at(i + bit / 2))
                return true;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i <= last; ++i) {
        if (h[i] == s[0] && h[i + n - 1] == s[n - 1] && at(i))
            return true;
    }
    return false;
}

ChannelIndex ChannelIndex::build(ChannelList channels, std::vector<EpgList> guides)
{
    ChannelIndex index;
    const std::size_t count = channels ? channels->size() : 0;
    index.keys.reserve(count);
    index.entryBase.reserve(count + 1);
    std::size_t places = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const ListModelPtr &c = (*channels)[i];
        EpgList guide = i < guides.size() ? std::move(guides[i]) : EpgList{};
        index.entryBase.push_back(quint32(places));
        places += guide ? guide->size() : 0;
        if (places >= kPlaceLimit)
            throw std::length_error("search: too many guide entries");
        index.keys.push_back({c, c->name().toLower(), c->number(), c->comment().toLower(), std::move(guide)});
    }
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
            const quint32 storage = byStorage.idOf(quint64(reinterpret_cast<quintptr>(e.title().constData())), added);
            if (added) {
                auto it = byContent.constFind(e.title());
                if (it == byContent.constEnd()) {
                    it = byContent.insert(e.title(), quint32(index.titles.size()));
                    index.titles.push_back(e.title().toLower());
                }
                titleOfStorage.push_back(*it);
            }
            titleOf[p] = titleOfStorage[storage];

            const std::optional<qint64> start = e.startMs();
            const std::optional<qint64> stop = e.stopMs();
            const qint64 key = start.value_or(0);
            const quint32 s = byStart.idOf(quint64(key), added);
            if (added) {
                startKeys.push_back(key);
                startCounts.push_back(0);
            }
            ++startCounts[s];
            startOf[p] = s;
            stopOf[p] = start && stop ? *stop : kNoStop;
            ++p;
        }
    }

    // Positions: a counting sort of the places by start (stable, so equal starts keep
    // place order).
    std::vector<quint32> startRank(startKeys.size());
    {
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
        std::vector<quint32> next(index.runBegin.begin(), index.runBegin.end() - 1);
        for (quint32 place = 0; place < places; ++place) {
            const quint32 position = next[startRank[startOf[place]]]++;
            index.order[position] = place;
            index.stop[position] = stopOf[place];
        }
    }

    // Each title's positions, ascending.
    index.titleBegin.assign(index.titles.size() + 1, 0);
    for (quint32 t : titleOf)
        ++index.titleBegin[t + 1];
    for (std::size_t t = 0; t < index.titles.size(); ++t)
        index.titleBegin[t + 1] += index.titleBegin[t];
    index.titlePositions.resize(places);
    {
        std::vector<quint32> next(index.titleBegin.begin(), index.titleBegin.end() - 1);
        for (quint32 position = 0; position < places; ++position)
            index.titlePositions[next[titleOf[index.order[position]]]++] = position;
    }
    return index;
}

std::size_t ChannelIndex::channelOf(quint32 place) const
{
    return std::size_t(std::upper_bound(entryBase.begin(), entryBase.end(), place) - entryBase.begin()) - 1;
}

qint64 ChannelIndex::startAt(std::size_t position) const
{
    const auto run = std::upper_bound(runBegin.begin(), runBegin.end() - 1, quint32(position)) - runBegin.begin() - 1;
    return runStart[std::size_t(run)];
}

std::size_t ChannelIndex::firstStartingAfter(qint64 ms) const
{
    const auto run = std::upper_bound(runStart.begin(), runStart.end(), ms) - runStart.begin();
    return std::size_t(run) < runStart.size() ? runBegin[std::size_t(run)] : places();
}

std::size_t ChannelIndex::memoryBytes() const
{
    std::size_t bytes = vectorBytes(keys) + vectorBytes(titles) + vectorBytes(entryBase) + vectorBytes(order)
                        + vectorBytes(stop) + vectorBytes(runBegin) + vectorBytes(runStart) + vectorBytes(titleBegin)
                        + vectorBytes(titlePositions);
    for (const ChannelKeys &k : keys)
        bytes += textBytes(k.name) + textBytes(k.comment); // the number shares the record's text
    for (const QString &t : titles)
        bytes += textBytes(t);
    return bytes;
}

std::optional<QString> onAirTitle(const std::vector<EPG> &entries, qint64 nowMs)
{
    for (const EPG &e : entries) {
        const auto start = e.startMs();
        const auto stop = e.stopMs();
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
        index.keys.reserve(films->size());
        for (const VodModel &f : *films)
            index.keys.push_back({&f, f.name().toLower(), f.category().toLower(), f.description().toLower()});
    }
    index.list = std::move(films);
    return index;
}

std::size_t FilmIndex::memoryBytes() const
{
    std::size_t bytes = vectorBytes(keys);
    for (const VodKeys &k : keys)
        bytes += textBytes(k.name) + textBytes(k.category) + textBytes(k.description);
    return bytes;
}

// --- One query ---------------------------------------------------------------------

class SearchWalk
{
public:
    static SearchHits run(std::shared_ptr<const ChannelIndex> channels, std::shared_ptr<const FilmIndex> films,
                          const SearchQuery &query, ReplacedTitleCache &titles, int *titleBuilds)
    {
        SearchHits hits;
        hits.m_channels = channels ? std::move(channels) : std::make_shared<const ChannelIndex>();
        hits.m_films = films ? std::move(films) : std::make_shared<const FilmIndex>();
        hits.m_now = query.nowMs;
        SearchWalk walk(hits, query, titles, titleBuilds);
        if (query.channels || query.programmes)
            walk.takeReplaced();
        if (query.channels)
            walk.channels();
        if (query.programmes)
            walk.programmes();
        if (query.films)
            walk.films(*hits.m_films);
        return hits;
    }

private:
    SearchWalk(SearchHits &hits, const SearchQuery &query, ReplacedTitleCache &titles, int *titleBuilds)
        : m_hits(hits)
        , m_index(*hits.m_channels)
        , m_q(query.lowered)
        , m_now(query.nowMs)
        , m_titles(titles)
        , m_titleBuilds(titleBuilds)
    {
    }

    // Channels whose guide list is not the indexed one, with the list as it is now.
    void takeReplaced()
    {
        for (std::size_t c = 0; c < m_index.keys.size(); ++c) {
            const ChannelKeys &k = m_index.keys[c];
            EpgList current = k.channel->epg();
            if (current != k.guide)
                m_hits.m_replaced.push_back({quint32(c), std::move(current)});
        }
    }

    void channels()
    {
        for (std::size_t c = 0; c < m_index.keys.size(); ++c) {
            const ChannelKeys &k = m_index.keys[c];
            if (containsText(k.name, m_q) || containsText(k.number, m_q) || containsText(k.comment, m_q))
                m_hits.m_channelHits.push_back(quint32(c));
        }
    }

    void programmes()
    {
        indexedProgrammes();
        if (!m_hits.m_replaced.empty())
            replacedProgrammes();
    }

    void films(const FilmIndex &films)
    {
        for (std::size_t f = 0; f < films.keys.size(); ++f) {
            const VodKeys &k = films.keys[f];
            if (containsText(k.name, m_q) || containsText(k.category, m_q) || containsText(k.description, m_q))
                m_hits.m_filmHits.push_back(quint32(f));
        }
    }

private:
    // The matching titles' entries in the keys: their positions are marked, then read in
    // position order, which is the order of the programmes not on air.
    void indexedProgrammes()
    {
        const std::size_t places = m_index.places();
        Bits hit(places);
        std::size_t marked = 0;
        for (std::size_t t = 0; t < m_index.titles.size(); ++t) {
            if (!containsText(m_index.titles[t], m_q))
                continue;
            const quint32 *p = m_index.titlePositions.data() + m_index.titleBegin[t];
            const quint32 *end = m_index.titlePositions.data() + m_index.titleBegin[t + 1];
            marked += std::size_t(end - p);
            for (; p != end; ++p)
                hit.set(*p);
        }
        if (marked == 0)
            return;
        // Places of replaced channels are searched on their current guide instead.
        const bool replaced = !m_hits.m_replaced.empty();
        std::optional<Bits> skip;
        if (replaced) {
            skip.emplace(places);
            for (const SearchHits::Replaced &r : m_hits.m_replaced)
                skip->setRange(m_index.entryBase[r.channel], m_index.entryBase[r.channel + 1]);
            m_upcomingStarts.reserve(marked);
        }
        const std::size_t startedBy = m_index.firstStartingAfter(m_now);
        Bits onAir(places);
        std::vector<quint32> &upcoming = m_hits.m_upcoming;
        upcoming.reserve(marked);
        hit.forEach([&](std::size_t position) {
            const quint32 place = m_index.order[position];
            if (replaced && skip->test(place))
                return;
            const qint64 stop = m_index.stop[position];
            if (stop != ChannelIndex::kNoStop) {
                if (stop < m_now)
                    return; // over
                if (position < startedBy) {
                    onAir.set(place);
                    return;
                }
            }
            upcoming.push_back(place);
            if (replaced)
                m_upcomingStarts.push_back(m_index.startAt(position));
        });
        onAir.forEach([&](std::size_t place) { m_hits.m_onAir.push_back(quint32(place)); });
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
        for (const SearchHits::Replaced &r : m_hits.m_replaced) {
            ReplacedTitles &titles = m_titles[r.channel];
            if (titles.from != r.guide) {
                titles.lowered.clear();
                titles.lowered.reserve(r.guide->size());
                for (const EPG &e : *r.guide)
                    titles.lowered.push_back(e.title().toLower());
                titles.from = r.guide;
                if (m_titleBuilds)
                    ++*m_titleBuilds;
            }
            for (std::size_t i = 0; i < r.guide->size(); ++i) {
                if (!containsText(titles.lowered[i], m_q))
                    continue;
                const EPG &e = (*r.guide)[i];
                const auto start = e.startMs();
                const auto stop = e.stopMs();
                if (start && stop && *stop < m_now)
                    continue;
                const quint32 hit = SearchHits::kExtra | quint32(extras.size());
                extras.push_back({r.channel, quint32(i)});
                if (start && stop && *start <= m_now && m_now <= *stop)
                    onAir.push_back(hit);
                else
                    upcoming.push_back({start.value_or(0), r.channel, hit});
            }
        }
        std::stable_sort(upcoming.begin(), upcoming.end(),
                         [](const Upcoming &a, const Upcoming &b) { return a.start < b.start; });

        // An indexed place comes before the entries of channel c when it lies before c's
        // places (c's own indexed places were skipped).
        const auto before = [&](quint32 place, quint32 channel) { return place < m_index.entryBase[channel]; };
        std::vector<quint32> mergedOnAir;
        mergedOnAir.reserve(m_hits.m_onAir.size() + onAir.size());
        {
            std::size_t a = 0;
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
    const QString &m_q;
    const qint64 m_now;
    ReplacedTitleCache &m_titles;
    int *m_titleBuilds;
    std::vector<qint64> m_upcomingStarts; // beside the indexed upcoming places, when merging
};

SearchHits findHits(std::shared_ptr<const ChannelIndex> channels, std::shared_ptr<const FilmIndex> films,
                    const SearchQuery &query, ReplacedTitleCache &titles, int *titleBuilds)
{
    return SearchWalk::run(std::move(channels), std::move(films), query, titles, titleBuilds);
}

// --- Rows --------------------------------------------------------------------------

std::size_t SearchHits::replacedEntries() const
{
    std::size_t entries = 0;
    for (const Replaced &r : m_replaced)
        entries += r.guide->size();
    return entries;
}

std::size_t SearchHits::size() const
{
    return std::min(m_limit, m_onAir.size() + m_upcoming.size() + m_channelHits.size() + m_filmHits.size());
}

const EpgList &SearchHits::guideOf(quint32 channel) const
{
    const auto it = std::lower_bound(m_replaced.begin(), m_replaced.end(), channel,
                                     [](const Replaced &r, quint32 c) { return r.channel < c; });
    if (it != m_replaced.end() && it->channel == channel)
        return it->guide;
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
        entry = hit - m_channels->entryBase[channel];
    }
    const ListModel &c = *m_channels->keys[channel].channel;
    const EPG &e = (*guideOf(channel))[entry];
    return {c.id(), e.title(), display_title::displayTitle(c.number(), c.name()), c.image(), c.url(),
            QStringLiteral("program"), live, e.startMs()};
}

SearchResult SearchHits::at(std::size_t row) const
{
    if (row >= size())
        return {};
    if (row < m_onAir.size())
        return programme(m_onAir[row], true);
    row -= m_onAir.size();
    if (row < m_upcoming.size())
        return programme(m_upcoming[row], false);
    row -= m_upcoming.size();
    if (row < m_channelHits.size()) {
        const quint32 channel = m_channelHits[row];
        const ListModel &c = *m_channels->keys[channel].channel;
        const std::optional<QString> live = onAirTitle(*guideOf(channel), m_now);
        return {c.id(), display_title::displayTitle(c.number(), c.name()), live.value_or(c.comment()), c.image(),
                c.url(), QStringLiteral("channel"), live.has_value(), std::nullopt};
    }
    row -= m_channelHits.size();
    const VodModel &f = *m_films->keys[m_filmHits[row]].film;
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
