// The film browser on a large catalogue: from the search delay firing, and from a chip
// change, to the updated film list (the visible list computed and the list view's rows
// replaced). The films are the test panel's (`--size large --films 100000`), fetched once
// through CatalogRepository::vods as the application does; the browser runs on the
// virtual clock, so the timed part is only the work the expiry of the search delay or
// the chip change sets off.
//
//   build/bin/lunor_bench --benchmark_filter=Film
//
// BM_FilmList is the fetch itself: CatalogRepository::vods(true) against the same panel,
// the answer read into records on workers and published, with (argument 1) or without
// (0) a film browser alive that takes the published list. Per case: wall time of the
// call, peak resident memory of this process during it and that peak less what it held
// at the start, and the longest stall of the event loop (the lateness of a 16 ms timer,
// in wall and in CPU terms; see bench::StallMeter). Each round starts from nothing held.
//
// BM_SmokeFilmSearch and BM_SmokeFilmChips run the same steps on 2,000 generated films (no panel). Test
// builds only (the panel origin and its certificate authority are test switches).

#include "bench_loop.h"
#include "bench_memory.h"
#include "model/vod.h"
#include "providers/vod_provider.h"
#include "screens/films/vods_logic.h"
#include "screens/films/vods_state.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "support/panel_fixture.h"
#include "utils/clock.h"
#include "utils/http.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <chrono>
#include <memory>

namespace {

using namespace lunor;
using namespace std::chrono_literals;

using bench::ensureApplication;
using bench::runOnLoop;

// The panel with 100,000 films and a signed-in store, started once for the run.
bool panelReady()
{
    static bool tried = false;
    static bool ready = false;
    if (tried)
        return ready;
    tried = true;
    ensureApplication();
    static std::unique_ptr<test::TestPanel> panel;
    static QTemporaryDir storage;
    test::PanelOptions options;
    options.extraArgs = {"--size", "large", "--films", "100000"};
    panel = std::make_unique<test::TestPanel>(options);
    HttpClient::setTestCaFile(QString::fromStdString(panel->caPath()));
    SablewaveBackend::resetForTests();
    if (!SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel->httpsOrigin()))))
        return false;
    LocalStorage::resetForTests();
    CatalogRepository::resetForTests();
    ready = runOnLoop([](QString dir) -> QCoro::Task<bool> {
        co_await LocalStorage::init(dir);
        co_await LocalStorage::setToken(
            SablewaveBackend::token(QString::fromUtf8(test::kDemoUser), QString::fromUtf8(test::kDemoPassword)));
        co_return true;
    }(storage.path()), 30s).value.has_value();
    return ready;
}

// The panel's 100,000 films, fetched once for the run.
VodList panelFilms()
{
    static VodList films;
    static bool tried = false;
    if (tried || !panelReady())
        return films;
    tried = true;
    if (auto list = runOnLoop(CatalogRepository::vods(true), 600s).value)
        films = *list;
    return films;
}

VodList generatedFilms(int count)
{
    static const char *genres[] = {"Action", "Drama|Comedy", "Sci-Fi / Action", "Horror", "Kids, Family"};
    VodVector films;
    films.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        films.push_back(VodModel::fromJson(Json::object({{QStringLiteral("id"), QString::number(i)},
                                                         {QStringLiteral("name"), QStringLiteral("Film %1 of the night").arg(i)},
                                                         {QStringLiteral("number"), QString::number(i + 1)},
                                                         {QStringLiteral("category"), QString::fromLatin1(genres[i % 5])},
                                                         {QStringLiteral("url"), QStringLiteral("https://p/movie/u/p/%1.mp4").arg(i)}})));
    return makeVodList(std::move(films));
}

// A browser over `films` on the virtual clock, its first list built.
struct Browser {
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scoped{clock};
    std::unique_ptr<VodsState> state;
    explicit Browser(const VodList &films)
    {
        vods::VodCategoryCache::instance().resetForTests();
        VodsState::services().categories = []() -> QCoro::Task<std::vector<VodCategory>> { co_return {}; };
        VodsState::services().navigator = []() { return nullptr; };
        if (films)
            VodProvider::instance().updateListModel(films);
        state = std::make_unique<VodsState>();
        QCoreApplication::processEvents();
    }
    ~Browser()
    {
        state.reset();
        VodsState::resetServices();
        VodProvider::instance().reset();
    }
};

