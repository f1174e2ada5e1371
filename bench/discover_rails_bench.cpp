// Deriving every Discover rail on the UI thread: the seeds (channels on air, shuffled),
// keep watching, the genre map, the fresh and cinema films, the spotlight, the tonight
// rail, the top channels and continue watching (these two read a seeded store), from
// 50,000 channels with a 7-day guide and 100,000 films.
//
//   build/bin/lunor_bench --benchmark_filter='DiscoverRails'
//
// The channels share one 7-day guide list (half-hour programmes, 336 entries, "now" in
// the middle), so every channel's guide is walked as far as a real one would be while
// the process stays small. The history holds the 20 entries the store keeps.
// BM_SmokeDiscoverRails is the tiny case the test suite runs.

#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"
#include "screens/discover/discover_rails.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "widgets/rails/continue_watching_rail_state.h"
#include "widgets/rails/top_channels_rail_state.h"
#include "widgets/rails/tonight_rail_state.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

namespace {

using namespace lunor;

constexpr qint64 kNow = 1'767'268'800; // 2026-01-01 12:00 UTC

struct Lists
{
    ChannelList channels;
    VodList films;
    QList<TextRecord> history;
};

Lists makeLists(int channelCount, int filmCount)
{
    std::vector<EPG> guide;
    const qint64 first = kNow - 3 * 86400;
    for (int slot = 0; slot < 7 * 48; ++slot) {
        const qint64 start = first + qint64(slot) * 1800;
        guide.emplace_back(QString::number(start), QString::number(start + 1800),
                           QStringLiteral("Programme %1").arg(slot));
    }
    const EpgList shared = std::make_shared<const std::vector<EPG>>(std::move(guide));
    static const char *names[] = {"Sports", "News", "Kids", "Music", "Movies", "Docs", "Plain"};
    ChannelVector channels;
    channels.reserve(size_t(channelCount));
    for (int i = 0; i < channelCount; ++i) {
        auto channel = std::make_shared<ListModel>(ListModel::fromJson(Json::object({
            {QStringLiteral("id"), Json(QString::number(i))},
            {QStringLiteral("channel_name"), Json(QStringLiteral("UK: %1 %2").arg(QString::fromLatin1(names[i % 7])).arg(i))},
            {QStringLiteral("channel_number"), Json(QString::number(i + 1))},
            {QStringLiteral("channel_url"), Json(QStringLiteral("https://p.tv/live/u/p/%1.ts").arg(i))},
        })));
        channel->setEpg(shared);
        channels.push_back(std::move(channel));
    }
    VodVector films;
    films.reserve(size_t(filmCount));
    for (int i = 0; i < filmCount; ++i)
        films.push_back(VodModel::fromJson(Json::object({
            {QStringLiteral("id"), Json(QString::number(i))},
            {QStringLiteral("name"), Json(QStringLiteral("Film %1").arg(i))},
            {QStringLiteral("number"), Json(QString::number((i * 7919) % filmCount))},
            {QStringLiteral("url"), Json(QStringLiteral("https://p.tv/movie/u/p/%1.mp4").arg(i))},
        })));
    Lists lists{makeChannelList(std::move(channels)), makeVodList(std::move(films)), {}};
    for (int i = 0; i < 20; ++i) {
        const bool live = i % 2 == 0;
        lists.history.append({{QStringLiteral("url"), live ? QStringLiteral("https://p.tv/live/u/p/%1.ts").arg(i * 13)
                                                           : QStringLiteral("https://p.tv/movie/u/p/%1.mp4").arg(i * 17)},
                              {QStringLiteral("isLive"), live ? QStringLiteral("true") : QStringLiteral("false")}});
    }
    return lists;
}

class NoKeyring final : public platform::SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString, QString) override { co_return; }
    QCoro::Task<> remove(QString, QString) override { co_return; }
};

// The store the top channels and continue watching read: five opened channels, and
// the history's films with resume points. Another benchmark's store is used when one
// is open already.
void seedStore(const Lists &lists)
{
    static QTemporaryDir dir;
    if (!LocalStorage::isReady()) {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "lunor_bench";
            static char *argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        auto &registry = platform::Registry::instance();
        registry.provide<platform::Preferences>(platform::createSqlitePreferences());
        registry.provide<platform::SecureStore>(std::make_shared<NoKeyring>());
        blockingWait(LocalStorage::init(dir.path()));
    }
    for (int i = 0; i < 5; ++i) {
        for (int n = 0; n <= i; ++n)
            blockingWait(LocalStorage::incrementChannelOpenCount(QString::number(i * 11)));
    }
    for (const TextRecord &entry : lists.history) {
        const QString url = entry.value(QStringLiteral("url"));
        const bool live = entry.value(QStringLiteral("isLive")) == QLatin1String("true");
        blockingWait(LocalStorage::addRecentlyWatched({QString(), QString(), url, QString(), live}));
        if (!live)
            blockingWait(LocalStorage::setVodPosition(url, 600, 5400, true));
    }
}

void runDerive(benchmark::State &state, int channels, int films)
{
    const Lists lists = makeLists(channels, films);
    seedStore(lists);
    const ChannelList popular = makeChannelList({lists.channels->at(5), lists.channels->at(9)});
    for (auto _ : state) {
        discover::SlotCache slotCache; // a fresh screen: every slot worked out
        const discover::DerivedRails rails = discover::deriveRails(lists.channels, lists.films, lists.history, slotCache, kNow);
        benchmark::DoNotOptimize(discover::mergeSpotlight(rails.seeds, popular));
        qint64 next = 0;
        benchmark::DoNotOptimize(TonightRailState::resolve(lists.channels, kNow * 1000, next));
        benchmark::DoNotOptimize(TopChannelsRailState::resolve(lists.channels));
        benchmark::DoNotOptimize(ContinueWatchingRailState::resolve(lists.films));
        benchmark::DoNotOptimize(rails.keepWatching.size());
    }
    state.counters["channels"] = channels;
    state.counters["films"] = films;
}

void BM_DiscoverRails(benchmark::State &state)
{
    runDerive(state, int(state.range(0)), int(state.range(1)));
}
BENCHMARK(BM_DiscoverRails)->Args({5000, 10000})->Args({50000, 100000})->Unit(benchmark::kMillisecond);

// One part at a time at full size: 0 the derived rails (seeds, keep watching, genre
// map, fresh and cinema), 1 tonight, 2 top channels, 3 continue watching.
void BM_DiscoverRailPart(benchmark::State &state)
{
    const Lists lists = makeLists(50000, 100000);
    seedStore(lists);
    const int part = int(state.range(0));
    for (auto _ : state) {
        qint64 next = 0;
        discover::SlotCache slotCache;
        switch (part) {
        case 0: benchmark::DoNotOptimize(discover::deriveRails(lists.channels, lists.films, lists.history, slotCache, kNow)); break;
        case 1: benchmark::DoNotOptimize(TonightRailState::resolve(lists.channels, kNow * 1000, next)); break;
        case 2: benchmark::DoNotOptimize(TopChannelsRailState::resolve(lists.channels)); break;
        default: benchmark::DoNotOptimize(ContinueWatchingRailState::resolve(lists.films)); break;
        }
    }
}
BENCHMARK(BM_DiscoverRailPart)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SmokeDiscoverRails(benchmark::State &state)
{
    runDerive(state, 50, 100);
}
BENCHMARK(BM_SmokeDiscoverRails)->Unit(benchmark::kMillisecond);

} // namespace
