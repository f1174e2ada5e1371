// The live channels screen over a large playlist: 50,000 channels whose guide is what
// the adapter keeps of a 7-day panel guide (half-hour programmes from an hour ago to a
// day ahead; every tenth channel with a 2-day archive keeps those days too), about three
// million guide entries.
//
//   build/bin/lunor_bench --benchmark_filter='Live'
//
// - LiveRows/<filter>: the rows of a new playlist or a new filter (the memo missed):
//   all, a category, the favourites (500), a typed text.
// - LiveFilteredStep: what one Home key press costs this screen with a category filter
//   on: the rows from the memo, the selected row's position among them, the programme
//   pane's new configuration (the entry on air of the selected channel).
// - LiveOnAir/<cold|warm>: the programme on air of one screenful (12 rows) of the list:
//   cold looks each one up in its guide, warm answers from the 30 s cache.
// BM_SmokeLiveRows is the tiny case the test suite runs.

#include "focusNodes/controller.h"
#include "model/list.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"
#include "providers/list_provider.h"
#include "screens/live/channel_list_state.h"
#include "screens/live/channels_state.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace lunor;

constexpr qint64 kHalfHourMs = 1'800'000;

// A secure store that has nothing (the benchmark needs no token).
class EmptyKeyring final : public platform::SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString, QString) override { co_return; }
    QCoro::Task<> remove(QString, QString) override { co_return; }
};

struct Playlist
{
    ChannelList channels;
    std::size_t entries = 0;
};

Playlist makePlaylist(int count)
{
    const qint64 now = Clock::instance().wallNowMs();
    const qint64 grid = now - now % kHalfHourMs;
    // One set of texts for every channel (as the parser shares equal titles).
    QList<QString> titles;
    for (int i = 0; i < 48; ++i)
        titles << QStringLiteral("Programme %1 & friends").arg(i);
    Playlist out;
    ChannelVector channels;
    channels.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const bool archive = i % 10 == 0;
        const int category = i % 40;
        auto channel = std::make_shared<ListModel>(ListModel::fromJson(Json::object({
            {"id", Json(QString::number(100000 + i))},
            {"channel_name", Json(QStringLiteral("Channel %1 %2").arg(i).arg(category % 3 ? "News" : "Sport"))},
            {"channel_number", Json(QString::number(i + 1))},
            {"channel_url", Json(QStringLiteral("http://panel.test/live/u/p/%1.ts").arg(100000 + i))},
            {"category_id", Json(QString::number(category))},
            {"tv_archive_days", Json(archive ? 2 : 0)},
        })));
        const qint64 from = archive ? grid - 2 * 48 * kHalfHourMs : grid - 2 * kHalfHourMs;
        const qint64 to = grid + 48 * kHalfHourMs;
        std::vector<EPG> entries;
        entries.reserve(size_t((to - from) / kHalfHourMs));
        for (qint64 t = from; t < to; t += kHalfHourMs)
            entries.emplace_back(QString::number(t / 1000), QString::number((t + kHalfHourMs) / 1000),
                                 titles[int((t / kHalfHourMs) % 48)]);
        out.entries += entries.size();
        channel->setEpg(std::move(entries));
        channels.push_back(std::move(channel));
    }
    out.channels = makeChannelList(std::move(channels));
    return out;
}

class Environment
{
public:
    static Environment &get()
    {
        static Environment env;
        return env;
    }
    const Playlist &playlist(int count)
    {
        if (m_count != count) {
            ListProvider::instance().reset();
            m_playlist = Playlist();
            m_playlist = makePlaylist(count);
            m_count = count;
            ListProvider::instance().updateListModel(m_playlist.channels);
        }
        return m_playlist;
    }

private:
    Environment()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "lunor_bench";
            static char *argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        auto &registry = platform::Registry::instance();
        registry.provide<platform::Preferences>(platform::createSqlitePreferences());
        registry.provide<platform::SecureStore>(std::make_shared<EmptyKeyring>());
        blockingWait(LocalStorage::init(m_store.path()));
        // 500 favourite channels.
        QStringList ids;
        for (int i = 0; i < 500; ++i)
            ids << QString::number(100000 + i * 97);
        blockingWait(LocalStorage::setFavourites(QStringLiteral("live"), QSet<QString>(ids.begin(), ids.end())));
    }

    QTemporaryDir m_store;
    Playlist m_playlist;
    int m_count = 0;
};

