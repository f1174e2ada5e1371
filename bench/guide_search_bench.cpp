// Search over what the client holds: 50,000 channels with a 7-day guide (two-hour
// programmes, titles drawn from a pool the way real guides repeat them) and 100,000 films
// with descriptions of about 300 characters.
//
//   build/bin/lunor_bench --benchmark_filter='SearchIndex|SearchQuery'
//
// SearchIndex: the screen opened over the published channel and film lists, to its keys
// installed (names, comments, categories and descriptions lower-cased, the programmes
// placed by distinct title and by start), then new list objects of the same records
// published and their keys installed in place of the first ones: two builds on a
// worker. Reports the longest event-loop stall meanwhile (the lateness of a 16 ms
// timer), in ms, the longest CPU time the loop's thread spent between two events it
// delivered (stall_cpu_ms: the longest piece of work that held the loop), and what the
// installed keys hold.
// SearchIndexInPlace: the same keys built on the calling thread (the worker's share).
// SearchQuery: one query with warm caches, over each filter: one letter, three letters
// and a query that matches nothing. Reports the results found.
// BM_SmokeSearch is the tiny case the test suite runs.

#include "bench_loop.h"
#include "bench_memory.h"

#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/search/search_screen_state.h"
#include "utils/clock.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QStringList>

namespace {

using namespace lunor;

constexpr qint64 kHourMs = 3'600'000;

const char *const kWords[] = {"news", "world", "match", "night", "live", "kids", "story", "planet", "music",
                              "chart", "drama", "crime", "ocean", "city", "garden", "kitchen", "science",
                              "history", "travel", "comedy", "classic", "final", "weekend", "morning"};

QString words(quint64 seed, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        out << QString::fromLatin1(kWords[(seed >> 33) % (sizeof kWords / sizeof *kWords)]);
    }
    QString s = out.join(QLatin1Char(' '));
    s[0] = s[0].toUpper();
    return s;
}

struct Catalogue
{
    ChannelList channels;
    VodList films;
};

Catalogue makeCatalogue(int channelCount, int days, int filmCount)
{
    const qint64 now = Clock::instance().wallNowMs();
    const qint64 first = now - (now % (2 * kHourMs)) - 24 * kHourMs;
    // 5,000 distinct programme titles, repeated across channels and days.
    std::vector<QString> titles;
    for (int i = 0; i < 5000; ++i)
        titles.push_back(words(quint64(i) * 7919 + 11, 3) + QStringLiteral(" %1").arg(i % 97));
    ChannelVector channels;
    channels.reserve(std::size_t(channelCount));
    for (int c = 0; c < channelCount; ++c) {
        const Json json = Json::object({{"id", QString::number(100000 + c)},
                                        {"channel_name", "UK: " + words(quint64(c) + 3, 2) + " " + QString::number(c)},
                                        {"channel_number", QString::number(c + 1)},
                                        {"channel_url", QStringLiteral("https://panel.example/live/u/p/%1.ts").arg(c)}});
        auto channel = std::make_shared<ListModel>(ListModel::fromJson(json));
        std::vector<EPG> epg;
        const int entryCount = days * 12;
        epg.reserve(std::size_t(entryCount));
        for (int s = 0; s < entryCount; ++s) {
            const qint64 start = first + qint64(s) * 2 * kHourMs;
            epg.emplace_back(QString::number(start), QString::number(start + 2 * kHourMs),
                             titles[std::size_t((c * 31 + s * 7) % int(titles.size()))]);
        }
        channel->setEpg(std::move(epg));
        channels.push_back(std::move(channel));
    }
    VodVector films;
    films.reserve(std::size_t(filmCount));
    const char *categories[] = {"Drama", "Comedy", "Documentary", "Action | Adventure", "Kids & Family", ""};
    for (int f = 0; f < filmCount; ++f) {
        const QString description = words(quint64(f) * 13 + 5, 45).left(300);
        films.push_back(VodModel::fromJson(Json::object({{"id", QString::number(f)},
                                                         {"name", words(quint64(f) * 17 + 1, 3)},
                                                         {"category", categories[f % 6]},
                                                         {"description", description},
                                                         {"url", QStringLiteral("https://panel.example/movie/u/p/%1.mp4").arg(f)}})));
    }
    return {makeChannelList(std::move(channels)), makeVodList(std::move(films))};
}

