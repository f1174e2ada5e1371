// Window tests of the player's channel rail and its tools: the application root in a
// real window against the test panel, time on a virtual clock that starts at the real
// time. Keeps screenshots of what it saw.
//
//   player_rail_window_host landscape DIR  1280x720, live on the first channel: Left
//                                          opens the rail on it, a held Right jumps 11
//                                          cards, Select on another card plays it (its
//                                          picture shows), the "Recently Watched" chip
//                                          lists the live channels watched; then the
//                                          MKV film's audio button lists its three
//                                          tracks and "GER" becomes the engine's track,
//                                          marked when the dialog opens again
//   player_rail_window_host portrait DIR   390x844: the overflow menu's "Sleep Timer",
//                                          15 minutes: the badge shows "15m", and the
//                                          player leaves for Home once the clock has
//                                          moved 15 minutes
//   player_rail_window_host catchup DIR    1024x480: a recorded programme of channel
//                                          101 plays in film mode; the list button opens
//                                          the film panel, Up and Down on its pane scroll
//                                          it; the pane's Play opens the film in a player
//                                          of its own, which stays in film mode: Right
//                                          seeks and shows the seek overlay

#include "main/app_entry.h"
#include "focusNodes/controller.h"
#include "platform/linux_services.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "screens/player/player_route.h"
#include "screens/player/player_state.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/display_title.h"
#include "utils/http.h"
#include "widgets/player/player_channel_overlay.h"
#include "widgets/sw_catchup.h"
#include "widgets/video/mpv_engine.h"
#include "widgets/video/video_view.h"
#include "widgets/video_screen_android.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include "video_shots.h"
#include "panel_host.h"
#include "window_host.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <memory>

using namespace lunor;
using namespace lunor::test::window;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<VirtualClock> g_clock;
std::unique_ptr<test::TestPanel> g_panel;

QString topScreen()
{
    ui::Route *top = ui::Navigator::instance().currentRoute();
    return top ? top->screen() : QString();
}

QString stream(const char *kind, const std::string &tail)
{
    return QString::fromStdString(g_panel->httpOrigin()
                                  + test::TestPanel::streamTarget(kind, test::kEdgeUser, test::kEdgePassword, tail));
}

// Opens the player over Home on `url` and waits until it plays.
bool openPlayer(const QString &url, const QString &name, bool live)
{
    Controller::instance().setLiveMode(live);
    player::openPlayer(ui::Navigator::instance(), url, name, std::nullopt, true);
    if (!waitUntil([] { return settledOn(QStringLiteral("Player")); }, 20000))
        return false;
    return waitUntil(
        [&] {
            PlayerState *p = PlayerState::activePlayer();
            VideoScreenAndroidState *v = p ? p->video() : nullptr;
            return v && v->currentUrl() == url && v->ready() && !v->hasError();
        },
        test::kVideoWaitMs);
}

VideoView *videoView(QQuickView &view)
{
    return qobject_cast<VideoView *>(findItem(view, "videoView"));
}

void sendRepeat(QQuickView &view, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&view, &press);
}

// Moves the virtual clock in minute steps, letting the window draw in between.
void advance(std::chrono::milliseconds by)
{
    for (std::chrono::milliseconds done{0}; done < by; done += 60s) {
        g_clock->advance(std::min<std::chrono::milliseconds>(60s, by - done));
        QTest::qWait(20);
    }
}

QString titleOf(int playlistIndex)
{
    const ListModelPtr channel = Controller::channelAt(ListProvider::instance().list(), playlistIndex);
    return channel ? display_title::displayTitle(channel->number(), channel->name()) : QString();
}

QString focusedCardTitle(QQuickView &view)
{
    QQuickItem *card = findItem(view, "railFocusedCard");
    QQuickItem *title = card ? findItem(card, QStringLiteral("railCardTitle")) : nullptr;
    return title ? title->property("text").toString() : QString();
}

