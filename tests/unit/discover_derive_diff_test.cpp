// The Discover rails derived fast (and on a worker) against the straightforward
// derivation they replaced, kept here as the reference: the same rails, in the same
// order, on random seeded catalogues with duplicate ids and addresses, broken and
// overlapping guides, zero-length programmes, names in any case and script, and
// histories with repeated, live, gone and id-only entries. Then the worker roads of the
// screen and of the top channels and continue watching rails: the same rails from the
// store as it is, a result built from replaced lists is dropped, a screen left or a rail
// or screen destroyed mid-derivation publishes nothing.

#include "discover_test_support.h"

#include "screens/discover/discover_rails.h"
#include "screens/discover/discover_state.h"
#include "services/sablewave_logic.h"
#include "widgets/rails/continue_watching_rail_state.h"
#include "widgets/rails/top_channels_rail_state.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <random>

using namespace lunor;
using namespace lunor::discover;
using namespace lunor::test;

namespace {

// --- The reference: the derivation as first written -------------------------------------------

QString referenceCategory(const QString &channelName)
{
    // One category and the words that lead to it, each looked for anywhere in the lower-cased
    // name.
    struct Genre
    {
        std::vector<QStringView> words;
        const char *category;
    };
    // The order decides, because the first genre with a matching word wins. "Fox Sport" holds
    // words of both sports and movies and becomes sports.
    static const Genre genres[] = {
        {{u"sport", u"arena"}, "sports"},
        {{u"news", u"lajm", u"rtk", u"rtv", u"alsat"}, "news"},
        {{u"kids", u"baby", u"cartoon", u"nick", u"disney"}, "kids"},
        {{u"music", u"muzik", u"mtv"}, "music"},
        {{u"film", u"movie", u"cinema", u"kino", u"hbo", u"fox"}, "movies"},
        {{u"doc", u"nat geo", u"discovery", u"history"}, "documentary"},
    };
    const QString name = channelName.toLower();
    for (const Genre &genre : genres) {
        for (const QStringView word : genre.words) {
            if (name.contains(word))
                return QString::fromLatin1(genre.category);
        }
    }
    return QStringLiteral("entertainment");
}

// The programme on air with its times in whole seconds. Without one, current is empty and both
// times stay invalid.
struct ReferenceSlot
{
    std::optional<EPG> current;
    QDateTime start;
    QDateTime end;
};

// Walks the guide in its stored order and returns the first programme whose span holds now, both
// ends included. When programmes overlap, the earlier entry in the list wins, not the one that
// began last.
ReferenceSlot referenceSlot(const ListModel &channel, qint64 nowSec)
{
    ReferenceSlot slot;
    for (const EPG &entry : *channel.epg()) {
        const std::optional<qint64> start = entry.startMs();
        const std::optional<qint64> stop = entry.stopMs();
        // A time that could not be read rules out only this entry; a later one may still be on
        // air.
        if (!start || !stop)
            continue;
        // Both times are cut to whole seconds before comparing. A stop at 100999 ms counts as
        // second 100 and is still on air when now is 100.
        const qint64 startSec = *start / 1000;
        const qint64 stopSec = *stop / 1000;
        // Goes on instead of stopping, since the guide need not be sorted and a later entry may
        // have begun already.
        if (startSec > nowSec)
            continue;
        // The end is included, so a programme that starts and stops exactly at now is current as
        // well.
        if (stopSec >= nowSec) {
            slot.current = entry;
            slot.start = QDateTime::fromSecsSinceEpoch(startSec).toLocalTime();
            slot.end = QDateTime::fromSecsSinceEpoch(stopSec).toLocalTime();
            return slot;
        }
    }
    return slot;
}

// The share of the programme that has passed. With a start of 1000, an end of 1600 and now at
// 1150, it is 150 / 600 = 0.25.
std::optional<double> referenceProgress(const ReferenceSlot &slot, qint64 nowSec)
{
    if (!slot.current || !slot.start.isValid() || !slot.end.isValid())
        return std::nullopt;
    const qint64 start = slot.start.toSecsSinceEpoch();
    const qint64 length = slot.end.toSecsSinceEpoch() - start;
    // A zero-length programme can be current, but it has no share to show, and the division below
    // needs a length above zero.
    if (length <= 0)
        return std::nullopt;
    return std::clamp(double(nowSec - start) / double(length), 0.0, 1.0);
}

// Builds the whole set of rails in plain steps for one moment, nowSec. Null lists are read as
// empty ones, while the result keeps the pointers it was given, so the source lists can be
// compared too.
DerivedRails referenceRails(const ChannelList &channels, const VodList &films, const QList<TextRecord> &history,
                            qint64 nowSec)
{
    static const ChannelVector kNoChannels;
    static const VodVector kNoFilms;
    const ChannelVector &ch = channels ? *channels : kNoChannels;
    const VodVector &fl = films ? *films : kNoFilms;
    DerivedRails out;
    out.channels = channels;
    out.films = films;

    // Channels with a programme on air, in playlist order. The order matters because it is what
    // the shuffle starts from.
    ChannelVector liveNow;
    for (const ListModelPtr &c : ch) {
        if (referenceSlot(*c, nowSec).current)
            liveNow.push_back(c);
    }
    ChannelVector seeds;
    if (!liveNow.empty()) {
        // The seeds are later compared element by element, so the shuffle has to give the same
        // order for the same channels on both sides.
        seededShuffle(liveNow);
        // The smaller of the two counts keeps the end of the range inside a list shorter than
        // kSeedCount.
        seeds.assign(liveNow.begin(), liveNow.begin() + std::min<std::ptrdiff_t>(kSeedCount, std::ptrdiff_t(liveNow.size())));
    } else {
        // With nothing on air, the first channels of the playlist serve as seeds, unshuffled.
        seeds.assign(ch.begin(), ch.begin() + std::min<std::ptrdiff_t>(kSeedCount, std::ptrdiff_t(ch.size())));
    }
    out.seeds = std::make_shared<const ChannelVector>(std::move(seeds));

    QHash<QString, int> channelByUrl;
    // Runs backwards because insert() overwrites. If channels 2 and 5 share an address, 5 goes in
    // first and 2 replaces it, so the first channel in the playlist wins.
    for (int i = int(ch.size()) - 1; i >= 0; --i)
        channelByUrl.insert(ch[size_t(i)]->url(), i);
    QHash<QString, int> filmByUrl;
    // Backwards for the same reason: the first film with an address is the one found.
    for (int i = int(fl.size()) - 1; i >= 0; --i)
        filmByUrl.insert(fl[size_t(i)].url(), i);
    QSet<QString> met;
    for (const TextRecord &entry : history) {
        // Only items that were kept count towards the limit; skipped history entries do not.
        if (int(out.keepWatching.size()) >= kKeepWatchingMax)
            break;
        const QString url = entry.value(QStringLiteral("url"));
        if (url.isEmpty() || met.contains(url))
            continue;
        // Marked before the lookup. If a live entry's address belongs to no channel, a later film
        // entry with that address is passed over too.
        met.insert(url);
        // Only the exact text "true" means live; any other value or a missing key sends the entry
        // to the films.
        if (entry.value(QStringLiteral("isLive")) == QLatin1String("true")) {
            const int i = channelByUrl.value(url, -1);
            if (i < 0)
                continue;
            ContinueItem item;
            item.channel = ch[size_t(i)];
            item.live = true;
            const ReferenceSlot slot = referenceSlot(*item.channel, nowSec);
            // A channel with nothing on air is still listed, only without programme and progress.
            if (slot.current) {
                item.programme = slot.current;
                item.progress = referenceProgress(slot, nowSec);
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
    // Each channel lands in exactly one genre, in playlist order. A genre gets its entry with its
    // first channel, so one without channels is absent from the map rather than empty.
    for (const ListModelPtr &c : ch)
        out.genres[referenceCategory(c->name())].push_back(c);
    // Taken from the program's own freshFilms(), not from a second version written here.
    out.fresh = freshFilms(fl);
    QSet<QString> freshIds;
    for (const VodModel &f : out.fresh)
        freshIds.insert(f.id());
    for (const VodModel &f : fl) {
        if (int(out.cinema.size()) >= kCinemaMax)
            break;
        // Left out by id, so another film that repeats a fresh film's id stays out of this rail as
        // well.
        if (!freshIds.contains(f.id()))
            out.cinema.push_back(f);
    }
    return out;
}

// Turns the ranked ids into tiles in ranking order, each with its position in the playlist. An id
// that is not in the playlist is left out, and a repeated id gives a repeated tile.
std::vector<TopChannelsRailState::Item> referenceTop(const ChannelList &playlist, const QStringList &ids)
{
    std::vector<TopChannelsRailState::Item> out;
    // The minimum applies to the ids given, not to those found, so enough ids with one match still
    // give a rail of one tile.
    if (!playlist || playlist->empty() || ids.size() < TopChannelsRailState::kMinIds)
        return out;
    // Filled forwards, so the last channel with an id wins. That is the opposite of the address
    // maps in referenceRails, and a faster version must keep both rules.
    QHash<QString, int> byId;
    for (int i = 0; i < int(playlist->size()); ++i)
        byId.insert(playlist->at(size_t(i))->id(), i);
    for (const QString &id : ids) {
        const auto it = byId.constFind(id);
        if (it != byId.constEnd())
            out.push_back({*it, playlist->at(size_t(*it))});
    }
    return out;
}

// Joins history and resume points, in history order. An entry needs a resume point under its
// address and a film found by address or id.
std::vector<ContinueWatchingRailState::Item> referenceContinue(const VodList &films, const QList<TextRecord> &history,
                                                               const QList<VodPosition> &points)
{
    std::vector<ContinueWatchingRailState::Item> out;
    if (!films || films->empty() || points.isEmpty())
        return out;
    // The id of a VodPosition holds the film's address, which is why the history entry's url is
    // the key. Of two points for one address, the later one in the list stays.
    QHash<QString, VodPosition> pointByUrl;
    for (const VodPosition &p : points)
        pointByUrl.insert(p.id, p);
    QHash<QString, int> byId;
    QHash<QString, int> byUrl;
    for (int i = 0; i < int(films->size()); ++i) {
        byId.insert(films->at(size_t(i)).id(), i);
        byUrl.insert(films->at(size_t(i)).url(), i);
    }
    for (const TextRecord &entry : history) {
        // Live entries have no place to resume from, even where a point exists for the same
        // address.
        if (entry.value(QStringLiteral("isLive")) == QLatin1String("true"))
            continue;
        const QString url = entry.value(QStringLiteral("url"));
        const auto point = pointByUrl.constFind(url);
        if (point == pointByUrl.constEnd())
            continue;
        // The address is tried first and the id is only the fallback, for a film whose address has
        // changed. If neither is known the result is -1 and the entry is skipped.
        const int film = byUrl.value(url, byId.value(entry.value(QStringLiteral("id")), -1));
        if (film < 0)
            continue;
        out.push_back({films->at(size_t(film)), point->pos, point->dur});
        // Checked after adding, so the loop ends as soon as the rail is full.
        if (int(out.size()) >= ContinueWatchingRailState::kMaxItems)
            break;
    }
    return out;
}

QList<SwSeries> referenceNewest(const QList<SwSeries> &series)
{
    QList<SwSeries> sorted = series;
    // The sort must be stable: series with equal times keep the order they came in, which also
    // decides which of them fall inside the ten.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SwSeries &a, const SwSeries &b) { return a.modifiedAt > b.modifiedAt; });
    if (sorted.size() > 10)
        sorted.resize(10);
    return sorted;
}

// --- Comparing --------------------------------------------------------------------------------------

QString filmKey(const VodModel &f)
{
    // The id alone would not do, because the catalogues repeat ids on purpose. The name tells
    // apart two films that share id and address.
    return f.id() + QLatin1Char('|') + f.url() + QLatin1Char('|') + f.number() + QLatin1Char('|') + f.name();
}

QStringList filmKeys(const VodVector &films)
{
    QStringList out;
    for (const VodModel &f : films)
        out.append(filmKey(f));
    return out;
}

// Where the two differ, named; empty when they are the same.
std::string differenceOf(const DerivedRails &got, const DerivedRails &want)
{
    // Compares the list pointers, so an equal copy is not enough: the rails must carry the very
    // lists they were derived from.
    if (got.channels != want.channels || got.films != want.films)
        return "source lists";
    // Compares channel pointers in order, so the same channels in another order count as a
    // difference.
    if (!got.seeds || !want.seeds || *got.seeds != *want.seeds)
        return "seeds";
    if (got.keepWatching.size() != want.keepWatching.size())
        return "keep watching size";
    for (size_t i = 0; i < got.keepWatching.size(); ++i) {
        const ContinueItem &a = got.keepWatching[i];
        const ContinueItem &b = want.keepWatching[i];
        // The progress values are compared exactly, without a tolerance, so the fast derivation
        // must come to the very same double.
        if (a.live != b.live || a.channel != b.channel || a.progress != b.progress
            || a.programme.has_value() != b.programme.has_value() || a.film.has_value() != b.film.has_value())
            return "keep watching item " + std::to_string(i);
        // Programmes are compared by title and times, as each side holds its own copy.
        if (a.programme
            && (a.programme->title() != b.programme->title() || a.programme->startMs() != b.programme->startMs()
                || a.programme->stopMs() != b.programme->stopMs()))
            return "keep watching programme " + std::to_string(i);
        if (a.film && filmKey(*a.film) != filmKey(*b.film))
            return "keep watching film " + std::to_string(i);
    }
    if (got.genres != want.genres)
        return "genres";
    if (filmKeys(got.fresh) != filmKeys(want.fresh))
        return "fresh";
    if (filmKeys(got.cinema) != filmKeys(want.cinema))
        return "cinema";
    return {};
}

// --- Random catalogues --------------------------------------------------------------------------------

struct Catalogue
{
    // This and the film list may be null, which stands for a list that was never loaded.
    ChannelList channels;
    VodList films;
    QList<TextRecord> history;
    QStringList rankedIds;
    // Resume points keyed by address, made only for some of the film entries in the history.
    QList<VodPosition> points;
    QList<SwSeries> series;
};

// A repeatable source of choices. pick() needs a filled vector, since below(0) gives 0 and there
// would be no element to return.
class Random
{
public:
    explicit Random(unsigned seed) : m_engine(seed) {}
    // Uses the remainder of the raw engine value. The standard fixes the output of mt19937 but not
    // that of its distributions, so a seed gives the same numbers with each standard library. For
    // n of 0 or less, no number is drawn.
    int below(int n) { return n <= 0 ? 0 : int(m_engine() % unsigned(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template<class T>
    const T &pick(const std::vector<T> &from) { return from[size_t(below(int(from.size())))]; }

private:
    std::mt19937 m_engine;
};

Catalogue randomCatalogue(Random &r, qint64 now)
{
    // Pieces that match a genre, look like one or match none. "Ne" and "ws" form "news" only when
    // they meet without a space, and the accented and special letters test the lowering of case.
    static const std::vector<QString> namePieces{
        "SPORT", "Arena", "bbc news", "Lajm", "RTK 1", "kids", "Baby TV", "Cartoon", "NICK", "Disney", "Music",
        "muzik", "MTV", "Film", "MOVIES", "Cinema", "Kino", "HBO", "Fox", "Doc", "Nat Geo", "Discovery", "History",
        "Plain", "UK:", "HD", "\u0130stanbul", "\u00C7ocuk", "Nat\u00A0Geo", "\u212Aids", "SP\u00D6RT", "Rtv", "nat geo",
        "Alsat", "Ne", "ws", ""};
    Catalogue c;
    const int channelCount = r.below(70);
    // Fewer ids than channels, so repeats are certain in longer lists: 50 channels share 40 ids.
    // At least 1 keeps the pool usable when there are no channels.
    const int idPool = std::max(1, channelCount * 4 / 5);
    std::vector<EpgList> shared;
    ChannelVector channels;
    for (int i = 0; i < channelCount; ++i) {
        // The count starts at 0 to 3 and runs down through 0, which joins one to four pieces.
        QString name;
        for (int p = r.below(4); p >= 0; --p)
            name += r.pick(namePieces) + (r.chance(50) ? QStringLiteral(" ") : QString());
        std::vector<EPG> guide;
        for (int e = r.below(7); e > 0; --e) {
            // Starts lie within two hours on either side of now, so past, current and coming
            // programmes are mixed, in no order.
            const qint64 start = now + r.below(4 * 3600) - 2 * 3600;
            // The length runs from -100 to 3599 seconds, so a few programmes stop before they
            // start.
            const qint64 stop = start + r.below(3700) - 100;
            if (r.chance(8))
                guide.emplace_back(QStringLiteral("soon"), QString::number(stop), QStringLiteral("Broken"));
            else if (r.chance(5))
                guide.emplace_back(QString::number(start), QString(), QStringLiteral("No stop"));
            else if (r.chance(10))
                guide.emplace_back(QString::number(now), QString::number(now), QStringLiteral("Zero"));
            else
                guide.emplace_back(QString::number(start * (r.chance(10) ? 1000 : 1)),
                                   QString::number(stop), QStringLiteral("P%1").arg(r.below(50)));
        }
        auto ch = std::make_shared<ListModel>(ListModel::fromJson(Json::object({
            {QStringLiteral("id"), Json(QString::number(r.below(idPool)))},
            {QStringLiteral("channel_name"), Json(name)},
            {QStringLiteral("channel_number"), Json(QString::number(i))},
            {QStringLiteral("channel_url"), Json(channelUrl(QString::number(r.below(idPool))))},
        })));
        // Some channels point at the very same guide object as an earlier one, so whatever is kept
        // per guide is met again under another channel.
        if (!shared.empty() && r.chance(15))
            ch->setEpg(r.pick(shared));
        else
            ch->setEpg(std::move(guide));
        shared.push_back(ch->epg());
        channels.push_back(std::move(ch));
    }
    // A few rounds go without any list, which must be handled like an empty one.
    c.channels = r.chance(3) ? nullptr : makeChannelList(std::move(channels));

    // Same scheme as for the channels: ids and addresses come from a smaller pool and repeat.
    const int filmCount = r.below(70);
    const int filmPool = std::max(1, filmCount * 4 / 5);
    VodVector films;
    for (int i = 0; i < filmCount; ++i)
        films.push_back(film(QString::number(r.below(filmPool)), QStringLiteral("F%1").arg(i),
                             r.chance(10) ? QString() : QString::number(r.below(300))));
    // An address shared by two films with different ids.
    if (filmCount > 2 && r.chance(50))
        films.push_back(VodModel::fromJson(Json::object({{QStringLiteral("id"), Json(QStringLiteral("twin"))},
                                                         {QStringLiteral("name"), Json(QStringLiteral("Twin"))},
                                                         {QStringLiteral("url"), Json(films[0].url())}})));
    c.films = r.chance(3) ? nullptr : makeVodList(std::move(films));

    for (int h = r.below(22); h > 0; --h) {
        const bool live = r.chance(40);
        // Reaches up to three past the larger pool, so some entries point at a channel or film
        // that is gone.
        const QString key = QString::number(r.below(std::max(idPool, filmPool) + 3));
        QString url = live ? channelUrl(key) : filmUrl(key);
        if (r.chance(5))
            url.clear();
        if (r.chance(10))
            url = live ? filmUrl(key) : channelUrl(key); // the other kind's address
        // In some entries the id is drawn apart from the address, so the two may name different
        // films. That tests that the address goes before the id.
        c.history.append({{QStringLiteral("id"), r.chance(70) ? key : QString::number(r.below(filmPool))},
                          {QStringLiteral("url"), url},
                          {QStringLiteral("isLive"), live ? QStringLiteral("true") : QStringLiteral("false")}});
        // The point uses the address as it stands after the changes above, empty or swapped ones
        // included. The duration is 5000 and the position lies below it.
        if (!live && r.chance(70))
            c.points.append({qint64(5000), url, qint64(r.below(5000))});
    }
    // Up to five ids, possibly repeated, with two values beyond the pool that match no channel.
    for (int i = r.below(6); i > 0; --i)
        c.rankedIds.append(QString::number(r.below(idPool + 2)));
    // Only eight different times for up to 29 series, so ties are common and the order among
    // equals is really tested.
    for (int i = r.below(30); i > 0; --i)
        c.series.append({QString::number(i), QStringLiteral("S%1").arg(i), {}, {}, {}, qint64(r.below(8))});
    return c;
}

class DeriveDiff : public DiscoverStoreTest
{
};

TEST_F(DeriveDiff, FastDerivationEqualsTheReferenceOnRandomCatalogues)
{
    // Taken once, so both derivations judge what is on air at the same second in each round.
    const qint64 now = nowSec();
    // With a fixed seed, the round number in a failure message is enough to meet the same
    // catalogue again.
    Random r(20261218);
    for (int round = 0; round < 600; ++round) {
        const Catalogue c = randomCatalogue(r, now);
        const DerivedRails want = referenceRails(c.channels, c.films, c.history, now);
        // A new cache for each round. The direct derivation uses it first, and the worker's input
        // is then taken with the same cache, so stale or wrongly shared entries would show as a
        // difference.
        SlotCache cache;
        EXPECT_EQ(differenceOf(deriveRails(c.channels, c.films, c.history, cache, now), want), "") << "round " << round;
        // The worker's road, from what the UI thread takes, with a cache held before.
        const Derivation away = derive(takeInput(c.channels, c.films, c.history, cache, now));
        EXPECT_EQ(differenceOf(away.rails, want), "") << "worker, round " << round;

        const auto top = TopChannelsRailState::resolve(c.channels, c.rankedIds);
        const auto topWant = referenceTop(c.channels, c.rankedIds);
        // The sizes must agree before the loop, which indexes both vectors with one counter.
        ASSERT_EQ(top.size(), topWant.size()) << "top, round " << round;
        for (size_t i = 0; i < top.size(); ++i) {
            EXPECT_EQ(top[i].index, topWant[i].index) << "top, round " << round;
            EXPECT_EQ(top[i].channel, topWant[i].channel) << "top, round " << round;
        }
        const auto cont = ContinueWatchingRailState::resolve(c.films, c.history, c.points);
        const auto contWant = referenceContinue(c.films, c.history, c.points);
        ASSERT_EQ(cont.size(), contWant.size()) << "continue, round " << round;
        for (size_t i = 0; i < cont.size(); ++i) {
            EXPECT_EQ(filmKey(cont[i].film), filmKey(contWant[i].film)) << "continue, round " << round;
            EXPECT_EQ(cont[i].position, contWant[i].position);
            EXPECT_EQ(cont[i].duration, contWant[i].duration);
        }
        EXPECT_EQ(sablewave_logic::newestSeries(c.series), referenceNewest(c.series)) << "series, round " << round;
        if (c.channels) {
            // Compares the category name by name, so a failure shows the channel name at fault and
            // not just that the genres differ.
            for (const ListModelPtr &ch : *c.channels)
                ASSERT_EQ(LocalStorage::getChannelCategory(ch->name()), referenceCategory(ch->name())) << ch->name().toStdString();
        }
    }
}

// --- The worker road of the screen ----------------------------------------------------------------

class WorkerDerive : public DiscoverStoreTest
{
protected:
    // The derivation a read asked for starts (at the end of the turn) and nothing else
    // runs: the worker's answer goes to the application object, not to the screen.
    static void startQueuedDerivation(DiscoverScreenState &state)
    {
        QCoreApplication::sendPostedEvents(&state, QEvent::MetaCall);
    }
    void publish(const Catalogue &c)
    {
        // A null list is published as an empty one, so the providers hold a real list afterwards.
        ListProvider::instance().updateListModel(c.channels ? c.channels : makeChannelList({}));
        VodProvider::instance().updateListModel(c.films ? c.films : makeVodList({}));
    }
};

TEST_F(WorkerDerive, InstallsTheSameRailsOnlyForTheListsShown)
{
    Random r(7);
    for (int round = 0; round < 20; ++round) {
        Catalogue c = randomCatalogue(r, nowSec());
        publish(c);
        auto state = std::make_unique<DiscoverScreenState>();
        // With this limit even an empty catalogue is derived on the worker, as the check of
        // deriving() below demands for each round.
        state->setInPlaceDeriveLimit(-1);
        // Watches from before the first read, so the single signal counted below is that of the
        // worker's result.
        QSignalSpy changed(state.get(), &DiscoverScreenState::derivedChanged);
        // The first read answers no rails and starts the derivation.
        const auto before = state->derivedRails();
        EXPECT_TRUE(before->seeds->empty());
        EXPECT_TRUE(before->keepWatching.empty());
        ASSERT_TRUE(state->deriving());
        // Runs the event loop while it waits, which both starts the queued derivation and takes in
        // the answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state->deriving(); }));
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(state->derivations(), 1);
        const auto rails = state->derivedRails();
        // Reading again must use the installed rails; a second derivation for unchanged lists
        // would raise the count.
        EXPECT_EQ(state->derivations(), 1) << "installed for these lists";
        EXPECT_FALSE(state->deriving());
        // The reference reads the providers and the store, not the catalogue: publish() turns null
        // lists into empty ones and does not store the catalogue's history.
        EXPECT_EQ(differenceOf(*rails, referenceRails(ListProvider::instance().list(), VodProvider::instance().list(),
                                                      LocalStorage::getRecentlyWatched(), nowSec())),
                  "")
            << "round " << round;
    }
}

TEST_F(WorkerDerive, AResultFromReplacedListsIsDroppedAndALeftScreenPublishesNothing)
{
    Random r(11);
    Catalogue first = randomCatalogue(r, nowSec());
    // Replaces the random channels with two known ones, so the second list below is sure to
    // differ.
    first.channels = makeChannelList({channel("1", "One"), channel("2", "Two")});
    publish(first);
    {
        DiscoverScreenState state;
        state.setInPlaceDeriveLimit(-1);
        // The returned rails are not needed; reading is what asks for a derivation.
        state.derivedRails();
        ASSERT_TRUE(state.deriving());
        // The derivation has to take its input before the lists change. If it started only
        // afterwards, it would read the new list and there would be no outdated result to drop.
        startQueuedDerivation(state);
        // The lists are replaced while the worker derives (no view here to read again).
        const ChannelList second = makeChannelList({channel("3", "Three"), channel("4", "Four")});
        ListProvider::instance().updateListModel(second);
        QSignalSpy changed(&state, &DiscoverScreenState::derivedChanged);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state.deriving(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(state.derivations(), 0) << "the result for the replaced lists was dropped";
        // The next read derives from the lists shown.
        state.derivedRails();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.derivations() == 1; }));
        // Compares list pointers: the rails come from the second list itself.
        EXPECT_EQ(state.derivedRails()->channels, second);
    }
    {
        // Left while deriving: nothing is installed or told.
        DiscoverScreenState state;
        state.setInPlaceDeriveLimit(-1);
        ListProvider::instance().updateListModel(makeChannelList({channel("5", "Five")}));
        state.derivedRails();
        ASSERT_TRUE(state.deriving());
        startQueuedDerivation(state);
        QSignalSpy changed(&state, &DiscoverScreenState::derivedChanged);
        // Ends the derivation for the screen at once, although the worker may still be busy.
        state.dispose();
        EXPECT_FALSE(state.deriving());
        // Keeps the event loop running so that a late answer has time to arrive; without the wait,
        // the checks below would pass too early.
        QTest::qWait(50);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(state.derivations(), 0);
        // And a left screen starts no derivation.
        ListProvider::instance().updateListModel(makeChannelList({channel("6", "Six")}));
        state.derivedRails();
        EXPECT_FALSE(state.deriving());
    }
    {
        // Destroyed while deriving: the result comes back to nobody (the sanitizers
        // would catch a touch of the freed state).
        auto state = std::make_unique<DiscoverScreenState>();
        state->setInPlaceDeriveLimit(-1);
        ListProvider::instance().updateListModel(makeChannelList({channel("7", "Seven")}));
        state->derivedRails();
        ASSERT_TRUE(state->deriving());
        startQueuedDerivation(*state);
        // Destroys the state after the worker has been started, so the answer arrives when its
        // receiver no longer exists.
        state.reset();
        QTest::qWait(50);
    }
}

// --- The worker road of the top channels and continue watching rails -------------------------------

class WorkerRails : public WorkerDerive
{
protected:
    // Writes the catalogue's history, resume points and ranking into the store (which
    // applies its own rules: twenty entries, each address once, 5 %..90 %).
    static void store(const Catalogue &c)
    {
        // The store is changed through its normal functions, so what the rails read back may be
        // shorter than the catalogue's lists.
        for (const TextRecord &entry : c.history) {
            const QString id = entry.value(QStringLiteral("id"));
            blockingWait(LocalStorage::addRecentlyWatched({id, id, entry.value(QStringLiteral("url")), {},
                                                           entry.value(QStringLiteral("isLive")) == QLatin1String("true")}));
        }
        for (const VodPosition &p : c.points)
            blockingWait(LocalStorage::setVodPosition(p.id, p.pos, p.dur, true));
        // Each call counts one opening, so an id that occurs twice among the ranked ones is
        // counted twice.
        for (const QString &id : c.rankedIds)
            blockingWait(LocalStorage::incrementChannelOpenCount(id));
    }
    // The rails resolve on a worker from the next list on.
    template<class Rail>
    static std::unique_ptr<Rail> onWorker()
    {
        auto rail = std::make_unique<Rail>();
        // Set after construction, so the resolve done while constructing is not forced onto the
        // worker. The tests therefore call republish() to start one that is.
        rail->setInPlaceResolveLimit(-1);
        return rail;
    }
    static void republish()
    {
        // Copies the vectors into new list objects with the same content. The providers see a
        // replaced list, while the expected tiles stay the same. Both providers must hold a list
        // here, as the pointers are followed unchecked.
        ListProvider::instance().updateListModel(makeChannelList(ChannelVector(*ListProvider::instance().list())));
        VodProvider::instance().updateListModel(makeVodList(VodVector(*VodProvider::instance().list())));
    }
    template<class Rail>
    static bool settled(Rail &rail)
    {
        return QTest::qWaitFor([&] { return !rail.resolving(); });
    }
};

TEST_F(WorkerRails, TopChannelsAndContinueWatchingOnAWorkerEqualTheReference)
{
    Random r(31);
    for (int round = 0; round < 25; ++round) {
        const Catalogue c = randomCatalogue(r, nowSec());
        store(c);
        publish(c);
        auto top = onWorker<TopChannelsRailState>();
        auto keep = onWorker<ContinueWatchingRailState>();
        // Connected after construction and before republish(), so only the result of the worker's
        // resolve is counted.
        QSignalSpy topChanged(top.get(), &TopChannelsRailState::itemsChanged);
        QSignalSpy keepChanged(keep.get(), &ContinueWatchingRailState::itemsChanged);
        republish();
        ASSERT_TRUE(top->resolving() && keep->resolving()) << "round " << round;
        ASSERT_TRUE(settled(*top) && settled(*keep));
        // Lets any event still queued run, so that a second signal would be seen by the counts
        // below.
        QCoreApplication::processEvents();
        EXPECT_EQ(topChanged.count(), 1);
        EXPECT_EQ(keepChanged.count(), 1);

        // The expected tiles are worked out from the store and the providers, because the store's
        // own rules may have dropped or merged entries of the catalogue.
        const auto topWant = referenceTop(ListProvider::instance().list(), LocalStorage::getTopChannelIds());
        const auto &topGot = top->items();
        ASSERT_EQ(topGot.size(), topWant.size()) << "top, round " << round;
        for (size_t i = 0; i < topGot.size(); ++i) {
            EXPECT_EQ(topGot[i].index, topWant[i].index) << "top, round " << round;
            EXPECT_EQ(topGot[i].channel, topWant[i].channel) << "top, round " << round;
        }
        const auto keepWant = referenceContinue(VodProvider::instance().list(), LocalStorage::getRecentlyWatched(),
                                                LocalStorage::getAllVodPositions());
        const auto &keepGot = keep->items();
        ASSERT_EQ(keepGot.size(), keepWant.size()) << "continue, round " << round;
        for (size_t i = 0; i < keepGot.size(); ++i) {
            EXPECT_EQ(filmKey(keepGot[i].film), filmKey(keepWant[i].film)) << "continue, round " << round;
            EXPECT_EQ(keepGot[i].position, keepWant[i].position);
            EXPECT_EQ(keepGot[i].duration, keepWant[i].duration);
        }
    }
}

TEST_F(WorkerRails, AResolveOfAReplacedListOrOfAGoneRailInstallsNothing)
{
    // Opens each of the three channels twice, which ranks them and gives the three tiles expected
    // before each case.
    for (const char *id : {"1", "2", "3"})
        for (int n = 0; n < 2; ++n)
            blockingWait(LocalStorage::incrementChannelOpenCount(QString::fromLatin1(id)));
    blockingWait(LocalStorage::addRecentlyWatched({"f1", "F1", filmUrl("f1"), {}, false}));
    // Position 500 of 1000 is 50 %, well inside the part of a film for which a resume point is
    // kept.
    blockingWait(LocalStorage::setVodPosition(filmUrl("f1"), 500, 1000, true));
    const auto publishFirst = [] {
        ListProvider::instance().updateListModel(makeChannelList({channel("1", "One"), channel("2", "Two"), channel("3", "Three")}));
        VodProvider::instance().updateListModel(makeVodList({film("f1", "F1")}));
    };

    struct Case
    {
        const char *name;
        std::function<void()> meanwhile; // none: the rails are destroyed
        // Expected number of top channel tiles at the end. The continue watching rail is expected
        // to be empty in both cases that get that far.
        int topTiles;                    // once every resolve is over
    };
    const Case cases[] = {
        // Lists without two ranked channels and without the film: resolved again, so
        // the late result for the lists before must not bring the tiles back.
        {"replaced",
         [] {
             // Of the ranked channels 1, 2 and 3 only 1 is left, and channel 9 was never opened,
             // so one tile remains. The film f1 is gone, which empties the other rail.
             ListProvider::instance().updateListModel(makeChannelList({channel("1", "One"), channel("9", "Nine")}));
             VodProvider::instance().updateListModel(makeVodList({film("f9", "F9")}));
         },
         1},
        {"signed out",
         [] {
             ListProvider::instance().reset();
             VodProvider::instance().reset();
         },
         0},
        // The results come back to nobody (the sanitizers would catch a touch).
        {"rails gone", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the first lists back, since the case before may have replaced or cleared them.
        publishFirst();
        auto top = onWorker<TopChannelsRailState>();
        auto keep = onWorker<ContinueWatchingRailState>();
        // The starting tiles are there at once from the resolve in the constructor, before any
        // worker takes part.
        ASSERT_EQ(top->count(), 3);
        ASSERT_EQ(keep->count(), 1);
        republish();
        ASSERT_TRUE(top->resolving() && keep->resolving());
        // The tiles shown stay while the worker resolves.
        EXPECT_EQ(top->count(), 3);
        EXPECT_EQ(keep->count(), 1);
        if (!c.meanwhile) {
            // Both rails go while their resolves are still open; the wait then gives the late
            // results time to come in.
            top.reset();
            keep.reset();
            QTest::qWait(50);
            continue;
        }
        c.meanwhile();
        ASSERT_TRUE(settled(*top) && settled(*keep));
        // resolving() may already be false while an outdated result is still on its way, so the
        // loop runs a little longer before counting.
        QTest::qWait(20);
        // Had the late result for the first lists been installed, this would be 3 again.
        EXPECT_EQ(top->count(), c.topTiles);
        EXPECT_EQ(keep->count(), 0);
    }
}

} // namespace
