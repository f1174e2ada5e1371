// Window test of what the player draws over the picture, against the test panel in a
// real window: the information bar with the panel's guide, the refusal panel of the
// always-refused channel, a stream the panel answers 404 and its Retry, the film
// transport bar with a +10 s seek, and the resume prompt answered with the remote.
// Screenshots:
//
//   player_info_bar.png      live channel 1: "LIVE", the programme on air, "Next: ..."
//   player_refused.png       stream 113: the refusal's title and sentence, My account, Retry
//   player_not_found.png     stream 102 answered 404: "Failed to load stream", Retry
//   player_retried.png       Retry once the panel serves stream 102 again
//   player_film_seek.png     a film: the transport bar and the +10 s seek overlay
//   player_resume_prompt.png the film reopened after 0:25: "Resume from 0:25?"
//   player_second_screen.png a second player screen, drawn as the first
//
//   player_overlays_window_host SCREENSHOT_DIR

#include "support/fake_engine.h"
#include "support/panel_fixture.h"
#include "video_shots.h"

#include "focusNodes/controller.h"
#include "model/list.h"
#include "model/vod.h"
#include "platform/ui/fonts.h"
#include "providers/list_provider.h"
#include "screens/player/player_qml_types.h"
#include "screens/player/player_state.h"
#include "services/sablewave_account.h"
#include "services/sablewave_backend.h"
#include "utils/async.h"
#include "utils/http.h"
#include "utils/json.h"
#include "widgets/shell_qml_types.h"
#include "widgets/video/mpv_engine.h"
#include "widgets/video/video_view.h"
#include "widgets/video_screen_android.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace lunor;

namespace {

constexpr int kChannels = 3;

using test::fail;
using test::kVideoWaitMs;

QString stream(const test::TestPanel &panel, const char *kind, const std::string &tail)
{
    return QString::fromStdString(panel.httpOrigin()
                                  + test::TestPanel::streamTarget(kind, test::kEdgeUser, test::kEdgePassword, tail));
}

QString live(const test::TestPanel &panel, int streamId)
{
    return stream(panel, "live", std::to_string(streamId) + ".ts");
}

// Messages of the views: a TypeError or a failed binding fails the test.
QStringList &viewWarnings()
{
    static QStringList w;
    return w;
}

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("TypeError")) || message.contains(QLatin1String(".qml:"))))
        viewWarnings().append(message);
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

class Screen
{
public:
    Screen(const QString &url, const QString &name)
    {
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.engine()->addImportPath(QStringLiteral(LUNOR_BIN_DIR "/../qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setColor(Qt::black);
        view.setInitialProperties({{QStringLiteral("url"), url}, {QStringLiteral("name"), name}});
        view.setSource(QUrl(QStringLiteral("qrc:/Lunor/screens/player/player_screen.qml")));
    }
    bool show()
    {
        if (view.status() != QQuickView::Ready) {
            for (const auto &error : view.errors())
                std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            return false;
        }
        view.showFullScreen();
        if (QScreen *screen = view.screen())
            view.setGeometry(screen->geometry());
        view.requestActivate();
        return QTest::qWaitForWindowExposed(&view);
    }
    PlayerState *player() const { return view.rootObject()->property("playerState").value<PlayerState *>(); }
    VideoScreenAndroidState *video() const
    {
        return view.rootObject()->property("videoState").value<VideoScreenAndroidState *>();
    }
    VideoView *videoView() const { return view.rootObject()->findChild<VideoView *>(QStringLiteral("videoView")); }
    QQuickItem *item(const char *name) const { return view.rootObject()->findChild<QQuickItem *>(QLatin1String(name)); }
    QString text(const char *name) const
    {
        QQuickItem *i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    // Shown: visible itself and in every parent, and not faded out.
    bool shown(const char *name) const
    {
        QQuickItem *i = item(name);
        return i && i->isVisible() && i->opacity() > 0.5;
    }

    QQuickView view;
};

// Keeps a picture of the window (no video frames needed: panels over no picture).
bool keep(QQuickWindow &window, const QString &dir, const QString &name, QString *why)
{
    QTest::qWait(400); // the fades end
    QDir().mkpath(dir);
    const QImage image = window.grabWindow();
    const QString path = QDir(dir).filePath(name);
    const bool saved = image.save(path);
    const auto [mean, deviation] = test::meanAndDeviation(image);
    std::fprintf(stderr, "screenshot %s: %s, mean %.3f, deviation %.3f\n", qPrintable(path),
                 saved ? "saved" : "not saved", mean, deviation);
    if (!saved || deviation < 0.01) {
        *why = name + QStringLiteral(": the picture is empty or flat");
        return false;
    }
    return true;
}

bool waitOpened(VideoScreenAndroidState *s, const QString &address)
{
    return QTest::qWaitFor([&] { return s->currentUrl() == address && s->ready() && !s->hasError(); }, kVideoWaitMs);
}

int run(const QString &dir)
{
    qInstallMessageHandler(collectWarnings);
    test::ScopedLocalStore store;
    Controller::instance().setLiveMode(true);

    test::PanelOptions options;
    options.media = true;
    test::TestPanel panel(options);

    // The panel's guide of stream 101, through the panel's own channel list.
    HttpClient::setTestCaFile(QString::fromStdString(panel.caPath()));
    if (!SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel.httpsOrigin()))))
        return fail(QStringLiteral("the panel's origin was not taken"));
    Json panelList;
    try {
        panelList = blockingWait(SablewaveBackend::playlist(QString::fromLatin1(test::kEdgeUser),
                                                           QString::fromLatin1(test::kEdgePassword)));
    } catch (const std::exception &e) {
        return fail(QStringLiteral("no channel list: %1").arg(QString::fromUtf8(e.what())));
    }
    EpgList guide;
    for (std::size_t i = 0; i < panelList.size(); ++i) {
        const ListModel channel = ListModel::fromJson(panelList.at(i));
        if (channel.id() == QLatin1String("101"))
            guide = channel.epg();
    }
    if (!guide || guide->empty())
        return fail(QStringLiteral("the panel's guide of stream 101 is empty"));