int landscapeMode(QQuickView &view, const QString &dir)
{
    const ChannelList list = ListProvider::instance().list();
    if (!list || list->size() < 13)
        return fail("the panel's 13 channels did not load");
    // Watched before: the first channel and a film (not live).
    blockingWait(LocalStorage::addRecentlyWatched({list->at(0)->id(), titleOf(0), list->at(0)->url(), {}, true}));
    blockingWait(LocalStorage::addRecentlyWatched({QStringLiteral("2001"), QStringLiteral("Film"),
                                                   stream("movie", "2001.mkv"), {}, false}));

    Controller::instance().setSelectedChannelIndex(0);
    if (!openPlayer(list->at(0)->url(), titleOf(0), true))
        return fail("the first channel did not play");
    PlayerState *p = PlayerState::activePlayer();

    // Left: the rail, focused on the channel playing.
    QTest::keyClick(&view, Qt::Key_Left);
    if (!waitUntil([&] { return p->channelsOpen() && findItem(view, "railFocusedCard"); })) {
        std::fprintf(stderr, "open %d, rows %d, model rows %d, channels %d\n", p->channelsOpen(), p->overlayRowCount(),
                     p->railRows()->rowCount(), int(p->channels() ? p->channels()->size() : 0));
        return fail("Left did not open the rail");
    }
    QTest::qWait(400);
    if (p->overlayIndex() != 0 || focusedCardTitle(view) != titleOf(0))
        return fail("the rail is not focused on the channel playing");
    if (Controller::instance().visibleOverlayCards() != 11)
        return fail("a 1280 wide rail does not fit 11 cards");
    shoot(view, dir, QStringLiteral("player_rail.png"));

    // A held Right jumps a screenful.
    QTest::keyPress(&view, Qt::Key_Right);
    g_clock->advance(150ms);
    sendRepeat(view, Qt::Key_Right);
    QTest::keyRelease(&view, Qt::Key_Right);
    if (p->overlayIndex() != 12)
        return fail("a held Right did not jump a screenful (11 cards)");
    QTest::qWait(400);
    if (focusedCardTitle(view) != titleOf(12))
        return fail("the focused card is not the one jumped to");
    shoot(view, dir, QStringLiteral("player_rail_jump.png"));

    // Select on another card plays it (not the panel's always-refused stream 113), with
    // a picture of its own.
    const int target = list->at(10)->id() == QLatin1String("113") ? 9 : 10;
    for (int i = 12; i > target; --i)
        QTest::keyClick(&view, Qt::Key_Left);
    if (p->overlayIndex() != target)
        return fail("Left did not step back");
    const QString address = list->at(target)->url();
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil([&] {
            VideoScreenAndroidState *v = p->video();
            return !p->channelsOpen() && v && v->currentUrl() == address && v->ready() && !v->hasError();
        },
                   test::kVideoWaitMs))
        return fail("Select did not play the card");
    if (p->currentName() != titleOf(target))
        return fail("the player does not name the card's channel");
    QString why;
    if (!test::shootPicture(view, *videoView(view), dir, QStringLiteral("player_rail_zapped.png"),
                            QStringLiteral(", playing \"%1\"").arg(titleOf(target)), &why))
        return fail(qPrintable(why));

    // "Recently Watched": the channel just chosen, then the first; no film.
    QTest::keyClick(&view, Qt::Key_Left);
    if (!waitUntil([&] { return p->channelsOpen() && findItem(view, "chipHistory"); }))
        return fail("the rail did not open again");
    QTest::qWait(300);
    click(view, findItem(view, "chipHistory"));
    if (!waitUntil([&] { return p->overlayFilter() == PlayerChannelOverlayFilter::History; }))
        return fail("the chip did not choose the history");
    const ChannelRows rows = p->overlayRows();
    if (rows->size() != 2 || rows->at(0).index != target || rows->at(1).index != 0)
        return fail("the history does not list the watched live channels, newest first");
    if (p->overlayIndex() != 0 || focusedCardTitle(view) != titleOf(target))
        return fail("the history is not focused on the channel playing");
    QTest::qWait(400);
    shoot(view, dir, QStringLiteral("player_rail_history.png"));
    click(view, findItem(view, "chipAll"));
    if (!waitUntil([&] { return p->overlayRowCount() == int(list->size()) && p->overlayIndex() == target; }))
        return fail("ALL did not bring every channel back on the one playing");
    QTest::keyClick(&view, Qt::Key_Escape);
    if (!waitUntil([&] { return !p->channelsOpen(); }))
        return fail("Escape did not close the rail");

    // The MKV film: three audio tracks; "GER" becomes the engine's track.
    const QString film = stream("movie", "2001.mkv");
    if (!openPlayer(film, QStringLiteral("The Long Voyage"), false))
        return fail("the MKV film did not play");
    p = PlayerState::activePlayer();
    VideoScreenAndroidState *video = p->video();
    if (!waitUntil([&] { return video->player() && video->player()->audioTracks().size() == 3; }, 20000))
        return fail("the engine does not report the film's three audio tracks");
    QQuickItem *audio = findItem(view, "audioButton");
    if (!audio)
        return fail("no audio button");
    click(view, audio);
    if (!waitUntil([] { return settledOn(QStringLiteral("AudioTracksDialog")); }))
        return fail("the audio button did not open the dialog");
    QStringList labels;
    for (int i = 0; i < 3; ++i) {
        QQuickItem *row = findItem(view, qPrintable(QStringLiteral("audioTrack%1").arg(i)));
        QQuickItem *label = row ? findItem(row, QStringLiteral("audioTrackLabel")) : nullptr;
        labels << (label ? label->property("text").toString() : QString());
    }
    if (labels != QStringList{QStringLiteral("ENG"), QStringLiteral("GER"), QStringLiteral("Director's commentary")}) {
        std::fprintf(stderr, "labels: %s\n", qPrintable(labels.join(QLatin1Char('|'))));
        return fail("the dialog does not list ENG, GER and the commentary");
    }
    int selectedRow = 0;
    const QList<EngineAudioTrack> before = video->player()->audioTracks();
    for (int i = 0; i < before.size(); ++i) {
        std::fprintf(stderr, "track %s %s%s\n", qPrintable(before[i].id), qPrintable(before[i].language),
                     before[i].selected ? " (selected)" : "");
        if (before[i].selected)
            selectedRow = i;
    }
    if (!findItem(view, qPrintable(QStringLiteral("audioTrack%1").arg(selectedRow)))->hasActiveFocus())
        return fail("the selected track does not hold the focus");
    shoot(view, dir, QStringLiteral("player_audio_tracks.png"));
    QString gerId;
    for (const EngineAudioTrack &t : video->player()->audioTracks()) {
        if (t.language == QLatin1String("ger"))
            gerId = t.id;
    }
    click(view, findItem(view, "audioTrack1"));
    if (!waitUntil([&] {
            for (const EngineAudioTrack &t : video->player()->audioTracks()) {
                if (t.selected)
                    return t.id == gerId;
            }
            return false;
        })) {
        for (const EngineAudioTrack &t : video->player()->audioTracks())
            std::fprintf(stderr, "track %s %s%s\n", qPrintable(t.id), qPrintable(t.language),
                         t.selected ? " (selected)" : "");
        return fail("choosing GER did not set the engine's audio track");
    }
    if (!waitUntil([] { return settledOn(QStringLiteral("Player")); }))
        return fail("the dialog did not close");

    // Opened again: GER is the marked track (its radio filled) and holds the focus.
    click(view, findItem(view, "audioButton"));
    if (!waitUntil([] { return settledOn(QStringLiteral("AudioTracksDialog")); }))
        return fail("the audio button did not open the dialog again");
    QTest::qWait(300);
    for (int i = 0; i < 3; ++i) {
        QQuickItem *row = findItem(view, qPrintable(QStringLiteral("audioTrack%1").arg(i)));
        if (!row || row->property("selected").toBool() != (i == 1))
            return fail("the dialog does not mark GER, the engine's current track");
    }
    if (!findItem(view, "audioTrack1")->hasActiveFocus())
        return fail("the marked track does not hold the focus");
    shoot(view, dir, QStringLiteral("player_audio_tracks_marked.png"));
    QTest::keyClick(&view, Qt::Key_Escape);
    if (!waitUntil([] { return settledOn(QStringLiteral("Player")); }))
        return fail("Escape did not close the dialog");
    return 0;
}

