#include "screens/discover/discover_rails.h"

#include "services/local_storage.h"

#include <QSet>

#include <algorithm>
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
    ProgramSlot slot;
    slot.epg = channel.epg();
    for (const EPG &entry : *slot.epg) {
        const std::optional<qint64> start = entry.startMs();
        const std::optional<qint64> stop = entry.stopMs();
        if (!start || !stop)
            continue;
        const qint64 startSec = *start / 1000;
        const qint64 stopSec = *stop / 1000;
        if (startSec > nowSec)
            continue;
        if (stopSec >= nowSec) {
            slot.current = entry;
            slot.start = QDateTime::fromSecsSinceEpoch(startSec).toLocalTime();
            slot.end = QDateTime::fromSecsSinceEpoch(stopSec).toLocalTime();
            slot.validUntil = stopSec;
            return slot;
        }
    }
    slot.validUntil = nowSec + kEmptySlotSeconds;
    return slot;
}

std::optional<double> slotProgress(const ProgramSlot &slot, qint64 nowSec)
{
    if (!slot.current || !slot.start.isValid() || !slot.end.isValid())
        return std::nullopt;
    const qint64 start = slot.start.toSecsSinceEpoch();
    const qint64 length = slot.end.toSecsSinceEpoch() - start;
    if (length <= 0)
        return std::nullopt;
    return std::clamp(double(nowSec - start) / double(length), 0.0, 1.0);
}

const ProgramSlot &SlotCache::resolve(const ListModel &channel, qint64 nowSec)
{
    auto it = m_slots.find(channel.id());
    if (it != m_slots.end() && it->epg == channel.epg() && nowSec < it->validUntil)
        return *it;
    it = m_slots.insert(channel.id(), computeSlot(channel, nowSec));
    return *it;
}

void seededShuffle(ChannelVector &channels)
{
    std::mt19937 random(kSeedShuffle);
    for (size_t i = channels.size(); i > 1; --i) {
        const size_t j = size_t(random() % i); // 0..i-1
        std::swap(channels[i - 1], channels[j]);
    }
}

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

DerivedRails deriveRails(const ChannelList &channels, const VodList &films, const QList<TextRecord> &history,
                         SlotCache &slotCache, qint64 nowSec)
{
    static const ChannelVector kNoChannels;
    static const VodVector kNoFilms;
    const ChannelVector &ch = channels ? *channels : kNoChannels;
    const VodVector &fl = films ? *films : kNoFilms;

    DerivedRails out;
    out.channels = channels;
    out.films = films;

    // Seeds: the channels on air, shuffled; the first channels when none is.
    ChannelVector liveNow;
    for (const ListModelPtr &c : ch) {
        if (slotCache.resolve(*c, nowSec).current)
            liveNow.push_back(c);
    }
    ChannelVector seeds;
    if (!liveNow.empty()) {
        seededShuffle(liveNow);
        seeds.assign(liveNow.begin(), liveNow.begin() + std::min<std::ptrdiff_t>(kSeedCount, std::ptrdiff_t(liveNow.size())));
    } else {
        seeds.assign(ch.begin(), ch.begin() + std::min<std::ptrdiff_t>(kSeedCount, std::ptrdiff_t(ch.size())));
    }
    out.seeds = std::make_shared<const ChannelVector>(std::move(seeds));

    // Keep watching: the history newest first, each address once.
    QHash<QString, int> channelByUrl;
    for (int i = int(ch.size()) - 1; i >= 0; --i)
        channelByUrl.insert(ch[size_t(i)]->url(), i); // walked backwards: the first wins
    QHash<QString, int> filmByUrl;
    for (int i = int(fl.size()) - 1; i >= 0; --i)
        filmByUrl.insert(fl[size_t(i)].url(), i);
    QSet<QString> met;
    for (const TextRecord &entry : history) {
        if (int(out.keepWatching.size()) >= kKeepWatchingMax)
            break;
        const QString url = entry.value(QStringLiteral("url"));
        if (url.isEmpty() || met.contains(url))
            continue;
        met.insert(url);
        if (entry.value(QStringLiteral("isLive")) == QLatin1String("true")) {
            const int i = channelByUrl.value(url, -1);
            if (i < 0)
                continue;
            ContinueItem item;
            item.channel = ch[size_t(i)];
            item.live = true;
            const ProgramSlot &slot = slotCache.resolve(*item.channel, nowSec);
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

    // Genres by the channel names' keywords.
    for (const ListModelPtr &c : ch)
        out.genres[LocalStorage::getChannelCategory(c->name())].push_back(c);

    out.fresh = freshFilms(fl);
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

ChannelPick mergeSpotlight(const ChannelPick &seeds, const ChannelList &popular)
{
    if (!seeds || seeds->empty() || !popular || popular->empty())
        return seeds;
    ChannelVector out;
    QSet<QString> ids;
    for (const ChannelVector *part : {popular.get(), seeds.get()}) {
        for (const ListModelPtr &c : *part) {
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