// The full catalogue, published as the screen finds it.
const Catalogue &fullCatalogue()
{
    static const Catalogue c = makeCatalogue(50'000, 7, 100'000);
    if (ListProvider::instance().list() != c.channels)
        ListProvider::instance().updateListModel(c.channels);
    if (VodProvider::instance().list() != c.films)
        VodProvider::instance().updateListModel(c.films);
    return c;
}

// Runs the event loop until the screen has installed the keys it is building.
void waitForIndex(SearchScreenState &search)
{
    if (!search.indexing())
        return;
    QEventLoop loop;
    QObject::connect(&search, &SearchScreenState::indexingChanged, &loop, [&] {
        if (!search.indexing())
            loop.quit();
    });
    loop.exec();
}

void BM_SearchIndex(benchmark::State &state)
{
    bench::ensureApplication();
    SearchScreenState::services().startLoads = [] {};
    const Catalogue &c = fullCatalogue();
    // The same records in new list objects: the keys are built again and replace the
    // first ones (which are then let go).
    const ChannelList channels = makeChannelList(ChannelVector(*c.channels));
    const VodList films = makeVodList(VodVector(*c.films));
    qint64 stall = 0;
    double stallCpu = 0;
    double channelBytes = 0;
    double filmBytes = 0;
    for (auto _ : state) {
        fullCatalogue();
        SearchScreenState search;
        bench::StallMeter meter;
        search.start();
        waitForIndex(search);
        ListProvider::instance().updateListModel(channels);
        VodProvider::instance().updateListModel(films);
        waitForIndex(search);
        stall = std::max(stall, meter.worst());
        stallCpu = std::max(stallCpu, meter.worstCpuPieceMs());
        search.setQuery(QStringLiteral("zzzz"));
        benchmark::DoNotOptimize(search.resultCount());
        channelBytes = double(search.channelIndexBytes());
        filmBytes = double(search.filmIndexBytes());
    }
    SearchScreenState::resetServices();
    fullCatalogue();
    state.counters["stall_ms"] = double(stall);
    state.counters["stall_cpu_ms"] = stallCpu;
    state.counters["channel_keys_MB"] = bench::megabytes(int64_t(channelBytes));
    state.counters["film_keys_MB"] = bench::megabytes(int64_t(filmBytes));
}
BENCHMARK(BM_SearchIndex)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SearchIndexInPlace(benchmark::State &state)
{
    const Catalogue &c = fullCatalogue();
    for (auto _ : state) {
        SearchScreenState search;
        search.ensureIndex(c.channels, c.films);
        benchmark::DoNotOptimize(search.channelKeyBuilds());
    }
}
BENCHMARK(BM_SearchIndexInPlace)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchQuery(benchmark::State &state)
{
    static const char *const queries[] = {"e", "mat", "qqq"};
    static const char *const filters[] = {"All", "Channels", "VOD", "Programs"};
    const QString query = QString::fromLatin1(queries[state.range(0)]);
    const QString filter = QString::fromLatin1(filters[state.range(1)]);
    const Catalogue &c = fullCatalogue();
    SearchScreenState search;
    search.ensureIndex(c.channels, c.films);
    search.setFilter(filter);
    search.setQuery(QStringLiteral("zzzz")); // warms the caches
    for (auto _ : state) {
        search.setQuery(query); // the search and the results model, as the screen runs it
        benchmark::DoNotOptimize(search.resultCount());
    }
    state.SetLabel((query + QLatin1Char('/') + filter).toStdString());
    state.counters["results"] = double(search.resultCount());
}
BENCHMARK(BM_SearchQuery)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_SmokeSearch(benchmark::State &state)
{
    const Catalogue c = makeCatalogue(20, 2, 30);
    ListProvider::instance().updateListModel(c.channels);
    VodProvider::instance().updateListModel(c.films);
    for (auto _ : state) {
        SearchScreenState search;
        search.setQuery(QStringLiteral("ma"));
        benchmark::DoNotOptimize(search.resultCount());
    }
    ListProvider::instance().reset();
    VodProvider::instance().reset();
}
BENCHMARK(BM_SmokeSearch);

} // namespace
