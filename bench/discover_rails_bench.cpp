// Deriving every Discover rail from 50,000 channels with a 7-day guide, 100,000 films
// and 20,000 series: the seeds (channels on air, shuffled), keep watching, the genre
// map, the fresh and cinema films, the spotlight, the tonight rail, the top channels and
// continue watching (these two read a seeded store) and the series rows.
//
//   build-bench/bin/lunor_bench --benchmark_filter='Discover'
//
// BM_DiscoverRails: every rail once on the calling thread, as a fresh screen does (an
// empty slot cache): the derivation the screen runs on a worker plus what the rails
// resolve on the UI thread.
// BM_DiscoverRailPart: one part at a time at full size.
// BM_DiscoverPublish: the screen's own road with the rails alive: new lists published
// (the rails read the store and hand their walks over the lists to a worker, the
// screen takes the guide lists and hands the derivation to a worker) until every
// worker's result is installed. Reports the UI thread's time in the publish
// (ui_publish_ms, and its CPU time ui_publish_cpu_ms: the lists' listeners, the rails
// reading the store), the UI thread's CPU time from the publish to the last install
// (ui_cpu_ms: with the guide lists taken for the worker at the end of the turn and
// every install), and the longest stall of the event loop to the install (stall_ms,
// the lateness of a 16 ms timer, wall time; stall_cpu_ms, the most CPU time the UI
// thread spent between two ticks of a 16 ms timer).
//
// The channels share one 7-day guide list (half-hour programmes, 336 entries, "now" in
// the middle), so every channel's guide is walked as far as a real one would be while
// the process stays small. The history holds the 20 entries the store keeps.
// BM_SmokeDiscoverRails is the tiny case the test suite runs.

#include "bench_loop.h"

#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/discover/discover_rails.h"
#include "screens/discover/discover_state.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "widgets/rails/continue_watching_rail_state.h"
#include "widgets/rails/sw_series_rail_state.h"
#include "widgets/rails/top_channels_rail_state.h"
#include "widgets/rails/tonight_rail_state.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <ctime>

