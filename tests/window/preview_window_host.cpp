// Window tests of the channel previews: the application root in a real window against
// the test panel, with the edge-case account limited to one live stream at a time, so that
// any moment with two of our streams open shows up as a refusal. Keeps screenshots.
//
//   preview_window_host home DIR      "/home" at 1280x720: the preview tile plays the
//                                     selected channel; quick selection changes open
//                                     only the last one; the guide over Home stops the
//                                     tile and Back starts it again; never a refusal
//   preview_window_host portrait DIR  400x800: a tap on a channel row opens the channel
//                                     preview with its day tabs, playing; its
//                                     fullscreen button opens the player on that
//                                     channel, which plays without a refusal

#include "main/app_entry.h"
#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "screens/player/channel_preview_state.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/http.h"
#include "widgets/live_preview.h"
#include "widgets/video/mpv_engine.h"
#include "widgets/video_screen_android.h"

#include "platform/linux_services.h"
#include "platform/preferences.h"
#include "platform/registry.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include "video_shots.h"
#include "panel_host.h"
#include "window_host.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <memory>

using namespace lunor;
using namespace lunor::test::window;

namespace {

// The stream id at the end of a live address or panel path ("…/104.ts" → "104").
QString streamIdOf(const QString &address)
{
    const QString last = address.section(QLatin1Char('/'), -1);
    return last.section(QLatin1Char('.'), 0, 0);
}

// The live TS streams the panel was asked for since the last clear, and whether any
// was refused.
struct LiveRequests
{
    QStringList ids;
    bool refused = false;
};

LiveRequests liveRequests(const test::TestPanel &panel)
{
    LiveRequests r;
    for (const auto &entry : panel.log("/live/")) {
        const QString path = QString::fromStdString(entry.path);
        if (!path.endsWith(QLatin1String(".ts")))
            continue;
        r.ids.append(streamIdOf(path));
        if (entry.status == 403)
            r.refused = true;
    }
    return r;
}

QString selectedChannelUrl()
{
    const ListModelPtr c = Controller::instance().selectedChannel(ListProvider::instance().list());
    return c ? c->url() : QString();
}

LivePreviewState *tileState(QQuickView &view)
{
    QQuickItem *tile = findItem(view, "livePreviewTile");
    return tile ? tile->property("previewState").value<LivePreviewState *>() : nullptr;
}

int homeMode(QQuickView &view, const QString &dir, test::TestPanel &panel)
{
    Controller::instance().setLiveMode(true);
    Controller::instance().setSkipNextAutoStart(true);
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/home"));
    if (!waitUntil([] { return settledOn(QStringLiteral("Home")); }))
        return fail("Home did not come in");
    if (!waitUntil([] { return ListProvider::instance().count() > 3; }, 20000))
        return fail("the channel list did not load");
    QTest::qWait(300);
    QTest::keyClick(&view, Qt::Key_Down);
    if (!waitUntil([&] { return tileState(view) != nullptr; }))
        return fail("no preview tile at 1280x720");

    // It plays the selected channel.
    LivePreviewState *tile = tileState(view);
    if (!waitUntil([&] { return tile->isReady(); }, test::kVideoWaitMs))
        return fail(tile->isFailed() ? "the tile failed" : "the tile did not start");
    if (tile->url() != selectedChannelUrl())
        return fail("the tile does not play the selected channel");
    auto *video = qobject_cast<VideoView *>(findItem(view, "livePreviewVideo"));
    QString why;
    if (!video || !test::shootPicture(view, *video, dir, QStringLiteral("preview_home_tile.png"), QString(), &why))
        return fail(why.isEmpty() ? "the tile drew nothing" : qPrintable(why));

    // Quick changes: only the channel the selection stops on opens.
    panel.clearLog();
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&view, Qt::Key_Down);
        QTest::qWait(150);
    }
    const QString last = selectedChannelUrl();
    if (!waitUntil([&] { return tile->isReady() && tile->url() == last; }, test::kVideoWaitMs))
        return fail("the tile did not start the last channel");
    LiveRequests asked = liveRequests(panel);
    if (asked.ids != QStringList{streamIdOf(last)}) {
        std::fprintf(stderr, "streams asked: %s\n", qPrintable(asked.ids.join(u',')));
        return fail("quick selection changes opened other channels than the last");
    }
    if (asked.refused)
        return fail("a stream was refused while the selection moved");

    // The guide over Home stops the tile; Back starts it again.
    QQuickItem *guideEntry = findItem(view, "railGuide");
    if (!guideEntry)
        return fail("no guide entry on the rail");
    click(view, guideEntry);
    if (!waitUntil([] { return settledOn(QStringLiteral("EpgGuide")); }))
        return fail("the guide did not open over Home");
    if (!waitUntil([&] { return !tile->isReady() && tile->playerObject() == nullptr; }, 2000))
        return fail("the tile still plays under the guide");
    panel.clearLog();
    QTest::qWait(1500);
    if (!liveRequests(panel).ids.isEmpty())
        return fail("the covered tile opened a stream");
    shoot(view, dir, QStringLiteral("preview_home_guide.png"));
    ui::Navigator::instance().maybePop();
    if (!waitUntil([] { return settledOn(QStringLiteral("Home")); }))
        return fail("Back did not return to Home");
    if (!waitUntil([&] { return tile->isReady(); }, test::kVideoWaitMs))
        return fail("the tile did not start again after Back");
    asked = liveRequests(panel);
    if (asked.refused || asked.ids != QStringList{streamIdOf(last)})
        return fail("Back did not reopen just the selected channel, or it was refused");
    video = qobject_cast<VideoView *>(findItem(view, "livePreviewVideo"));
    if (!video || !test::shootPicture(view, *video, dir, QStringLiteral("preview_home_back.png"), QString(), &why))
        return fail(why.isEmpty() ? "the tile drew nothing after Back" : qPrintable(why));
    return 0;
}