int portraitMode(QQuickView &view, const QString &dir)
{
    const ChannelList list = ListProvider::instance().list();
    if (!list || list->empty())
        return fail("the panel's channels did not load");
    Controller::instance().setSelectedChannelIndex(0);
    if (!openPlayer(list->at(0)->url(), titleOf(0), true))
        return fail("the first channel did not play");
    PlayerState *p = PlayerState::activePlayer();

    QQuickItem *more = findItem(view, "moreButton");
    if (!more)
        return fail("a 390 wide player has no overflow button");
    click(view, more);
    if (!waitUntil([] { return settledOn(QStringLiteral("PlayerOverflowSheet")); }))
        return fail("the overflow button did not open the sheet");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("player_overflow_sheet.png"));
    click(view, findItem(view, "overflow_sleep"));
    if (!waitUntil([&] { return settledOn(QStringLiteral("Player")) && p->sleepSheetOpen(); }))
        return fail("\"Sleep Timer\" did not open the sleep sheet");
    QTest::qWait(300);
    click(view, findItem(view, "sleepChip15"));
    if (!waitUntil([&] {
            QQuickItem *badge = findItem(view, "sleepBadgeText");
            return !p->sleepSheetOpen() && badge && badge->property("text").toString() == QLatin1String("15m");
        }))
        return fail("the badge does not show 15m");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("player_sleep_badge.png"));

    advance(14min);
    if (topScreen() != QLatin1String("Player") || p->sleepMinutesLeft() != 1)
        return fail("the player did not count down to the last minute");
    advance(1min);
    if (!waitUntil([] { return settledOn(QStringLiteral("Home")); }, 20000))
        return fail("the sleep timer did not leave the player for Home");
    shoot(view, dir, QStringLiteral("player_sleep_home.png"));
    return 0;
}

