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
#include "video_shots.h"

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
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

using namespace lunor;

namespace {

using test::fail;
using test::kVideoWaitMs;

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
        if (!QTest::qWaitFor([&] { return s->ready() || s->hasError(); }, kVideoWaitMs) || s->hasError()) {
            *why = QStringLiteral("%1: the stream did not open").arg(name);
            return false;
        }
        return test::shootPicture(m_view, *v, m_dir, name, QString(), why);
    }

private:
    QQuickView &m_view;
    QString m_dir;
};

QString stream(const test::TestPanel &panel, const std::string &tail)
{
    return QString::fromStdString(panel.httpOrigin()
                                  + test::TestPanel::streamTarget("live", test::kEdgeUser, test::kEdgePassword, tail));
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
    return test::runVideoHost(argc, argv, "video_window_host", run);
}
