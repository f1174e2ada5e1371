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

#include "channel_playlist.h"

#include "focusNodes/controller.h"
#include "screens/live/channel_list_state.h"
#include "screens/live/channels_state.h"

#include <benchmark/benchmark.h>

namespace {

using namespace lunor;
using bench::Environment;
using bench::Playlist;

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