// The film player's road from catch-up: the programme plays as a film; the film panel's
// detail pane scrolls with Up and Down; its Play opens a film player that keeps film
// mode, so Right seeks with the overlay.
int catchupMode(QQuickView &view, const QString &dir)
{
    const ChannelList list = ListProvider::instance().list();
    ListModelPtr channel;
    for (std::size_t i = 0; list && i < list->size(); ++i) {
        if (list->at(i)->id() == QLatin1String("101"))
            channel = list->at(i);
    }
    if (!channel || !channel->epg())
        return fail("channel 101 has no guide");
    // A programme that ended within the archive and was recorded.
    std::optional<EPG> entry;
    const qint64 now = Clock::instance().wallNowMs();
    for (const EPG &e : *channel->epg()) {
        if (e.startMs() && e.stopMs() && *e.stopMs() < now - 60'000 && *e.startMs() > now - 2 * 86'400'000
            && e.title() != QLatin1String("Election Special"))
            entry = e;
    }
    if (!entry)
        return fail("no recorded programme of channel 101 within its archive");
    detach(sw_catchup::playCatchup(nullptr, channel, *entry), "catch-up");
    if (!waitUntil([] { return settledOn(QStringLiteral("Player")); }, 20000))
        return fail("the catch-up player did not open");
    PlayerState *p = PlayerState::activePlayer();
    if (!p || Controller::instance().liveMode()
        || !waitUntil([&] { return p->video() && p->video()->ready() && !p->video()->hasError(); }, test::kVideoWaitMs))
        return fail("the programme does not play in film mode");
    if (!p->currentUrl().contains(QLatin1String("/timeshift/")))
        return fail("the player does not play the archive");

    // The film panel (the top bar's list button), on a film with a description: Right to
    // the pane, Down and Up.
    Controller::instance().setSelectedVodIndex(0);
    if (!click(view, QStringLiteral("channelsButton")))
        return fail("the top bar has no list button");
    QQuickItem *pane = nullptr;
    if (!waitUntil([&] { pane = findItem(view, "vodDetailPane"); return p->channelsOpen() && pane && p->filmBrowser(); },
                   20000))
        return fail("the list button did not open the film panel with its detail pane");
    QTest::qWait(400);
    if (pane->property("contentHeight").toReal() <= pane->height())
        return fail("the detail pane has nothing to scroll");
    QTest::keyClick(&view, Qt::Key_Right);
    if (Controller::instance().currentFocusNode() != 1)
        return fail("Right did not move to the detail pane");
    QTest::keyClick(&view, Qt::Key_Down);
    if (!waitUntil([&] { return pane->property("contentY").toReal() > 10; }, 2000))
        return fail("Down did not scroll the detail pane");
    QTest::qWait(500);
    shoot(view, dir, QStringLiteral("player_film_panel_scrolled.png"));
    QTest::keyClick(&view, Qt::Key_Up);
    if (!waitUntil([&] { return pane->property("contentY").toReal() < 1; }, 2000))
        return fail("Up did not scroll the detail pane back");

    // The pane's Play: a film player of its own, in film mode.
    const VodList films = p->vods();
    if (!films || films->empty())
        return fail("the film panel lists no films");
    const QString film = films->at(0).url();
    QQuickItem *play = findItem(view, "vodPlay");
    if (!play)
        return fail("the detail pane has no Play");
    click(view, play);
    if (!waitUntil(
            [&] {
                PlayerState *q = PlayerState::activePlayer();
                return q && q != p && settledOn(QStringLiteral("Player")) && q->video() && q->video()->currentUrl() == film
                       && q->video()->ready() && !q->video()->hasError();
            },
            test::kVideoWaitMs))
        return fail("Play did not open the film");
    PlayerState *filmPlayer = PlayerState::activePlayer();
    QTest::qWait(300);
    if (Controller::instance().liveMode() || filmPlayer->liveMode())
        return fail("the film plays in live mode");
    QTest::keyClick(&view, Qt::Key_Right);
    if (!filmPlayer->video()->seekOverlayVisible() || !findItem(view, "seekOverlay"))
        return fail("Right shows no seek overlay on the film");
    QTest::qWait(150);
    shoot(view, dir, QStringLiteral("player_catchup_film_seek.png"));
    if (filmPlayer->channelsOpen())
        return fail("Right opened a panel instead of seeking");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    HostApplication app(argc, argv);
    const auto [mode, dir] = hostArgs(argc, argv);
    if (dir.isEmpty())
        return fail("usage: player_rail_window_host landscape|portrait|catchup SCREENSHOT_DIR");

    g_clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc());
    Clock::setInstance(g_clock);
    test::PanelOptions options;
    options.media = true;
    g_panel = std::make_unique<test::TestPanel>(options);
    if (!signInAgainst(*g_panel))
        return fail("the panel origin was refused");
    VideoScreenAndroidState::services().createEngine = []() -> std::shared_ptr<MediaEngine> {
        return makeEngine<MpvEngine>(MpvEngineOptions{.video = true, .audio = false});
    };
    page_transitions::setReduceMotionSource([] { return false; });

    QQuickView view;
    const QSize size = mode == QLatin1String("portrait")  ? QSize(390, 844)
                       : mode == QLatin1String("catchup") ? QSize(1024, 480)
                                                          : QSize(1280, 720);
    if (const int failed = showApplication(view, size))
        return failed;

    try {
        blockingWait(CatalogRepository::playlist());
    } catch (const std::exception &e) {
        return fail(e.what());
    }
    Controller::instance().setLiveMode(true);
    Controller::instance().setSkipNextAutoStart(true);
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/home"));
    if (!waitUntil([] { return settledOn(QStringLiteral("Home")); }, 20000))
        return fail("Home did not come in");

    int rc = 1;
    if (mode == QLatin1String("landscape"))
        rc = landscapeMode(view, dir);
    else if (mode == QLatin1String("portrait"))
        rc = portraitMode(view, dir);
    else if (mode == QLatin1String("catchup"))
        rc = catchupMode(view, dir);
    else
        rc = fail("unknown mode");
    if (rc != 0)
        shoot(view, dir, QStringLiteral("player_rail_failed_%1.png").arg(mode));
    g_panel.reset();
    return rc;
}
