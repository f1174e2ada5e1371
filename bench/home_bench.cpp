// The Home browser's remote keys over a large playlist (the one of channel_playlist.h:
// 50,000 channels with a 7-day guide), on the virtual clock.
//
//   build/bin/lunor_bench --benchmark_filter='Home'
//
// - HomeHeldStep/<live>: one step of a held Down (a key repeat 120 ms after the last
//   step) with a category filter on (1,250 channels): Home pages by a screenful among
//   the category's channels. live=1 adds the live channels screen reacting to the new
//   selection (its rows from the memo, the row's place, the programme pane).
// - HomeDigitCommit/<number>/<live>: four digits typed and the 1.5 s commit: the first
//   channel of the whole list whose number is the typed one is selected. 9999 is the
//   10,000th channel; 0000 is none (the whole list is read).
// Moving the virtual clock forward is not timed for the step; for the commit it is (the
// commit runs from the clock's timer).

#include "channel_playlist.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "screens/home/home_state.h"
#include "screens/live/channels_state.h"
#include "theme/responsive.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace lunor;
using namespace std::chrono_literals;
using ui::LogicalKey;

// A Home started over the published playlist, on a virtual clock, with a navigator of
// its own and no outside services.
class HomeBench
{
public:
    explicit HomeBench(const bench::Playlist &playlist)
        : m_list(playlist.channels)
    {
        clock->setWallTime(QDateTime::currentDateTimeUtc());
        Controller::instance().resetForTests();
        Responsive::instance().setSize({1280, 720});
        nav.setRouteFactory([](const QString &name) {
            ui::Route::Spec spec;
            spec.name = name;
            spec.screen = name;
            spec.transition = ui::Route::Transition::None;
            return new ui::Route(std::move(spec));
        });
        nav.pushNamedAndRemoveAll(QStringLiteral("/home"));
        auto &s = HomeState::services();
        s.playlist = [list = m_list](bool) -> QCoro::Task<ChannelList> { co_return list; };
        s.vods = [](bool) -> QCoro::Task<VodList> { co_return makeVodList({}); };
        s.profile = []() -> QCoro::Task<> { co_return; };
        s.detectTv = []() -> QCoro::Task<bool> { co_return false; };
        s.fetchEpg = [](QString) -> QCoro::Task<EpgList> { co_return std::make_shared<const std::vector<EPG>>(); };
        s.navigator = [this] { return &nav; };
        s.endOfFrame = []() -> QCoro::Task<> { co_return; };
        s.releasePreview = [] {};
        home.start();
        while (!home.channels())
            clock->advance(1ms);
        Controller::instance().setLiveMode(true);
        Controller::instance().setCurrentFocusNode(HomeState::kZoneList);
    }
    ~HomeBench()
    {
        live.reset();
        home.dispose();
        HomeState::resetServices();
        Controller::instance().resetForTests();
    }

    // The live channels screen, started: it follows the selection from now on.
    void showLive()
    {
        live = std::make_unique<ChannelsState>();
        live->start();
    }

    bool press(LogicalKey key, ui::KeyKind kind = ui::KeyKind::Down)
    {
        return home.handleKeyPress(ui::makeKey(key, kind));
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scoped{clock};
    ui::Navigator nav;
    HomeState home;
    std::unique_ptr<ChannelsState> live;

private:
    ChannelList m_list;
};

void BM_HomeHeldStep(benchmark::State &state)
{
    const bench::Playlist &playlist = bench::Environment::get().playlist(50000);
    HomeBench b(playlist);
    Controller &c = Controller::instance();
    c.setSelectedLiveCategoryId(QStringLiteral("7"));
    if (state.range(0))
        b.showLive();
    const std::vector<int> shown = b.home.visibleChannelIdx().value_or(std::vector<int>());
    if (shown.empty()) {
        state.SkipWithError("the category shows no channel");
        return;
    }
    c.setSelectedChannelIndex(shown.front());
    b.press(LogicalKey::Down); // the key goes down; the rest are its repeats
    std::size_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.clock->advance(HomeState::kStepSpacing);
        if (c.selectedChannelIndex() == shown.back())
            c.setSelectedChannelIndex(shown.front());
        state.ResumeTiming();
        benchmark::DoNotOptimize(b.press(LogicalKey::Down, ui::KeyKind::Repeat));
        ++steps;
    }
    state.counters["shown"] = double(shown.size());
    state.counters["page"] = double(c.clampedVisibleChannelRows());
}
BENCHMARK(BM_HomeHeldStep)->ArgName("live")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_HomeDigitCommit(benchmark::State &state)
{
    const bench::Playlist &playlist = bench::Environment::get().playlist(50000);
    HomeBench b(playlist);
    if (state.range(1))
        b.showLive();
    const int number = int(state.range(0));
    const QString digits = QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
    Controller &c = Controller::instance();
    for (auto _ : state) {
        state.PauseTiming();
        c.setSelectedChannelIndex(0);
        state.ResumeTiming();
        for (QChar d : digits)
            b.press(LogicalKey(int(LogicalKey::Digit0) + d.digitValue()));
        b.clock->advance(HomeState::kDigitCommit);
    }
    const int expected = number > 0 ? number - 1 : 0;
    if (c.selectedChannelIndex() != expected)
        state.SkipWithError("the typed number did not select its channel");
}
BENCHMARK(BM_HomeDigitCommit)
    ->ArgNames({"number", "live"})
    ->Args({9999, 0})
    ->Args({0, 0})
    ->Args({9999, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_SmokeHomeKeys(benchmark::State &state)
{
    const bench::Playlist &playlist = bench::Environment::get().playlist(200);
    HomeBench b(playlist);
    for (auto _ : state) {
        b.clock->advance(HomeState::kStepSpacing);
        b.press(LogicalKey::Down, ui::KeyKind::Repeat);
        b.press(LogicalKey::Digit1);
        b.clock->advance(HomeState::kDigitCommit);
    }
}
BENCHMARK(BM_SmokeHomeKeys);

} // namespace
