// Zap time: from the key press to the first frame of the new channel, in the player
// screen against the test panel (its live channels, libmpv's render API in a real X
// window), for MPEG-TS, HLS with the variant choice cold (the quality policy's cache
// emptied before every zap) and HLS warm (every variant already chosen once); the
// longest stall of the UI loop during the zaps (lateness of a 16 ms timer); and libmpv
// alone (an engine and its view, no screen around them) opening the same addresses.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bin/lunor_bench --benchmark_filter=Zap
//
// Needs an X display and the build's test_panel beside the program (its media cache in
// ../test-media); without them the cases are skipped. LUNOR_ZAP_COUNT sets the zaps per
// case (20). Counters: p50_ms, p95_ms (zap time), max_stall_ms. None of these cases is
// a Smoke case: the test suite does not run them.

#include "focusNodes/controller.h"
#include "model/list.h"
#include "model/vod.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"
#include "platform/ui/fonts.h"
#include "providers/list_provider.h"
#include "screens/player/player_qml_types.h"
#include "screens/player/player_state.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/json.h"
#include "utils/stream_quality.h"
#include "widgets/shell_qml_types.h"
#include "widgets/video/mpv_engine.h"
#include "widgets/video/video_view.h"
#include "widgets/video_screen_android.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <clocale>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace lunor;

constexpr int kChannels = 12;
constexpr int kWaitMs = 30'000;
constexpr qint64 kTick = 16;

// No keyring here: the session is not kept (nothing needs it).
class NoKeyring final : public platform::SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString, QString) override
    {
        throw platform::SecureStoreError(platform::SecureStoreError::Kind::Unavailable, "no keyring");
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString, QString) override { co_return; }
    QCoro::Task<> remove(QString, QString) override { co_return; }
};

// The application, the panel and a local store, made once for every case.
class Environment
{
public:
    static Environment &get()
    {
        static Environment env;
        return env;
    }

    bool ready() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString stream(int channel, const char *extension) const
    {
        return QStringLiteral("%1/live/demo/lunor-demo/%2.%3").arg(m_origin).arg(100 + channel).arg(QLatin1String(extension));
    }

private:
    Environment()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            m_error = QStringLiteral("needs an X display (run under xvfb-run)");
            return;
        }
        if (!QCoreApplication::instance()) {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
            static int argc = 1;
            static char name[] = "lunor_bench";
            static char *argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
            std::setlocale(LC_NUMERIC, "C");
        }
        auto &registry = platform::Registry::instance();
        registry.provide<platform::Preferences>(platform::createSqlitePreferences());
        registry.provide<platform::SecureStore>(std::make_shared<NoKeyring>());
        blockingWait(LocalStorage::init(m_store.path()));
        startPanel();
    }

    ~Environment()
    {
        if (m_panel.state() != QProcess::NotRunning) {
            m_panel.closeWriteChannel(); // the panel stops when its input closes
            if (!m_panel.waitForFinished(5000))
                m_panel.kill();
        }
    }

    void startPanel()
    {
        const QString bin = QCoreApplication::applicationDirPath();
        const QString program = bin + QStringLiteral("/test_panel");
        if (!QFileInfo(program).isExecutable()) {
            m_error = QStringLiteral("test_panel not found beside the program");
            return;
        }
        m_panel.setProgram(program);
        m_panel.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                              m_panelData.path(), QStringLiteral("--exit-on-stdin-eof"), QStringLiteral("--media-dir"),
                              QDir(bin + QStringLiteral("/../test-media")).absolutePath()});
        m_panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_panel.start();
        static const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        QDeadlineTimer deadline(280'000); // the media is made at the panel's first start
        QByteArray out;
        while (m_origin.isEmpty() && !deadline.hasExpired() && m_panel.state() != QProcess::NotRunning) {
            if (!m_panel.waitForReadyRead(1000))
                continue;
            out += m_panel.readAllStandardOutput();
            if (const auto m = listening.match(QString::fromUtf8(out)); m.hasMatch())
                m_origin = m.captured(1);
        }
        if (m_origin.isEmpty())
            m_error = QStringLiteral("the test panel did not start");
    }

    QTemporaryDir m_store;
    QTemporaryDir m_panelData;
    QProcess m_panel;
    QString m_origin;
    QString m_error;
};

// Runs the event loop until `done` or the wait ends; answers `done()`.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = kWaitMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void spinFor(int ms)
{
    QElapsedTimer t;
    t.start();
    spinUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
}