namespace {

using namespace lunor;

constexpr qint64 kNow = 1'767'268'800; // 2026-01-01 12:00 UTC

struct Lists
{
    ChannelList channels;
    VodList films;
    QList<TextRecord> history;
    QList<SwSeries> series;
    QSet<QString> favouriteSeries;
};

Lists makeLists(int channelCount, int filmCount, int seriesCount)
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
    Lists lists{makeChannelList(std::move(channels)), makeVodList(std::move(films)), {}, {}, {}};
    for (int i = 0; i < seriesCount; ++i)
        lists.series.append({QString::number(i), QStringLiteral("Series %1").arg(i), QStringLiteral("https://p.tv/c/%1.jpg").arg(i),
                             QString(), QString(), kNow - qint64((i * 7919) % seriesCount) * 60});
    for (int i = 0; i < 20 && i < seriesCount; ++i)
        lists.favouriteSeries.insert(QString::number(i * 37 % seriesCount));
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
        bench::ensureApplication();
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

// Every rail once on this thread, with an empty slot cache.
void deriveEverything(const Lists &lists, const ChannelList &popular)
{
    const discover::Derivation derived =
        discover::derive(discover::takeInput(lists.channels, lists.films, lists.history, {}, kNow));
    benchmark::DoNotOptimize(discover::mergeSpotlight(derived.rails.seeds, popular));
    qint64 next = 0;
    benchmark::DoNotOptimize(TonightRailState::resolve(lists.channels, kNow * 1000, next));
    benchmark::DoNotOptimize(TopChannelsRailState::resolve(lists.channels));
    benchmark::DoNotOptimize(ContinueWatchingRailState::resolve(lists.films));
    benchmark::DoNotOptimize(SwSeriesRailState::rowsFor(lists.series, lists.favouriteSeries));
}

const Lists &fullLists()
{
    static const Lists lists = makeLists(50000, 100000, 20000);
    return lists;
}

void runDerive(benchmark::State &state, const Lists &lists)
{
    seedStore(lists);
    const ChannelList popular = makeChannelList({lists.channels->at(5), lists.channels->at(9)});
    for (auto _ : state)
        deriveEverything(lists, popular);
    state.counters["channels"] = double(lists.channels->size());
    state.counters["films"] = double(lists.films->size());
    state.counters["series"] = double(lists.series.size());
}

void BM_DiscoverRails(benchmark::State &state)
{
    if (state.range(0) == 50000) {
        runDerive(state, fullLists());
        return;
    }
    runDerive(state, makeLists(int(state.range(0)), int(state.range(1)), int(state.range(2))));
}
BENCHMARK(BM_DiscoverRails)->Args({5000, 10000, 2000})->Args({50000, 100000, 20000})->Unit(benchmark::kMillisecond);

// One part at a time at full size: 0 the derivation on the worker (seeds, keep
// watching, genre map, fresh and cinema, every slot), 1 what the UI thread takes for
// it (the guide lists), 2 tonight, 3 top channels, 4 continue watching (these two run
// on a worker for lists this long), 5 the series rows, 6 what the UI thread reads of
// the store for 3 and 4 (the ranking, the history and the resume points).
void BM_DiscoverRailPart(benchmark::State &state)
{
    const Lists &lists = fullLists();
    seedStore(lists);
    const int part = int(state.range(0));
    const discover::DeriveInput input = discover::takeInput(lists.channels, lists.films, lists.history, {}, kNow);
    for (auto _ : state) {
        qint64 next = 0;
        switch (part) {
        case 0: {
            state.PauseTiming();
            discover::DeriveInput copy = input;
            state.ResumeTiming();
            benchmark::DoNotOptimize(discover::derive(std::move(copy)));
            break;
        }
        case 1: benchmark::DoNotOptimize(discover::takeInput(lists.channels, lists.films, lists.history, {}, kNow)); break;
        case 2: benchmark::DoNotOptimize(TonightRailState::resolve(lists.channels, kNow * 1000, next)); break;
        case 3: benchmark::DoNotOptimize(TopChannelsRailState::resolve(lists.channels)); break;
        case 4: benchmark::DoNotOptimize(ContinueWatchingRailState::resolve(lists.films)); break;
        case 5: benchmark::DoNotOptimize(SwSeriesRailState::rowsFor(lists.series, lists.favouriteSeries)); break;
        default:
            benchmark::DoNotOptimize(LocalStorage::getTopChannelIds());
            benchmark::DoNotOptimize(LocalStorage::getAllVodPositions());
            benchmark::DoNotOptimize(LocalStorage::getRecentlyWatched());
            break;
        }
    }
}
BENCHMARK(BM_DiscoverRailPart)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

using bench::threadCpuMs;

// The screen with its rails, new lists published (the same records in new lists, as a
// refresh publishes them), to the derived rails installed.
void BM_DiscoverPublish(benchmark::State &state)
{
    const Lists &lists = fullLists();
    seedStore(lists);
    // The screen's clock at the guide's "now" (the loop's timers still run on real time).
    auto clock = std::make_shared<VirtualClock>();
    clock->setWallTime(QDateTime::fromSecsSinceEpoch(kNow, QTimeZone::utc()));
    Clock::setInstance(clock);
    SwSeriesRailState::services().loadSeries = [&lists]() -> QCoro::Task<QList<SwSeries>> { co_return lists.series; };
    DiscoverScreenState screen;
    TopChannelsRailState top;
    TonightRailState tonight;
    ContinueWatchingRailState keep;
    SwSeriesRailState series;
    QCoreApplication::processEvents();
    // The view's reads: on every change the screen's rails are read again.
    QObject::connect(&screen, &DiscoverScreenState::derivedChanged, &screen, [&] { screen.derivedRails(); });
    double publishMs = 0;
    double publishCpuMs = 0;
    double uiCpuMs = 0;
    double stallCpuMs = 0;
    qint64 stall = 0;
    // One publish to every install; `counted` adds its figures.
    const auto cycle = [&](bool counted) {
        // New lists of the same records, made beforehand (a refresh gets them from a
        // worker).
        ChannelList channels = makeChannelList(ChannelVector(*lists.channels));
        VodList films = makeVodList(VodVector(*lists.films));
        bench::StallMeter meter;
        double uiCpuStart = 0;
        QEventLoop loop;
        QElapsedTimer ui;
        // Done once the derived rails are installed and the rails that resolve on a
        // worker have their tiles (a resolve the rails started when they were made, from
        // the lists a run before left published, may end before the publish).
        bool published = false;
        const auto settled = [&] {
            if (published && !screen.deriving() && !top.resolving() && !keep.resolving())
                loop.quit();
        };
        const QMetaObject::Connection connections[] = {
            QObject::connect(&screen, &DiscoverScreenState::derivedChanged, &loop, settled),
            QObject::connect(&top, &TopChannelsRailState::itemsChanged, &loop, settled),
            QObject::connect(&keep, &ContinueWatchingRailState::itemsChanged, &loop, settled),
        };
        QTimer::singleShot(0, &screen, [&] {
            ui.start();
            const double cpu = threadCpuMs();
            uiCpuStart = cpu;
            published = true;
            ListProvider::instance().updateListModel(std::move(channels));
            VodProvider::instance().updateListModel(std::move(films));
            benchmark::DoNotOptimize(screen.derivedRails());
            benchmark::DoNotOptimize(series.rowsValue());
            if (counted) {
                publishMs = std::max(publishMs, double(ui.nsecsElapsed()) / 1e6);
                publishCpuMs = std::max(publishCpuMs, threadCpuMs() - cpu);
            }
        });
        const int before = screen.derivations();
        loop.exec();
        if (counted) {
            uiCpuMs = std::max(uiCpuMs, threadCpuMs() - uiCpuStart);
            stallCpuMs = std::max(stallCpuMs, meter.worstCpuMs());
            stall = std::max(stall, meter.worst());
        }
        for (const QMetaObject::Connection &c : connections)
            QObject::disconnect(c);
        if (screen.derivations() != before + 1)
            state.SkipWithError("the derived rails were not installed");
        benchmark::DoNotOptimize(top.count() + tonight.count() + keep.count());
    };
    // A publish first, untimed, as a running application has had: the worker threads
    // are started and the series rows made.
    cycle(false);
    for (auto _ : state)
        cycle(true);
    SwSeriesRailState::resetServices();
    Clock::setInstance(nullptr);
    state.counters["ui_publish_ms"] = publishMs;
    state.counters["ui_publish_cpu_ms"] = publishCpuMs;
    state.counters["stall_ms"] = double(stall);
    state.counters["ui_cpu_ms"] = uiCpuMs;
    state.counters["stall_cpu_ms"] = stallCpuMs;
}
BENCHMARK(BM_DiscoverPublish)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SmokeDiscoverRails(benchmark::State &state)
{
    runDerive(state, makeLists(50, 100, 20));
}
BENCHMARK(BM_SmokeDiscoverRails)->Unit(benchmark::kMillisecond);

} // namespace
