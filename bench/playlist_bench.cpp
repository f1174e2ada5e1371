// "/api/get-playlist" end to end against the test panel on loopback, the way the
// application asks for it: CatalogRepository::playlist with the stored session token,
// over HTTPS, the live streams and the XMLTV guide fetched, the guide cut and the
// channel list built and parsed on workers, the list published. Per case:
// - wall time of the whole call (the panel generating its answers included; it runs
//   in its own process on the same machine);
// - peak resident memory of this process during the call, and that peak less what
//   the process held when the call started;
// - the longest stall of the event loop: the lateness of a 16 ms timer running on it
//   during the call (over all rounds, and in the last round alone: the first call of
//   a run also sets up the client and the TLS backend), and the same in CPU terms
//   (what of that lateness the loop's own work can account for; see StallProbe).
//
//   build/bin/lunor_bench --benchmark_filter=Playlist
//
// Arguments: channels, guide days ahead (the panel's --guide-days; its guide always
// starts yesterday 00:00 UTC). BM_SmokePlaylist asks the panel's demo set once.
// Test builds only (the panel origin and its certificate authority are test
// switches).

#include "bench_loop.h"
#include "bench_memory.h"
#include "model/list.h"
#include "providers/list_provider.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "support/panel_fixture.h"
#include "utils/http.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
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
#include <optional>
#include <string>

namespace {

using namespace lunor;
using namespace std::chrono_literals;

using bench::ensureApplication;
using bench::Outcome;
using bench::runOnLoop;
using bench::threadCpuMs;

// The lateness of a 16 ms timer on the event loop: the longest gap between two
// timeouts beyond 16 ms. Beside it the same lateness in CPU terms: of each gap's
// lateness, no more than the CPU time the loop's thread spent in that gap. A loaded
// machine makes the timer late while the loop waits for a core, doing nothing; the
// CPU figure counts only what the loop's own work can account for.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kPeriodMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    struct Stall {
        double wallMs = 0; // the longest lateness, the time after the last timeout counted too
        double cpuMs = 0;  // the same in CPU terms
    };
    Stall stop()
    {
        m_timer.stop();
        tick();
        return {double(m_longest) / 1e6, m_longestCpu};
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        const qint64 late = now - m_last - kPeriodMs * 1'000'000;
        m_longest = std::max(m_longest, late);
        m_longestCpu = std::max(m_longestCpu, std::min(double(late) / 1e6, cpu - m_lastCpu));
        m_last = now;
        m_lastCpu = cpu;
    }

    static constexpr int kPeriodMs = 16;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_lastCpu = 0;
    qint64 m_longest = 0;
    double m_longestCpu = 0;
};

// One panel per size, signed in as the demo account with a local store of its own.
struct Session {
    std::unique_ptr<test::TestPanel> panel;
    QTemporaryDir storage;
    std::string key;
};

Session *session(int channels, int guideDays)
{
    static std::unique_ptr<Session> held;
    const std::string key = std::to_string(channels) + "/" + std::to_string(guideDays);
    if (held && held->key == key)
        return held.get();
    held.reset();
    ensureApplication();
    auto next = std::make_unique<Session>();
    next->key = key;
    test::PanelOptions options;
    if (channels > 0)
        options.extraArgs = {"--channels", std::to_string(channels), "--guide-days", std::to_string(guideDays)};
    next->panel = std::make_unique<test::TestPanel>(options);
    HttpClient::setTestCaFile(QString::fromStdString(next->panel->caPath()));
    SablewaveBackend::resetForTests();
    if (!SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(next->panel->httpsOrigin()))))
        return nullptr;
    LocalStorage::resetForTests();
    CatalogRepository::resetForTests();
    if (!runOnLoop([](QString dir) -> QCoro::Task<bool> {
             co_await LocalStorage::init(dir);
             co_await LocalStorage::setToken(SablewaveBackend::token(QString::fromUtf8(test::kDemoUser),
                                                                     QString::fromUtf8(test::kDemoPassword)));
             co_return true;
         }(next->storage.path()), 30s).value)
        return nullptr;
    held = std::move(next);
    return held.get();
}

void askPlaylist(benchmark::State &state, int channels, int guideDays)
{
    Session *current = session(channels, guideDays);
    if (!current) {
        state.SkipWithError("the test panel or the local store did not start");
        return;
    }
    StallProbe probe;
    StallProbe::Stall lastStall;
    double longestStall = 0, longestCpuStall = 0;
    int64_t peak = 0, growth = 0;
    std::size_t listed = 0, entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A first load each time: no guide or list kept from the last round.
        SablewaveBackend::clearCache();
        CatalogRepository::reset();
        ListProvider::instance().reset();
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone(30'000); // the dropped list is freed on a worker
#ifdef __GLIBC__
        malloc_trim(0); // what earlier rounds and cases freed goes back first
#endif
        const int64_t before = bench::residentBytes();
        bench::resetPeakResident();
        probe.start();
        state.ResumeTiming();

        const Outcome<ChannelList> outcome = runOnLoop(CatalogRepository::playlist(true), 600s);

        state.PauseTiming();
        lastStall = probe.stop();
        longestStall = std::max(longestStall, lastStall.wallMs);
        longestCpuStall = std::max(longestCpuStall, lastStall.cpuMs);
        peak = std::max(peak, bench::peakResidentBytes());
        growth = std::max(growth, bench::peakResidentBytes() - before);
        if (!outcome.value || !*outcome.value) {
            state.SkipWithError(("the playlist failed: " + outcome.error).c_str());
            break;
        }
        listed = (*outcome.value)->size();
        entries = 0;
        for (const ListModelPtr &channel : **outcome.value)
            entries += channel->epg() ? channel->epg()->size() : 0;
        state.ResumeTiming();
    }
    state.counters["channels"] = double(listed);
    state.counters["entries"] = double(entries);
    state.counters["peak_MB"] = bench::megabytes(peak);
    // The peak less what the process held when the call started.
    state.counters["growth_MB"] = bench::megabytes(growth);
    state.counters["max_stall_ms"] = longestStall;
    // The last round's: the first one also sets up the TLS backend and the client.
    state.counters["last_stall_ms"] = lastStall.wallMs;
    // The same two in CPU terms (see StallProbe).
    state.counters["max_stall_cpu_ms"] = longestCpuStall;
    state.counters["last_stall_cpu_ms"] = lastStall.cpuMs;
}

void BM_Playlist(benchmark::State &state)
{
    askPlaylist(state, int(state.range(0)), int(state.range(1)));
}
BENCHMARK(BM_Playlist)
    ->ArgNames({"channels", "guide_days"})
    ->ArgsProduct({{5'000, 20'000, 50'000}, {1, 7}})
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_SmokePlaylist(benchmark::State &state)
{
    askPlaylist(state, 0, 0);
}
BENCHMARK(BM_SmokePlaylist)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