// The UI loop's longest delay: how late a 16 ms timer fires.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_worst = std::max(m_worst, now - m_last - kTick);
            m_last = now;
        });
        m_clock.start();
        m_last = m_clock.elapsed();
        m_timer.start(int(kTick));
    }
    qint64 worst() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// Every core kept busy while it lives: the loaded runs of the zap cases (both sides,
// the player and libmpv alone, under the same load made by this program).
class BusyCores
{
public:
    explicit BusyCores(bool on)
    {
        if (!on)
            return;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            m_threads.emplace_back([this] {
                std::uint64_t spins = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    benchmark::DoNotOptimize(++spins);
            });
        }
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

struct Figures
{
    std::vector<double> samples;
    qint64 worstStall = 0;
};

void report(benchmark::State &state, Figures f)
{
    if (f.samples.empty())
        return;
    std::sort(f.samples.begin(), f.samples.end());
    const auto at = [&](double q) {
        const size_t i = std::min(f.samples.size() - 1, size_t(q * double(f.samples.size() - 1) + 0.5));
        return f.samples[i];
    };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_stall_ms"] = double(f.worstStall);
    state.counters["zaps"] = double(f.samples.size());
}

int zapCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("LUNOR_ZAP_COUNT", &ok);
    return ok && n > 0 ? n : 20;
}

void showFull(QQuickView &view)
{
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::black);
    view.showFullScreen();
    if (QScreen *screen = view.screen())
        view.setGeometry(screen->geometry());
    view.requestActivate();
}

void sendKey(QWindow &window, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QCoreApplication::sendEvent(&window, &release);
}

enum class Kind { Ts, HlsCold, HlsWarm };

// The quality policy's cached variant choices (kept for the run otherwise).
void forgetVariantChoices()
{
    stream_quality::resetForTests();
}

// The player screen on channel 1 of a list of kChannels, zapping up with the Up key.
void zapInPlayer(benchmark::State &state, Kind kind)
{
    Environment &env = Environment::get();
    if (!env.ready()) {
        state.SkipWithError(qPrintable(env.error()));
        return;
    }
    const char *extension = kind == Kind::Ts ? "ts" : "m3u8";
    ChannelVector channels;
    for (int i = 1; i <= kChannels; ++i) {
        channels.push_back(std::make_shared<ListModel>(ListModel::fromJson(
            Json::object({{QStringLiteral("id"), QString::number(100 + i)},
                          {QStringLiteral("channel_number"), QString::number(i)},
                          {QStringLiteral("channel_name"), QStringLiteral("Channel %1").arg(i)},
                          {QStringLiteral("channel_url"), env.stream(i, extension)}}))));
    }
    ListProvider::instance().updateListModel(makeChannelList(std::move(channels)));
    Controller::instance().setLiveMode(true);
    forgetVariantChoices();
    blockingWait(LocalStorage::setStreamQuality(QStringLiteral("SD")));

    VideoScreenAndroidState::services().createEngine = []() -> std::shared_ptr<MediaEngine> {
        return makeEngine<MpvEngine>(MpvEngineOptions{.video = true, .audio = false});
    };
    PlayerState::services().loadVods = []() -> QCoro::Task<VodList> { co_return makeVodList({}); };
    PlayerState::services().reportChannelOpen = [](QString) {};

    ui::loadApplicationFonts();
    registerShellQmlTypes();
    registerPlayerQmlTypes();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.engine()->addImportPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../qml"));
    view.setInitialProperties({{QStringLiteral("url"), env.stream(1, extension)},
                               {QStringLiteral("name"), QStringLiteral("1. Channel 1")}});
    view.setSource(QUrl(QStringLiteral("qrc:/Lunor/screens/player/player_screen.qml")));
    if (view.status() != QQuickView::Ready) {
        state.SkipWithError("the player screen did not load");
        return;
    }
    showFull(view);
    auto *player = view.rootObject()->property("playerState").value<PlayerState *>();
    auto *video = view.rootObject()->property("videoState").value<VideoScreenAndroidState *>();
    auto *picture = view.rootObject()->findChild<VideoView *>(QStringLiteral("videoView"));
    const auto drawing = [&] { return video->ready() && picture->framesDrawn() > 0; };
    if (!player || !video || !picture || !spinUntil(drawing)) {
        state.SkipWithError("the first channel did not play");
        return;
    }
    if (kind == Kind::HlsWarm) {
        // One round through the list: every variant choice is cached.
        for (int i = 0; i < kChannels; ++i) {
            sendKey(view, Qt::Key_Up);
            spinUntil([&] { return video->ready(); });
        }
    }

    Figures figures;
    for (auto _ : state) {
        const int zaps = zapCount();
        for (int z = 0; z < zaps; ++z) {
            spinFor(300);
            if (kind == Kind::HlsCold)
                forgetVariantChoices();
            StallWatch stalls;
            const QString before = player->currentUrl();
            QElapsedTimer t;
            t.start();
            sendKey(view, Qt::Key_Up);
            int framesAtReady = -1;
            const bool shown = spinUntil([&] {
                if (player->currentUrl() == before || video->currentUrl() != player->currentUrl() || !video->ready())
                    return false;
                if (framesAtReady < 0)
                    framesAtReady = picture->framesDrawn();
                return picture->framesDrawn() > framesAtReady;
            });
            if (!shown || video->hasError()) {
                state.SkipWithError("a zap did not show its channel");
                break;
            }
            figures.samples.push_back(double(t.nsecsElapsed()) / 1e6);
            figures.worstStall = std::max(figures.worstStall, stalls.worst());
        }
    }
    report(state, std::move(figures));
    view.close();
    VideoScreenAndroidState::resetServices();
    PlayerState::resetServices();
    ListProvider::instance().reset();
}

