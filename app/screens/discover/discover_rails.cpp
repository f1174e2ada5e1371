/*
 * Builds the Discover rails from the channel, film and history lists, with programme slots drawn
 * from a SlotCache. deriveRails() does this directly on the caller's cache. takeInput() and
 * derive() split the same work, so that a worker uses guide lists collected beforehand and its own
 * copy of the cache; both roads end in deriveFrom(), which keeps their results alike.
 * mergeSpotlight() is a separate step that joins the seeds with a popular list.
 */
#include "screens/discover/discover_rails.h"

#include "services/channel_category.h"
#include "utils/key_positions.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <random>

namespace lunor::discover {

QString historySignature(const QList<TextRecord> &history)
{
    if (history.isEmpty())
        return {};
    return QString::number(history.size()) + QLatin1Char(':') + history.first().value(QStringLiteral("url"));
}

ProgramSlot computeSlot(const ListModel &channel, qint64 nowSec)
{
    return computeSlot(channel.epg(), nowSec);
}

namespace {

// Whether computeSlot finds a current entry, without making the slot.
bool onAir(const EpgList &guide, qint64 nowSec)
{
    if (!guide)
        return false;
    // These tests must stay the same as those in computeSlot(), or the seeds would be picked by
    // one rule and their slots worked out by another.
    for (const EPG &entry : *guide) {
        const std::optional<qint64> start = entry.startMs();
        if (!start || *start / 1000 > nowSec)
            continue;
        const std::optional<qint64> stop = entry.stopMs();
        if (stop && *stop / 1000 >= nowSec)
            return true;
    }
    return false;
}

} // namespace

ProgramSlot computeSlot(const EpgList &guide, qint64 nowSec)
{
    ProgramSlot slot;
    slot.epg = guide;
    if (guide) {
        for (const EPG &entry : *guide) {
            const std::optional<qint64> start = entry.startMs();
            if (!start || *start / 1000 > nowSec)
                continue;
            const std::optional<qint64> stop = entry.stopMs();
            if (!stop)
                continue;
            const qint64 stopSec = *stop / 1000;
            // An entry that stops at 1000 is still current at 1000, yet validUntil is also 1000
            // and the cache asks for nowSec < validUntil. The slot is therefore worked out afresh
            // in that last second and gives way to the next programme one second later.
            if (stopSec >= nowSec) {
                slot.current = entry;
                slot.startSec = *start / 1000;
                slot.stopSec = stopSec;
                slot.validUntil = stopSec;
                return slot;
            }
        }
    }
    // An empty slot expires too, after kEmptySlotSeconds, so a programme that starts later is
    // picked up although the guide list is still the same object.
    slot.validUntil = nowSec + kEmptySlotSeconds;
    return slot;
}

std::optional<double> slotProgress(const ProgramSlot &slot, qint64 nowSec)
{
    if (!slot.current)
        return std::nullopt;
    const qint64 length = slot.stopSec - slot.startSec;
    if (length <= 0)
        return std::nullopt;
    // A programme from 1000 to 4600 is 0.25 through at 1900. The clamp covers a time outside the
    // programme, which a slot kept by the caller can meet.
    return std::clamp(double(nowSec - slot.startSec) / double(length), 0.0, 1.0);
}

const ProgramSlot &SlotCache::resolve(const ListModel &channel, qint64 nowSec)
{
    return resolve(channel, channel.epg(), nowSec);
}

const ProgramSlot *SlotCache::find(const ListModel &channel, const EpgList &guide, qint64 nowSec) const
{
    const auto it = m_slots.constFind(channel.id());
    return it != m_slots.constEnd() && it->epg == guide && nowSec < it->validUntil ? &*it : nullptr;
}

// Returns the held slot, or computes one and replaces the stale entry under the same channel id.
// The reference points into the hash, so use it before the next resolve() that may insert.
const ProgramSlot &SlotCache::resolve(const ListModel &channel, const EpgList &guide, qint64 nowSec)
{
    auto it = m_slots.find(channel.id());
    if (it != m_slots.end() && it->epg == guide && nowSec < it->validUntil)
        return *it;
    it = m_slots.insert(channel.id(), computeSlot(guide, nowSec));
    return *it;
}

namespace {

template<class T>
void shuffleSeeded(std::vector<T> &items)
{
    // The generator is made anew on each call, so the order depends only on the number of items.
    // That is why shuffling positions gives the same order as shuffling the channels themselves.
    // The plain remainder below also keeps the result independent of the standard library, which a
    // std distribution would not.
    std::mt19937 random(kSeedShuffle);
    for (size_t i = items.size(); i > 1; --i) {
        const size_t j = size_t(random() % i); // 0..i-1
        std::swap(items[i - 1], items[j]);
    }
}

} // namespace

void seededShuffle(ChannelVector &channels)
{
    shuffleSeeded(channels);
}

void seededShuffle(std::vector<int> &indexes)
{
    shuffleSeeded(indexes);
}

// Sorts pointers, so that only the chosen films are copied, and orders just the first n. Films
// with equal numbers come in no guaranteed order.
VodVector freshFilms(const VodVector &films)
{
    std::vector<const VodModel *> order;
    order.reserve(films.size());
    for (const VodModel &f : films)
        order.push_back(&f);
    const size_t n = std::min<size_t>(size_t(kFreshMax), order.size());
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(n), order.end(),
                      [](const VodModel *a, const VodModel *b) { return a->number() > b->number(); });
    VodVector out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(*order[i]);
    return out;
}

