// Window test of the player's picture: the engine view, full window in a real X server,
// plays the test panel's streams through libmpv's render API. Each step waits for the
// stream to open and for frames to be drawn, keeps a screenshot and checks that the
// picture is neither black nor one flat colour:
//
//   video_live_ts.png      the live TS of channel 105 (the clip showing "CH 5")
//   video_hls_variant.png  channel 105's HLS master with the quality "SD": the
//                          2 800 000 variant (512x288), swapped in on the same engine
//   video_zap_ts.png       a swap to channel 108's TS ("CH 8")
//
//   video_window_host SCREENSHOT_DIR

#include "support/fake_engine.h"
#include "support/panel_fixture.h"

#include "focusNodes/controller.h"
#include "platform/ui/fonts.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "widgets/shell_qml_types.h"
#include "widgets/video/media_engine.h"
#include "widgets/video/mpv_engine.h"
#include "widgets/video/video_view.h"
#include "widgets/video_screen_android.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

using namespace lunor;

namespace {

constexpr int kWaitMs = 60'000;

int fail(const QString &what)
{
    std::fprintf(stderr, "FAIL: %s\n", qPrintable(what));
    return 1;
}

// Mean and standard deviation of the grey levels (0..1) of every pixel.
std::pair<double, double> meanAndDeviation(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0, squares = 0;
    const double n = double(grey.width()) * grey.height();
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            const double v = line[x] / 255.0;
            sum += v;
            squares += v * v;
        }
    }
    const double mean = n > 0 ? sum / n : 0;
    return {mean, std::sqrt(std::max(0.0, squares / std::max(1.0, n) - mean * mean))};
}

class Host
{
public:
    Host(QQuickView &view, QString dir)
        : m_view(view)
        , m_dir(std::move(dir))
    {
    }

    VideoScreenAndroidState *state() const
    {
        return m_view.rootObject() ? m_view.rootObject()->property("videoState").value<VideoScreenAndroidState *>()
                                   : nullptr;
    }
    VideoView *video() const
    {
        return m_view.rootObject() ? m_view.rootObject()->findChild<VideoView *>(QStringLiteral("videoView")) : nullptr;
    }

    // Waits until the current address opened and a few more frames were drawn, then
    // keeps the picture and checks it.
    bool shoot(const QString &name, QString *why)
    {
        VideoScreenAndroidState *s = state();
        VideoView *v = video();
        if (!s || !v) {
            *why = QStringLiteral("the view did not load");
            return false;
        }
        if (!QTest::qWaitFor([&] { return s->ready() || s->hasError(); }, kWaitMs) || s->hasError()) {
            *why = QStringLiteral("%1: the stream did not open").arg(name);
            return false;
        }
        const int from = v->framesDrawn();
        if (!QTest::qWaitFor([&] { return v->framesDrawn() >= from + 25; }, kWaitMs)) {
            *why = QStringLiteral("%1: no frames were drawn").arg(name);
            return false;
        }
        QDir().mkpath(m_dir);
        const QString path = QDir(m_dir).filePath(name);
        const QImage image = m_view.grabWindow();
        const bool saved = image.save(path);
        const auto [mean, deviation] = meanAndDeviation(image);
        std::fprintf(stderr, "screenshot %s: %s, %dx%d, mean %.3f, deviation %.3f\n", qPrintable(path),
                     saved ? "saved" : "not saved", image.width(), image.height(), mean, deviation);
        if (!saved || mean < 0.03 || deviation < 0.03) {
            *why = QStringLiteral("%1: the picture is empty or flat").arg(name);
            return false;
        }
        return true;
    }

private:
    QQuickView &m_view;
    QString m_dir;
};

QString stream(const test::TestPanel &panel, const std::string &tail)
{
    return QString::fromStdString(panel.httpOrigin()
                                  + test::TestPanel::streamTarget("live", test::kDemoUser, test::kDemoPassword, tail));
}

int run(const QString &dir)
{
    test::ScopedLocalStore store;
    blockingWait(LocalStorage::setStreamQuality(QStringLiteral("SD")));
    Controller::instance().setLiveMode(true);

    test::PanelOptions options;
    options.media = true;
    test::TestPanel panel(options);

    // No sound card here: the engine plays without audio output.
    VideoScreenAndroidState::services().createEngine = []() -> std::shared_ptr<MediaEngine> {
        return makeEngine<MpvEngine>(MpvEngineOptions{.video = true, .audio = false});
    };

    ui::loadApplicationFonts();
    registerShellQmlTypes();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.engine()->addImportPath(QStringLiteral(LUNOR_BIN_DIR "/../qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::black);
    view.setInitialProperties({{QStringLiteral("url"), stream(panel, "105.ts")}});
    view.setSource(QUrl(QStringLiteral("qrc:/Lunor/widgets/video_screen_android.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const auto &error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return fail(QStringLiteral("the view did not load"));
    }
    // Full screen; without a window manager the request alone is ignored.
    view.showFullScreen();
    if (QScreen *screen = view.screen())
        view.setGeometry(screen->geometry());
    if (!QTest::qWaitForWindowExposed(&view))
        return fail(QStringLiteral("the window was not shown"));

    Host host(view, dir);
    QString why;
    if (!host.shoot(QStringLiteral("video_live_ts.png"), &why))
        return fail(why);

    detach(host.state()->swapToUrl(stream(panel, "105.m3u8")), "swap");
    if (!host.shoot(QStringLiteral("video_hls_variant.png"), &why))
        return fail(why);
    MediaEngine *engine = host.state()->playerObject();
    if (!engine || engine->videoWidth() != 512 || engine->videoHeight() != 288)
        return fail(QStringLiteral("the HLS stream is not the 512x288 variant (%1x%2)")
                        .arg(engine ? engine->videoWidth() : 0)
                        .arg(engine ? engine->videoHeight() : 0));

    detach(host.state()->swapToUrl(stream(panel, "108.ts")), "swap");
    if (!host.shoot(QStringLiteral("video_zap_ts.png"), &why))
        return fail(why);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lunor-live-tests"));
    QGuiApplication::setOrganizationName(QStringLiteral("lunor"));
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 2)
        return fail(QStringLiteral("usage: video_window_host SCREENSHOT_DIR"));
    return run(QString::fromLocal8Bit(argv[1]));
}