    ChannelVector channels;
    for (int i = 1; i <= kChannels; ++i) {
        auto channel = std::make_shared<ListModel>(ListModel::fromJson(
            Json::object({{QStringLiteral("id"), QString::number(100 + i)},
                          {QStringLiteral("channel_number"), QString::number(i)},
                          {QStringLiteral("channel_name"), QStringLiteral("Test channel %1").arg(i)},
                          {QStringLiteral("channel_url"), live(panel, 100 + i)}})));
        if (i == 1)
            channel->setEpg(guide);
        channels.push_back(std::move(channel));
    }
    ListProvider::instance().updateListModel(makeChannelList(std::move(channels)));

    VideoScreenAndroidState::services().createEngine = []() -> std::shared_ptr<MediaEngine> {
        return makeEngine<MpvEngine>(MpvEngineOptions{.video = true, .audio = false});
    };
    // No account is signed in: the profile stays as it is.
    VideoScreenAndroidState::services().refreshProfile = []() -> QCoro::Task<> { co_return; };
    PlayerState::services().loadVods = []() -> QCoro::Task<VodList> { co_return makeVodList({}); };
    PlayerState::services().reportChannelOpen = [](QString) {};
    PlayerState::services().reportVodOpen = [](QString) {};

    ui::loadApplicationFonts();
    registerShellQmlTypes();
    registerPlayerQmlTypes();

