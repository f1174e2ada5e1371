// Window test of the player screen: the whole screen, full window in a real X server,
// plays the test panel's live channels through libmpv's render API and zaps with keys
// sent to the window. Channel n of the list plays stream 100 + n, whose picture shows
// "CH n". Each step waits for the new channel to open and for frames to be drawn, keeps
// a screenshot and checks that the picture is neither black nor one flat colour:
//
//   player_live_ts.png      channel 1, as opened
//   player_channel_up.png   Up: channel 2 (the top bar shows with the zap, then hides)
//   player_channel_down.png Down twice: channel 12 (the list wraps)
//   player_digits.png       the digits 7 then 1.5 s: channel 7
//
//   player_window_host SCREENSHOT_DIR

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

using namespace lunor;

namespace {

constexpr int kChannels = 12;

using test::fail;
using test::kVideoWaitMs;

QString stream(const test::TestPanel &panel, int channel)
{
    return QString::fromStdString(panel.httpOrigin()
                                  + test::TestPanel::streamTarget("live", test::kEdgeUser, test::kEdgePassword,
                                                                  std::to_string(100 + channel) + ".ts"));
}

class Host
{
public:
    Host(QQuickView &view, const test::TestPanel &panel, QString dir)
        : m_view(view)
        , m_panel(panel)
        , m_dir(std::move(dir))
    {
    }

    PlayerState *player() const
    {
        return m_view.rootObject() ? m_view.rootObject()->property("playerState").value<PlayerState *>() : nullptr;
    }
    VideoScreenAndroidState *video() const
    {
        return m_view.rootObject() ? m_view.rootObject()->property("videoState").value<VideoScreenAndroidState *>()
                                   : nullptr;
    }
    VideoView *videoView() const
    {
        return m_view.rootObject() ? m_view.rootObject()->findChild<VideoView *>(QStringLiteral("videoView")) : nullptr;
    }

    // Waits until channel `channel` plays and a few more frames were drawn after the
    // top bar went, then keeps the picture and checks it.
    bool shoot(const QString &name, int channel, QString *why)
    {
        PlayerState *p = player();
        VideoScreenAndroidState *s = video();
        VideoView *v = videoView();
        if (!p || !s || !v) {
            *why = QStringLiteral("the screen did not load");
            return false;
        }
        const QString address = stream(m_panel, channel);
        if (!QTest::qWaitFor([&] { return p->currentUrl() == address; }, kVideoWaitMs)) {
            *why = QStringLiteral("%1: channel %2 was not chosen").arg(name).arg(channel);
            return false;
        }
        if (!QTest::qWaitFor([&] { return s->currentUrl() == address && (s->ready() || s->hasError()); }, kVideoWaitMs)
            || s->hasError()) {
            *why = QStringLiteral("%1: the stream did not open").arg(name);
            return false;
        }
        return test::shootPicture(m_view, *v, m_dir, name, QStringLiteral(", title \"%1\"").arg(p->currentName()), why);
    }

private:
    QQuickView &m_view;
    const test::TestPanel &m_panel;
    QString m_dir;
};

int run(const QString &dir)
{
    test::ScopedLocalStore store;
    Controller::instance().setLiveMode(true);

    test::PanelOptions options;
    options.media = true;
    test::TestPanel panel(options);

    ChannelVector channels;
    for (int i = 1; i <= kChannels; ++i) {
        channels.push_back(std::make_shared<ListModel>(ListModel::fromJson(
            Json::object({{QStringLiteral("id"), QString::number(100 + i)},
                          {QStringLiteral("channel_number"), QString::number(i)},
                          {QStringLiteral("channel_name"), QStringLiteral("Test channel %1").arg(i)},
                          {QStringLiteral("channel_url"), stream(panel, i)}}))));
    }
    ListProvider::instance().updateListModel(makeChannelList(std::move(channels)));

    // No sound card here: the engine plays without audio output. The film list stays
    // empty and nothing is reported (no account is signed in).
    VideoScreenAndroidState::services().createEngine = []() -> std::shared_ptr<MediaEngine> {
        return makeEngine<MpvEngine>(MpvEngineOptions{.video = true, .audio = false});
    };
    PlayerState::services().loadVods = []() -> QCoro::Task<VodList> { co_return makeVodList({}); };
    PlayerState::services().reportChannelOpen = [](QString) {};
    PlayerState::services().reportVodOpen = [](QString) {};

    ui::loadApplicationFonts();
    registerShellQmlTypes();
    registerPlayerQmlTypes();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.engine()->addImportPath(QStringLiteral(LUNOR_BIN_DIR "/../qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::black);
    view.setInitialProperties({{QStringLiteral("url"), stream(panel, 1)},
                               {QStringLiteral("name"), QStringLiteral("1. Test channel 1")}});
    view.setSource(QUrl(QStringLiteral("qrc:/Lunor/screens/player/player_screen.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const auto &error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return fail(QStringLiteral("the screen did not load"));
    }
    // Full screen; without a window manager the request alone is ignored.
    view.showFullScreen();
    if (QScreen *screen = view.screen())
        view.setGeometry(screen->geometry());
    view.requestActivate();
    if (!QTest::qWaitForWindowExposed(&view))
        return fail(QStringLiteral("the window was not shown"));

    Host host(view, panel, dir);
    QString why;
    if (!host.shoot(QStringLiteral("player_live_ts.png"), 1, &why))
        return fail(why);

    auto *topBar = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("topBar"));
    if (!topBar)
        return fail(QStringLiteral("no top bar"));
    QTest::keyClick(&view, Qt::Key_Up);
    // A zap shows the top bar again; it hides by itself.
    if (!topBar->isVisible())
        return fail(QStringLiteral("the top bar is not shown after a zap"));
    if (!host.shoot(QStringLiteral("player_channel_up.png"), 2, &why))
        return fail(why);
    if (!QTest::qWaitFor([&] { return !topBar->isVisible(); }, kVideoWaitMs))
        return fail(QStringLiteral("the top bar did not hide"));

    QTest::keyClick(&view, Qt::Key_Down);
    if (!host.shoot(QStringLiteral("player_channel_down_1.png"), 1, &why))
        return fail(why);
    QTest::keyClick(&view, Qt::Key_Down);
    if (!host.shoot(QStringLiteral("player_channel_down.png"), kChannels, &why))
        return fail(why);

    QTest::keyClick(&view, Qt::Key_7);
    if (host.player()->zapDigits() != QStringLiteral("7"))
        return fail(QStringLiteral("the typed digit is not shown"));
    if (!host.shoot(QStringLiteral("player_digits.png"), 7, &why))
        return fail(why);
    if (Controller::instance().selectedChannelIndex() != 6)
        return fail(QStringLiteral("the typed channel is not selected"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return test::runVideoHost(argc, argv, "player_window_host", run);
}