enum Filter { All, Category, Favourites, Search };

void setFilter(ChannelsState &state, int filter)
{
    Controller &c = Controller::instance();
    c.setSelectedLiveCategoryId(filter == Category ? std::optional<QString>(QStringLiteral("7"))
                                : filter == Favourites ? std::optional<QString>(QString(QLatin1String("")))
                                                       : std::nullopt);
    state.setSearchText(filter == Search ? QStringLiteral(" SPORT ") : QString());
}

void BM_LiveRows(benchmark::State &bench)
{
    const Playlist &playlist = Environment::get().playlist(int(bench.range(0)));
    ChannelsState state;
    setFilter(state, int(bench.range(1)));
    std::size_t rows = 0;
    for (auto _ : bench) {
        const auto computed = state.computeVisibleRows(playlist.channels);
        rows = computed.size();
        benchmark::DoNotOptimize(computed.data());
    }
    bench.counters["rows"] = double(rows);
    bench.counters["guide_entries"] = double(playlist.entries);
    Controller::instance().resetForTests();
}
BENCHMARK(BM_LiveRows)
    ->ArgNames({"channels", "filter"})
    ->Args({50000, All})
    ->Args({50000, Category})
    ->Args({50000, Favourites})
    ->Args({50000, Search})
    ->Unit(benchmark::kMillisecond);

void BM_LiveFilteredStep(benchmark::State &bench)
{
    const Playlist &playlist = Environment::get().playlist(int(bench.range(0)));
    ChannelsState state;
    state.start();
    setFilter(state, Category);
    const ChannelRows rows = state.visibleRows(playlist.channels);
    std::size_t step = 0;
    for (auto _ : bench) {
        // Home moved the selection one row down among the shown channels.
        const int index = (*rows)[step++ % rows->size()].index;
        Controller::instance().setSelectedChannelIndex(index);
        benchmark::DoNotOptimize(state.visibleRows(playlist.channels));
        benchmark::DoNotOptimize(state.rowsModel()->positionOf(index));
    }
    bench.counters["rows"] = double(rows->size());
    Controller::instance().resetForTests();
}
BENCHMARK(BM_LiveFilteredStep)->Arg(50000)->ArgName("channels")->Unit(benchmark::kMicrosecond);

void BM_LiveOnAir(benchmark::State &bench)
{
    const Playlist &playlist = Environment::get().playlist(int(bench.range(0)));
    const bool warm = bench.range(1) != 0;
    const ChannelVector &channels = *playlist.channels;
    // One screenful from the middle of the list (one of its rows has the 2-day archive).
    const std::size_t first = channels.size() / 2;
    for (auto _ : bench) {
        if (!warm) {
            bench.PauseTiming();
            ChannelListState::clearNowCacheForTests();
            bench.ResumeTiming();
        }
        for (std::size_t i = first; i < first + 12; ++i) {
            const ListModel &c = *channels[i];
            benchmark::DoNotOptimize(ChannelListState::currentEpg(c.id(), c.epg()));
        }
    }
}
BENCHMARK(BM_LiveOnAir)
    ->ArgNames({"channels", "warm"})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_SmokeLiveRows(benchmark::State &bench)
{
    const Playlist &playlist = Environment::get().playlist(200);
    ChannelsState state;
    setFilter(state, Search);
    for (auto _ : bench)
        benchmark::DoNotOptimize(state.computeVisibleRows(playlist.channels));
    Controller::instance().resetForTests();
}
BENCHMARK(BM_SmokeLiveRows);

} // namespace