namespace {

// The derivation; `guides` (when given) holds the channels' guide lists in list order.
DerivedRails deriveFrom(const ChannelList &channels, const VodList &films, const QList<TextRecord> &history,
                        const std::vector<EpgList> *guides, SlotCache &slotCache, qint64 nowSec)
{
    // Empty lists stand in for null ones, so everything below can loop without further null
    // checks.
    static const ChannelVector kNoChannels;
    static const VodVector kNoFilms;
    const ChannelVector &ch = channels ? *channels : kNoChannels;
    const VodVector &fl = films ? *films : kNoFilms;
    // With `guides` given, a slot comes from the list taken earlier and the channel's own guide is
    // not read; this is what lets derive() run on a worker.
    const auto slotOf = [&](size_t i) -> const ProgramSlot & {
        return guides ? slotCache.resolve(*ch[i], (*guides)[i], nowSec) : slotCache.resolve(*ch[i], nowSec);
    };

    DerivedRails out;
    out.channels = channels;
    out.films = films;

    // Seeds: the channels on air, shuffled; the first channels when none is. A slot
    // held by the cache answers for its channel; others are only checked, not cached
    // (a card works its slot out when it is drawn). The shuffle moves positions, not
    // channels: the same order for less work.
    std::vector<int> liveNow;
    liveNow.reserve(ch.size());
    for (size_t i = 0; i < ch.size(); ++i) {
        const EpgList &guide = guides ? (*guides)[i] : ch[i]->epg();
        const ProgramSlot *held = slotCache.find(*ch[i], guide, nowSec);
        if (held ? held->current.has_value() : onAir(guide, nowSec))
            liveNow.push_back(int(i));
    }
    ChannelVector seeds;
    if (!liveNow.empty()) {
        seededShuffle(liveNow);
        for (size_t i = 0; i < liveNow.size() && int(i) < kSeedCount; ++i) {
            slotOf(size_t(liveNow[i])); // the hero pages' slots, worked out now
            seeds.push_back(ch[size_t(liveNow[i])]);
        }
    } else {
        seeds.assign(ch.begin(), ch.begin() + std::min<std::ptrdiff_t>(kSeedCount, std::ptrdiff_t(ch.size())));
    }
    out.seeds = std::make_shared<const ChannelVector>(std::move(seeds));

    // Keep watching: the history newest first, each address once; a live entry is looked
    // up among the channels only, any other among the films only (the first with the
    // address wins).
    const QString kUrl = QStringLiteral("url");
    const QString kIsLive = QStringLiteral("isLive");
    // The addresses are gathered by kind first, so that each list can be indexed once for just the
    // addresses the history needs, instead of being searched for every entry.
    QSet<QString> liveUrls;
    QSet<QString> filmUrls;
    for (const TextRecord &entry : history) {
        const QString url = entry.value(kUrl);
        if (!url.isEmpty())
            (entry.value(kIsLive) == QLatin1String("true") ? liveUrls : filmUrls).insert(url);
    }
    const QHash<QString, int> channelByUrl = keyPositions(
        liveUrls, int(ch.size()), [&](int i) -> const QString & { return ch[size_t(i)]->url(); }, Duplicates::firstWins);
    const QHash<QString, int> filmByUrl = keyPositions(
        filmUrls, int(fl.size()), [&](int i) -> const QString & { return fl[size_t(i)].url(); }, Duplicates::firstWins);
    QSet<QString> met;
    for (const TextRecord &entry : history) {
        // The limit counts entries that were found, so history whose channel or film has gone does
        // not use up any of the 12 places.
        if (int(out.keepWatching.size()) >= kKeepWatchingMax)
            break;
        const QString url = entry.value(kUrl);
        if (url.isEmpty() || met.contains(url))
            continue;
        // Marked as met before the lookup: if the newest entry for an address finds nothing, older
        // entries with that address are skipped as well, even those of the other kind.
        met.insert(url);
        if (entry.value(kIsLive) == QLatin1String("true")) {
            const int i = channelByUrl.value(url, -1);
            if (i < 0)
                continue;
            ContinueItem item;
            item.channel = ch[size_t(i)];
            item.live = true;
            const ProgramSlot &slot = slotOf(size_t(i));
            if (slot.current) {
                item.programme = slot.current;
                item.progress = slotProgress(slot, nowSec);
            }
            out.keepWatching.push_back(std::move(item));
        } else {
            const int i = filmByUrl.value(url, -1);
            if (i < 0)
                continue;
            ContinueItem item;
            item.film = fl[size_t(i)];
            out.keepWatching.push_back(std::move(item));
        }
    }

    // Genres by the channel names' keywords, gathered per genre first (one map lookup
    // per genre, not per channel).
    std::array<ChannelVector, channel_category::kCount> byGenre;
    // The index is used unchecked, so channel_category::indexOf() must return a value from 0 to
    // kCount - 1 for every name, including one that matches no keyword.
    for (const ListModelPtr &c : ch)
        byGenre[size_t(channel_category::indexOf(c->name()))].push_back(c);
    for (size_t g = 0; g < byGenre.size(); ++g) {
        if (!byGenre[g].empty())
            out.genres.emplace(channel_category::nameOf(int(g)), std::move(byGenre[g]));
    }

    out.fresh = freshFilms(fl);
    // Cinema takes the films not already in `fresh`, in list order. With 20 films of distinct ids,
    // 7 are fresh, the next 9 go to cinema and 4 appear in neither.
    QSet<QString> freshIds;
    for (const VodModel &f : out.fresh)
        freshIds.insert(f.id());
    for (const VodModel &f : fl) {
        if (int(out.cinema.size()) >= kCinemaMax)
            break;
        if (!freshIds.contains(f.id()))
            out.cinema.push_back(f);
    }
    return out;
}

} // namespace