    QString why;
    {
        Screen screen(live(panel, 101), QStringLiteral("1. Test channel 1"));
        if (!screen.show())
            return fail(QStringLiteral("the screen did not load"));
        PlayerState *p = screen.player();
        VideoScreenAndroidState *s = screen.video();

        // --- The information bar with the panel's guide ---------------------------------
        if (!waitOpened(s, live(panel, 101)))
            return fail(QStringLiteral("channel 1 did not open"));
        if (p->programTitle().isEmpty() || p->nextTitle().isEmpty())
            return fail(QStringLiteral("no programme on air or next in the panel's guide"));
        // The bar hides 5 s after the start: the title pill brings it back for 8 s.
        if (!p->miniEpgVisible())
            p->toggleMiniEpg();
        if (!QTest::qWaitFor([&] { return screen.shown("infoBar"); }, 5000))
            return fail(QStringLiteral("the information bar is not shown"));
        if (screen.text("programTitle") != p->programTitle()
            || screen.text("nextTitle") != QStringLiteral("Next: ") + p->nextTitle())
            return fail(QStringLiteral("the information bar shows \"%1\" / \"%2\"")
                            .arg(screen.text("programTitle"), screen.text("nextTitle")));
        if (!test::shootPicture(screen.view, *screen.videoView(), dir, QStringLiteral("player_info_bar.png"),
                                QStringLiteral(", on air \"%1\"").arg(p->programTitle()), &why))
            return fail(why);

        // --- The always-refused channel ---------------------------------------------------
        detach(s->swapToUrl(live(panel, 113)), "swap");
        if (!QTest::qWaitFor([&] { return s->hasError() && s->hasRefusal(); }, kVideoWaitMs))
            return fail(QStringLiteral("the refused stream shows no refusal"));
        const RefusalMessage refusal =
            sablewave_logic::refusalMessage(QStringLiteral("max_connections"), SablewaveBackend::maxConnections);
        if (screen.text("errorTitle") != refusal.title || screen.text("errorMessage") != refusal.message)
            return fail(QStringLiteral("the refusal panel's texts: \"%1\" / \"%2\"")
                            .arg(screen.text("errorTitle"), screen.text("errorMessage")));
        if (screen.shown("accountAction") != refusal.account || !screen.shown("retryAction"))
            return fail(QStringLiteral("the refusal panel's actions"));
        if (!keep(screen.view, dir, QStringLiteral("player_refused.png"), &why))
            return fail(why);

        // --- A stream answered 404, and Retry once it is served again -------------------------
        panel.streamMode(102, "notfound");
        detach(s->swapToUrl(live(panel, 102)), "swap");
        if (!QTest::qWaitFor([&] { return s->currentUrl() == live(panel, 102) && s->hasError(); }, kVideoWaitMs))
            return fail(QStringLiteral("the 404 stream shows no error"));
        QTest::qWait(1500); // the probe's answer (a 404 without a reason) changes nothing
        if (screen.text("errorTitle") != QStringLiteral("Failed to load stream") || screen.shown("accountAction")
            || !screen.shown("retryAction"))
            return fail(QStringLiteral("the 404 panel: \"%1\"").arg(screen.text("errorTitle")));
        if (!keep(screen.view, dir, QStringLiteral("player_not_found.png"), &why))
            return fail(why);
        panel.streamMode(102, "normal");
        QTest::keyClick(&screen.view, Qt::Key_Return); // the lone Retry
        if (!waitOpened(s, live(panel, 102)))
            return fail(QStringLiteral("Retry did not play the stream"));
        if (!test::shootPicture(screen.view, *screen.videoView(), dir, QStringLiteral("player_retried.png"), {}, &why))
            return fail(why);

        // --- A film: the transport bar and +10 s ----------------------------------------
        const QString filmA = stream(panel, "movie", "2002.mp4");
        const QString filmB = stream(panel, "movie", "2003.mp4");
        p->swapToChannel(false, QStringLiteral("Film A"), filmA);
        if (!waitOpened(s, filmA))
            return fail(QStringLiteral("the film did not open"));
        if (!QTest::qWaitFor([&] { return screen.shown("vodBottomBar"); }, 5000))
            return fail(QStringLiteral("the transport bar is not shown"));
        const qint64 before = s->currentPositionMs();
        QTest::keyClick(&screen.view, Qt::Key_Right);
        if (!s->seekOverlayVisible())
            return fail(QStringLiteral("no seek overlay after +10 s"));
        if (!QTest::qWaitFor([&] { return s->currentPositionMs() >= before + 9000; }, kVideoWaitMs))
            return fail(QStringLiteral("+10 s did not move the position"));
        if (!test::shootPicture(screen.view, *screen.videoView(), dir, QStringLiteral("player_film_seek.png"), {},
                                &why))
            return fail(why);

        // --- Closed at 0:25, reopened: the prompt, answered with the remote ----------------
        s->seekToAbsoluteMs(25'000);
        if (!QTest::qWaitFor([&] { return s->currentPositionMs() >= 25'000; }, kVideoWaitMs))
            return fail(QStringLiteral("the film did not reach 0:25"));
        s->playOrPause(); // paused at 0:25
        QTest::qWait(500);
        p->swapToChannel(false, QStringLiteral("Film B"), filmB);
        if (!waitOpened(s, filmB))
            return fail(QStringLiteral("the second film did not open"));
        p->swapToChannel(false, QStringLiteral("Film A"), filmA);
        if (!QTest::qWaitFor([&] { return s->currentUrl() == filmA && s->resumePromptAt() >= 0; }, kVideoWaitMs))
            return fail(QStringLiteral("no resume prompt on reopening the film"));
        if (screen.text("resumeQuestion") != QStringLiteral("Resume from 0:25?"))
            return fail(QStringLiteral("the prompt reads \"%1\"").arg(screen.text("resumeQuestion")));
        // The bar fades out (200 ms) as the prompt comes in.
        if (!QTest::qWaitFor([&] { return !screen.shown("vodBottomBar"); }, 1000))
            return fail(QStringLiteral("the transport bar shows under the resume prompt"));
        QTest::keyClick(&screen.view, Qt::Key_Left);
        if (s->resumeSelection() != 0)
            return fail(QStringLiteral("Left did not choose Start over"));
        QTest::keyClick(&screen.view, Qt::Key_Right);
        if (!keep(screen.view, dir, QStringLiteral("player_resume_prompt.png"), &why))
            return fail(why);
        QTest::keyClick(&screen.view, Qt::Key_Return);
        if (s->resumePromptAt() >= 0)
            return fail(QStringLiteral("select did not answer the prompt"));
        if (!QTest::qWaitFor([&] { return s->currentPositionMs() >= 24'000; }, kVideoWaitMs))
            return fail(QStringLiteral("Resume did not seek to 0:25"));
    }

    // --- A second player screen in the same process draws as the first ---------------------
    Controller::instance().setLiveMode(true);
    viewWarnings().clear();
    {
        Screen screen(live(panel, 101), QStringLiteral("1. Test channel 1"));
        if (!screen.show())
            return fail(QStringLiteral("the second screen did not load"));
        if (!waitOpened(screen.video(), live(panel, 101)))
            return fail(QStringLiteral("the second screen did not play"));
        if (!test::shootPicture(screen.view, *screen.videoView(), dir, QStringLiteral("player_second_screen.png"), {},
                                &why))
            return fail(why);
    }
    if (!viewWarnings().isEmpty())
        return fail(QStringLiteral("the second screen logged: ") + viewWarnings().join(QStringLiteral(" | ")));
    SablewaveBackend::setOriginForTests(QUrl());
    HttpClient::setTestCaFile(QString());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return test::runVideoHost(argc, argv, "player_overlays_window_host", run);
}