// 1 when the open succeeded, 2 when it failed.
QCoro::Task<> openAndNote(std::shared_ptr<MpvEngine> engine, QString url, std::shared_ptr<int> outcome)
{
    try {
        co_await engine->open(std::move(url));
        *outcome = 1;
    } catch (const std::exception &) {
        *outcome = 2;
    }
}

// libmpv alone: one engine and its view opening the same addresses in turn.
void openWithMpvAlone(benchmark::State &state, const char *extension)
{
    Environment &env = Environment::get();
    if (!env.ready()) {
        state.SkipWithError(qPrintable(env.error()));
        return;
    }
    QQuickView view;
    auto *picture = new VideoView(view.contentItem());
    picture->setSize(QSizeF(view.width(), view.height()));
    auto engine = makeEngine<MpvEngine>(MpvEngineOptions{.video = true, .audio = false});
    picture->setEngine(engine.get());
    showFull(view);
    picture->setSize(view.size());

    Figures figures;
    for (auto _ : state) {
        const int zaps = zapCount();
        for (int z = 0; z < zaps; ++z) {
            spinFor(300);
            StallWatch stalls;
            auto outcome = std::make_shared<int>(0);
            QElapsedTimer t;
            t.start();
            detach(openAndNote(engine, env.stream(2 + (z % (kChannels - 1)), extension), outcome), "bench open");
            int framesAtOpen = -1;
            const bool shown = spinUntil([&] {
                if (*outcome == 0)
                    return false;
                if (*outcome != 1)
                    return true;
                if (framesAtOpen < 0)
                    framesAtOpen = picture->framesDrawn();
                return picture->framesDrawn() > framesAtOpen;
            });
            if (!shown || *outcome != 1) {
                state.SkipWithError("libmpv did not show the channel");
                break;
            }
            figures.samples.push_back(double(t.nsecsElapsed()) / 1e6);
            figures.worstStall = std::max(figures.worstStall, stalls.worst());
        }
    }
    report(state, std::move(figures));
    picture->setEngine(nullptr);
    engine.reset();
    view.close();
}

// The argument: 1 runs the case with every core kept busy.
void BM_ZapTs(benchmark::State &state)
{
    const BusyCores busy(state.range(0) != 0);
    zapInPlayer(state, Kind::Ts);
}
void BM_ZapHlsCold(benchmark::State &state)
{
    zapInPlayer(state, Kind::HlsCold);
}
void BM_ZapHlsWarm(benchmark::State &state)
{
    zapInPlayer(state, Kind::HlsWarm);
}
void BM_ZapMpvAloneTs(benchmark::State &state)
{
    const BusyCores busy(state.range(0) != 0);
    openWithMpvAlone(state, "ts");
}
void BM_ZapMpvAloneHls(benchmark::State &state)
{
    openWithMpvAlone(state, "m3u8");
}

BENCHMARK(BM_ZapTs)->ArgName("busy")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZapMpvAloneTs)->ArgName("busy")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZapHlsCold)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZapHlsWarm)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZapMpvAloneHls)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