void searchToList(benchmark::State &state, const VodList &films)
{
    if (!films || films->empty()) {
        state.SkipWithError("no films");
        return;
    }
    Browser browser(films);
    const QStringList queries{QStringLiteral("night"), QStringLiteral("the"), QStringLiteral("12"),
                              QStringLiteral("zzz")};
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        browser.state->searchTextChanged(queries.at(round++ % queries.size()));
        browser.clock->advance(249ms);
        state.ResumeTiming();
        browser.clock->advance(1ms); // the delay fires: query applied, list recomputed, rows replaced
    }
    state.counters["films"] = double(films->size());
    state.counters["rows"] = double(browser.state->visibleModel()->count());
}

void chipToList(benchmark::State &state, const VodList &films)
{
    if (!films || films->empty()) {
        state.SkipWithError("no films");
        return;
    }
    Browser browser(films);
    const QStringList keys = browser.state->categories();
    if (keys.isEmpty()) {
        state.SkipWithError("no category keys");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const int pick = round++ % (int(keys.size()) + 1);
        browser.state->setCategory(pick < keys.size() ? std::optional<QString>(keys.at(pick)) : std::nullopt);
    }
    state.counters["films"] = double(films->size());
    state.counters["keys"] = double(keys.size());
}

void BM_FilmList(benchmark::State &state)
{
    if (!panelReady()) {
        state.SkipWithError("the test panel or the local store did not start");
        return;
    }
    const bool withBrowser = state.range(0) != 0;
    double longestStall = 0, longestCpuStall = 0, longestCpuPiece = 0;
    int64_t peak = 0, growth = 0;
    std::size_t listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A first load each time: nothing kept from the last round.
        CatalogRepository::reset();
        VodProvider::instance().reset();
        vods::VodCategoryCache::instance().resetForTests();
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone(30'000); // the dropped list is freed on a worker
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        std::unique_ptr<Browser> browser;
        if (withBrowser)
            browser = std::make_unique<Browser>(VodList());
        const int64_t before = bench::residentBytes();
        bench::resetPeakResident();
        auto meter = std::make_unique<bench::StallMeter>();
        state.ResumeTiming();

        const bench::Outcome<VodList> outcome = runOnLoop(CatalogRepository::vods(true), 600s);
        // What the publication set off on the loop (the browser's list) is part of it.
        QCoreApplication::processEvents();

        state.PauseTiming();
        longestStall = std::max(longestStall, double(meter->worst()));
        longestCpuStall = std::max(longestCpuStall, meter->worstCpuMs());
        longestCpuPiece = std::max(longestCpuPiece, meter->worstCpuPieceMs());
        meter.reset();
        peak = std::max(peak, bench::peakResidentBytes());
        growth = std::max(growth, bench::peakResidentBytes() - before);
        browser.reset();
        if (!outcome.value || !*outcome.value) {
            state.SkipWithError(("the film list failed: " + outcome.error).c_str());
            break;
        }
        listed = (*outcome.value)->size();
        state.ResumeTiming();
    }
    state.counters["films"] = double(listed);
    state.counters["peak_MB"] = bench::megabytes(peak);
    state.counters["growth_MB"] = bench::megabytes(growth);
    state.counters["max_stall_ms"] = longestStall;
    state.counters["max_stall_cpu_ms"] = longestCpuStall;
    state.counters["max_cpu_piece_ms"] = longestCpuPiece;
}
BENCHMARK(BM_FilmList)->ArgName("browser")->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FilmSearchToList(benchmark::State &state)
{
    searchToList(state, panelFilms());
}
BENCHMARK(BM_FilmSearchToList)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FilmChipToList(benchmark::State &state)
{
    chipToList(state, panelFilms());
}
BENCHMARK(BM_FilmChipToList)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SmokeFilmSearch(benchmark::State &state)
{
    ensureApplication();
    searchToList(state, generatedFilms(2000));
}
BENCHMARK(BM_SmokeFilmSearch)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SmokeFilmChips(benchmark::State &state)
{
    ensureApplication();
    chipToList(state, generatedFilms(2000));
}
BENCHMARK(BM_SmokeFilmChips)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