// Passing no guide lists makes deriveFrom() read each channel's guide directly, so call this only
// where guides cannot be replaced meanwhile. New slots go straight into the caller's cache.
DerivedRails deriveRails(const ChannelList &channels, const VodList &films, const QList<TextRecord> &history,
                         SlotCache &slotCache, qint64 nowSec)
{
    return deriveFrom(channels, films, history, nullptr, slotCache, nowSec);
}

// Collects what derive() needs and must run where the channels' guides may be read. guides[i]
// belongs to channel i, a pairing deriveFrom() relies on without checking.
DeriveInput takeInput(const ChannelList &channels, const VodList &films, QList<TextRecord> history,
                      const SlotCache &slotCache, qint64 nowSec)
{
    DeriveInput input{channels, films, std::move(history), {}, slotCache, nowSec};
    if (channels) {
        const ChannelVector &ch = *channels;
        input.guides.reserve(ch.size());
        // Each copy is an atomic increment, which waits for the loads before it: with
        // the channels' records out of the cache every copy would wait for memory in
        // turn. The records are asked for ahead of their copies instead.
        constexpr size_t kAhead = 16;
        const auto prefetch = [&](size_t i) {
            const char *record = reinterpret_cast<const char *>(ch[i].get());
            for (size_t offset = 0; offset < sizeof(ListModel); offset += 64)
                __builtin_prefetch(record + offset);
        };
        // The first 16 records are requested up front, then each copy requests the one 16 places
        // ahead. With 100 channels, copying number 0 requests number 16 and copying number 83
        // requests the last, number 99.
        for (size_t i = 0; i < std::min(kAhead, ch.size()); ++i)
            prefetch(i);
        for (size_t i = 0; i < ch.size(); ++i) {
            if (i + kAhead < ch.size())
                prefetch(i + kAhead);
            input.guides.push_back(ch[i]->epg());
        }
    }
    return input;
}

// Owns its input, so the guide lists stay alive throughout. The cache is moved to the result first
// and then filled there, leaving the caller's cache untouched until the result is installed.
Derivation derive(DeriveInput input)
{
    Derivation out;
    out.slotCache = std::move(input.slotCache);
    out.rails = deriveFrom(input.channels, input.films, input.history, &input.guides, out.slotCache, input.nowSec);
    return out;
}

ChannelPick mergeSpotlight(const ChannelPick &seeds, const ChannelList &popular)
{
    // Hands back the same seeds object rather than a copy, so a comparison by object sees no
    // change.
    if (!seeds || seeds->empty() || !popular || popular->empty())
        return seeds;
    ChannelVector out;
    QSet<QString> ids;
    for (const ChannelVector *part : {popular.get(), seeds.get()}) {
        for (const ListModelPtr &c : *part) {
            // The break leaves only the inner loop, but the size test stops the seeds pass at once
            // when popular channels have filled the list. Five popular channels and three seeds,
            // one of them a repeat, give the five plus the first new seed.
            if (int(out.size()) >= kSpotlightMax)
                break;
            if (ids.contains(c->id()))
                continue;
            ids.insert(c->id());
            out.push_back(c);
        }
    }
    return std::make_shared<const ChannelVector>(std::move(out));
}

} // namespace lunor::discover