int portraitMode(QQuickView &view, const QString &dir, test::TestPanel &panel)
{
    Controller &c = Controller::instance();
    c.setLiveMode(true);
    c.setSkipNextAutoStart(true);
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/home"));
    if (!waitUntil([] { return settledOn(QStringLiteral("Home")); }))
        return fail("Home did not come in");
    if (!waitUntil([] { return ListProvider::instance().count() > 3; }, 20000))
        return fail("the channel list did not load");
    c.setSelectedChannelIndex(-1);
    QTest::qWait(800);
    QQuickItem *row = findItem(view, "channelRow1");
    if (!row)
        return fail("no second channel row");
    panel.clearLog();
    click(view, row);
    if (!waitUntil([] { return settledOn(QStringLiteral("ChannelPreview")); }))
        return fail("a tap on a row did not open the channel preview");
    QQuickItem *screen = findItem(view, "channelPreview");
    auto *st = screen ? screen->property("previewState").value<ChannelPreviewState *>() : nullptr;
    if (!st || !st->channel())
        return fail("the preview has no channel");
    const QString url = st->channel()->url();
    if (!findItem(view, "previewDayTabs") || st->dayLabels().isEmpty())
        return fail("the preview shows no day tabs");
    if (!waitUntil([&] { return !st->isLoading() || st->isFailed(); }, test::kVideoWaitMs) || st->isFailed())
        return fail("the preview did not play");
    auto *video = qobject_cast<VideoView *>(findItem(view, "previewVideo"));
    QString why;
    if (!video || !test::shootPicture(view, *video, dir, QStringLiteral("preview_portrait.png"), QString(), &why))
        return fail(why.isEmpty() ? "the preview drew nothing" : qPrintable(why));

    // Fullscreen: the player on that channel, never refused.
    QQuickItem *fullscreen = findItem(view, "previewFullscreen");
    if (!fullscreen)
        return fail("no fullscreen button");
    click(view, fullscreen);
    if (!waitUntil([] { return settledOn(QStringLiteral("Player")); }, 20000))
        return fail("fullscreen did not open the player");
    if (c.selectedChannelIndex() != 1)
        return fail("the player's channel is not the selection");
    VideoView *player = nullptr;
    waitUntil([&] { return (player = qobject_cast<VideoView *>(findItem(view, "videoView"))) != nullptr; });
    if (!player || !test::shootPicture(view, *player, dir, QStringLiteral("preview_portrait_player.png"), QString(), &why))
        return fail(why.isEmpty() ? "the player drew nothing" : qPrintable(why));
    const LiveRequests asked = liveRequests(panel);
    if (asked.refused)
        return fail("a stream was refused on the way to the player");
    if (asked.ids.isEmpty() || asked.ids.last() != streamIdOf(url))
        return fail("the player did not open the previewed channel");
    if (findItem(view, "errorPanel"))
        return fail("the player shows an error");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    HostApplication app(argc, argv);
    const auto [mode, dir] = hostArgs(argc, argv);
    if (dir.isEmpty())
        return fail("usage: preview_window_host home|portrait SCREENSHOT_DIR");

    test::PanelOptions options;
    options.media = true;
    test::TestPanel panel(options);
    panel.userLimit(test::kEdgeUser, 1);
    if (!signInAgainst(panel))
        return fail("the panel origin was refused");
    // No sound card here.
    const auto silentEngine = []() -> std::shared_ptr<MediaEngine> {
        return makeEngine<MpvEngine>(MpvEngineOptions{.video = true, .audio = false});
    };
    VideoScreenAndroidState::services().createEngine = silentEngine;
    LivePreviewState::services().createEngine = silentEngine;
    ChannelPreviewState::services().createEngine = silentEngine;
    page_transitions::setReduceMotionSource([] { return true; });

    int rc = 0;
    {
        QQuickView view;
        if (const int failed = showApplication(view, mode == QLatin1String("portrait") ? QSize(400, 800) : QSize(1280, 720)))
            return failed;
        if (mode == QLatin1String("home"))
            rc = homeMode(view, dir, panel);
        else if (mode == QLatin1String("portrait"))
            rc = portraitMode(view, dir, panel);
        else
            rc = fail("unknown mode");
        endOnLogin(200);
    }
    return rc;
}
