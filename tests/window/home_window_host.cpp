// Window tests of the Home browser and the shared controls it brings: the application
// root in a real window against the test panel. Keeps screenshots of what it saw.
//
//   home_window_host widgets DIR   the series and account controls, the image views
//                                  (a served picture, one answering 404, an empty
//                                  address that requests nothing) and the skeleton;
//                                  a virtual game controller's A taps the focused button
//   home_window_host landscape DIR "/home" at 1280x720 in live mode: the skeleton
//                                  while the list loads, the rail and the channels, no
//                                  automatic start; Up/Down, a held Down and a game
//                                  controller's D-pad Up; typed
//                                  "1","0" select channel "10"; Enter plays it; Back
//                                  returns with it selected; every rail entry
//   home_window_host portrait DIR  "/home" at 390x844 starts the last channel; with
//                                  the start skipped, the bottom bar's More sheet and
//                                  where its entries lead
//   home_window_host frames DIR [N] not a test (run by hand for the benchmark figures):
//                                  "/home" at 1280x720 over N channels (50,000), Down held
//                                  for 5 s (a repeat every 40 ms); prints the intervals
//                                  between the frames drawn meanwhile

#include "main/app_entry.h"
#include "focusNodes/controller.h"
#include "providers/list_provider.h"
#include "screens/home/home_state.h"
#include "widgets/video/mpv_engine.h"
#include "widgets/video_screen_android.h"
#include "platform/ui/gamepad_bridge.h"
#include "platform/ui/navigator.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"

#include "platform/linux_services.h"
#include "platform/preferences.h"
#include "platform/registry.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include "video_shots.h"
#include "panel_host.h"
#include "window_host.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <SDL.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>

using namespace lunor;
using namespace lunor::test::window;

namespace {

struct Host
{
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::unique_ptr<test::TestPanel> panel;
};

// Image status as QML's Image reports it.
constexpr int kImageReady = 1;

// Presses and releases `button` of a virtual game controller, read by the
// application's gamepad bridge. False when no controller could be made.
bool padClick(int button)
{
    auto &bridge = ui::GamepadBridge::instance();
    if (!bridge.running())
        return false;
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    SDL_Joystick *pad = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
    if (!pad)
        return false;
    bridge.poll();
    for (Uint8 down : {Uint8(1), Uint8(0)}) {
        SDL_JoystickSetVirtualButton(pad, button, down);
        bridge.poll();
    }
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(device);
    bridge.poll();
    return true;
}

int widgetsMode(QQuickView &view, const QString &dir, Host &host)
{
    const QString origin = QString::fromStdString(host.panel->httpOrigin());
    const QString logo = origin + QStringLiteral("/img/logo-home.png");
    const QString missing = origin + QStringLiteral("/img/missing-home.png");
    host.panel->clearLog();

    auto &nav = ui::Navigator::instance();
    nav.pushReplacement(makeCinemaPageRoute(QUrl::fromLocalFile(QStringLiteral(LUNOR_SOURCE_DIR "/tests/window/home_widgets_view.qml")),
                                            {{QStringLiteral("logoUrl"), logo}, {QStringLiteral("missingUrl"), missing}},
                                            QStringLiteral("HomeWidgets")));
    if (!waitUntil([] { return settledOn(QStringLiteral("HomeWidgets")); }))
        return fail("the widgets screen did not come in");

    QQuickItem *served = findItem(view, "imageLogo");
    QQuickItem *broken = findItem(view, "imageMissing");
    QQuickItem *empty = findItem(view, "imageEmpty");
    if (!served || !broken || !empty)
        return fail("the image views are missing");
    if (!waitUntil([&] { return served->property("status").toInt() == kImageReady; }))
        return fail("the served picture did not show");
    if (!waitUntil([&] { return broken->property("showsTile").toBool(); }))
        return fail("the picture answering 404 does not show the grey tile");
    if (!empty->property("showsTile").toBool())
        return fail("the empty address does not show the grey tile");
    QQuickItem *cachedEmpty = findItem(view, "cachedEmpty");
    if (!cachedEmpty || cachedEmpty->property("errorText").toString() != QLatin1String("empty url"))
        return fail("CachedImage with an empty address did not report \"empty url\"");

    // Every picture request the page made names one of the two pictures: the empty
    // address asked for nothing.
    const auto log = host.panel->log("/img/");
    int logoRequests = 0, missingRequests = 0;
    for (const auto &entry : log) {
        if (entry.path == "/img/logo-home.png")
            ++logoRequests;
        else if (entry.path == "/img/missing-home.png")
            ++missingRequests;
        else
            return fail(("an unexpected request: " + entry.path).c_str());
    }
    if (logoRequests < 1 || missingRequests < 1)
        return fail("the pictures were not requested");

    QQuickItem *skeleton = findItem(view, "skeleton");
    if (!skeleton || skeleton->property("count").toInt() != 10)
        return fail("no skeleton of 10 rows");

    // The focused button shows its white border; Enter taps it; the disabled one takes
    // focus but does nothing.
    QQuickItem *page = findItem(view, "buttonFocused");
    if (!page || !page->hasActiveFocus())
        return fail("the autofocus button has no focus");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("home_widgets.png"));
    QQuickItem *screen = page;
    while (screen && !screen->property("taps").isValid())
        screen = screen->parentItem();
    if (!screen)
        return fail("no screen root");
    QTest::keyClick(&view, Qt::Key_Return);
    if (screen->property("taps").toInt() != 1)
        return fail("Enter on the focused button did not tap it");
    // A game controller's A button taps it too.
    if (!padClick(SDL_CONTROLLER_BUTTON_A))
        return fail("no virtual game controller");
    if (screen->property("taps").toInt() != 2)
        return fail("the game controller's A did not tap the focused button");
    QQuickItem *disabled = findItem(view, "buttonDisabled");
    disabled->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    if (!disabled->hasActiveFocus() || screen->property("taps").toInt() != 2)
        return fail("the button without an action did something or took no focus");
    if (qAbs(disabled->opacity() - 0.4) > 0.01)
        return fail("the button without an action is not drawn at 40 %");
    return 0;
}

QString topScreen()
{
    ui::Route *top = ui::Navigator::instance().currentRoute();
    return top ? top->screen() : QString();
}

int selectedIndex()
{
    return Controller::instance().selectedChannelIndex();
}

// Index of the first channel whose trimmed number is `number`.
int indexOfNumber(const QString &number)
{
    const ChannelList &list = ListProvider::instance().list();
    for (size_t i = 0; list && i < list->size(); ++i) {
        if ((*list)[i]->number().trimmed() == number)
            return int(i);
    }
    return -1;
}

void sendRepeat(QQuickView &view, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&view, &press);
}

// Opens "/home" over an empty stack and waits for it.
bool openHome()
{
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/home"));
    return waitUntil([] { return settledOn(QStringLiteral("Home")); });
}

// Runs the rail entry `name` (a tap) and waits for `screen` on top.
bool railOpens(QQuickView &view, const char *tile, const char *screen)
{
    QQuickItem *item = findItem(view, tile);
    if (!item)
        return false;
    click(view, item);
    return waitUntil([&] { return settledOn(QString::fromLatin1(screen)); });
}

bool backToHome()
{
    ui::Navigator::instance().maybePop();
    return waitUntil([] { return settledOn(QStringLiteral("Home")); });
}

int landscapeMode(QQuickView &view, const QString &dir, Host &host)
{
    Controller::instance().setLiveMode(true);
    // The list arrives late once: the skeleton shows meanwhile.
    test::PanelFault slow;
    slow.prefix = "/player_api.php";
    slow.query = "action=get_live_streams";
    slow.delayMs = 2500;
    slow.times = 1;
    host.panel->fault(slow);
    if (!openHome())
        return fail("Home did not come in");
    if (!findItem(view, "homeRail") || !findItem(view, "homeChannels"))
        return fail("no rail or channel list at 1280x720");
    if (!waitUntil([&] { return findItem(view, "shimmerLoading") != nullptr; }, 2000))
        return fail("no skeleton while the channel list loads");
    shoot(view, dir, QStringLiteral("home_loading.png"));
    if (!waitUntil([] { return ListProvider::instance().count() > 0; }, 20000))
        return fail("the channel list did not load");
    QTest::qWait(500);
    if (topScreen() != QLatin1String("Home"))
        return fail("a 1280x720 window started a channel by itself");
    shoot(view, dir, QStringLiteral("home_landscape.png"));

    // Up/Down move the selection; a held Down steps by a screenful.
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Up);
    if (selectedIndex() != 1)
        return fail("Down, Down, Up did not select the second channel");
    const int rows = Controller::instance().clampedVisibleChannelRows();
    const int last = ListProvider::instance().count() - 1;
    sendRepeat(view, Qt::Key_Down);
    if (selectedIndex() != std::min(1 + rows, last))
        return fail("a held Down did not step by a screenful");
    // A game controller's D-pad moves it as the arrow keys do.
    const int held = selectedIndex();
    if (!padClick(SDL_CONTROLLER_BUTTON_DPAD_UP) || selectedIndex() != held - 1)
        return fail("the game controller's D-pad Up did not move the selection up");

    // Typed digits: the badge, then channel "10".
    QTest::keyClick(&view, Qt::Key_1);
    QTest::keyClick(&view, Qt::Key_0);
    QQuickItem *badge = findItem(view, "homeDigitsText");
    if (!badge || badge->property("text").toString() != QLatin1String("10"))
        return fail("the digit badge does not show \"10\"");
    shoot(view, dir, QStringLiteral("home_digits.png"));
    const int ten = indexOfNumber(QStringLiteral("10"));
    if (!waitUntil([&] { return selectedIndex() == ten && !findItem(view, "homeDigits"); }, 4000))
        return fail("the typed number did not select channel \"10\"");

    // Enter plays it; Back returns to Home with it selected.
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil([] { return settledOn(QStringLiteral("Player")); }))
        return fail("Enter did not open the player");
    VideoView *video = nullptr;
    waitUntil([&] { return (video = qobject_cast<VideoView *>(findItem(view, "videoView"))) != nullptr; });
    QString why;
    if (!video || !test::shootPicture(view, *video, dir, QStringLiteral("home_player.png"), QString(), &why))
        return fail(why.isEmpty() ? "the player drew nothing" : qPrintable(why));
    if (ui::Navigator::instance().depth() != 1)
        return fail("Home was not replaced by the player");
    // The player's key layer takes the focus it names (hosted in the navigator, the
    // loaded screen's root takes it first).
    if (QQuickItem *node = findItem(view, "playerFocusNode"); node && !node->hasActiveFocus())
        node->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Escape);
    if (!waitUntil([] { return settledOn(QStringLiteral("Home")); }, 20000))
        return fail("Back did not return to Home");
    QTest::qWait(500);
    if (selectedIndex() != ten || topScreen() != QLatin1String("Home"))
        return fail("Home came back without the channel selected, or started one");

    // The rail entries.
    if (!railOpens(view, "railSeries", "SeriesScreen") || !backToHome())
        return fail("Series did not open its screen over Home");
    if (!railOpens(view, "railGuide", "EpgGuide") || !backToHome())
        return fail("Guide did not open the guide over Home");
    if (!railOpens(view, "railProfile", "AccountScreen") || !backToHome())
        return fail("Profile did not open the account screen over Home");
    if (!railOpens(view, "railMore", "MoreSheet"))
        return fail("More did not open the sheet from the rail");
    QTest::qWait(400);
    shoot(view, dir, QStringLiteral("home_more_rail.png"));
    if (!backToHome())
        return fail("Back did not close the sheet");
    if (!railOpens(view, "railCategories", "LiveCategoryPicker"))
        return fail("Categories did not open the category picker over Home");
    if (!backToHome())
        return fail("Back did not close the category picker");
    click(view, findItem(view, "railVOD"));
    if (!waitUntil([&] { return !Controller::instance().liveMode() && findItem(view, "homeVods"); }))
        return fail("VOD did not switch to the film browser");
    if (findItem(view, "railCategories"))
        return fail("the film rail shows Categories");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("home_films.png"));
    click(view, findItem(view, "railTVLIVE"));
    if (!waitUntil([&] { return Controller::instance().liveMode() && findItem(view, "homeChannels"); }))
        return fail("TV LIVE did not switch back");
    if (!railOpens(view, "railHome", "DiscoverScreen"))
        return fail("Home did not replace itself with Discover");
    if (!Controller::instance().skipNextAutoStart())
        return fail("the Home entry did not set the skip flag");
    if (!openHome())
        return fail("Home did not come back");
    click(view, findItem(view, "railLogout"));
    if (!waitUntil([] { return settledOn(QStringLiteral("Login")); }, 20000))
        return fail("Logout did not end on sign-in");
    if (ui::Navigator::instance().depth() != 1)
        return fail("Logout left routes below sign-in");
    return 0;
}

int portraitMode(QQuickView &view, const QString &dir, Host &host)
{
    Q_UNUSED(host);
    view.resize(390, 844);
    QTest::qWait(200);
    Controller::instance().setLiveMode(true);
    // Home may give way to the player before it has finished coming in.
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/home"));
    if (!waitUntil([] { return settledOn(QStringLiteral("Player")); }, 20000))
        return fail("a 390x844 window did not start the last channel");
    if (ui::Navigator::instance().depth() != 1)
        return fail("the automatic start did not replace Home");

    // With the start skipped: the bottom bar and its More sheet.
    Controller::instance().setSkipNextAutoStart(true);
    if (!openHome())
        return fail("Home did not come back");
    QTest::qWait(800);
    if (topScreen() != QLatin1String("Home"))
        return fail("the skip flag did not stop the automatic start");
    if (!findItem(view, "homeBottomBar") || findItem(view, "homeRail"))
        return fail("390x844 does not show the bottom bar alone");
    shoot(view, dir, QStringLiteral("home_portrait.png"));

    struct Entry { const char *tile; const char *screen; };
    const Entry entries[] = {
        {"quickSearch", "SearchScreen"},         {"quickRecent", "RecentlyWatchedScreen"},
        {"quickSubscription", "AccountScreen"},  {"quickSettings", "SettingsScreen"},
        {"prefReminders", "RemindersScreen"},    {"prefParentalControls", "ParentalControlsScreen"},
        {"prefDataUsage", "DataUsageScreen"},    {"moreProfile", "AccountScreen"},
    };
    bool first = true;
    for (const Entry &e : entries) {
        if (!railOpens(view, "barMore", "MoreSheet"))
            return fail("More did not open the sheet from the bottom bar");
        QTest::qWait(400);
        if (first) {
            shoot(view, dir, QStringLiteral("home_more_sheet.png"));
            QQuickItem *sheet = findItem(view, "moreSheet");
            if (!sheet || sheet->height() > view.height() * 0.86 + 1)
                return fail("the sheet is taller than 86 % of the window");
            first = false;
        }
        click(view, findItem(view, e.tile));
        if (!waitUntil([&] { return settledOn(QString::fromLatin1(e.screen)); })) {
            shoot(view, dir, QStringLiteral("home_more_failed.png"));
            std::fprintf(stderr, "on top: %s\n", qPrintable(topScreen()));
            return fail(e.tile);
        }
        const auto stack = ui::Navigator::instance().stack();
        if (stack.size() != 2 || stack.first()->screen() != QLatin1String("Home"))
            return fail("the chosen screen is not right over Home");
        if (!backToHome())
            return fail("Back did not return to Home");
    }
    if (!railOpens(view, "barMore", "MoreSheet"))
        return fail("More did not open the sheet again");
    QTest::qWait(300);
    click(view, findItem(view, "moreLogout"));
    if (!waitUntil([] { return settledOn(QStringLiteral("Login")); }, 20000))
        return fail("Log out did not end on sign-in");
    if (ui::Navigator::instance().depth() != 1)
        return fail("Log out left routes below sign-in");
    return 0;
}

// The intervals between frames while Down is held over a large list.
int framesMode(QQuickView &view, const QString &dir, int channels)
{
    Controller::instance().setLiveMode(true);
    if (!openHome())
        return fail("Home did not come in");
    if (!waitUntil([&] { return ListProvider::instance().count() >= channels; }, 120000))
        return fail("the channels did not load");
    QTest::qWait(2000);
    std::fprintf(stderr, "holding Down\n");
    QElapsedTimer clock;
    std::vector<qint64> swaps;
    const auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { swaps.push_back(clock.nsecsElapsed()); });
    clock.start();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &down);
    const int start = selectedIndex();
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 5000) {
        QTest::qWait(40);
        sendRepeat(view, Qt::Key_Down);
    }
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &up);
    QTest::qWait(500);
    QObject::disconnect(connection);
    shoot(view, dir, QStringLiteral("home_frames_end.png"));
    std::vector<double> gaps;
    for (size_t i = 1; i < swaps.size(); ++i)
        gaps.push_back(double(swaps[i] - swaps[i - 1]) / 1e6);
    if (gaps.empty())
        return fail("no frames were drawn");
    std::sort(gaps.begin(), gaps.end());
    auto at = [&](double q) { return gaps[std::min(gaps.size() - 1, size_t(q * double(gaps.size())))]; };
    const long over50 = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 50; });
    std::printf("channels %d, moved %d -> %d, frames %zu, interval ms: p50 %.1f p95 %.1f max %.1f, over 50 ms: %ld\n",
                ListProvider::instance().count(), start, selectedIndex(), swaps.size(), at(0.5), at(0.95),
                gaps.back(), over50);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    HostApplication app(argc, argv);
    const auto [mode, dir] = hostArgs(argc, argv);
    if (dir.isEmpty())
        return fail("usage: home_window_host widgets|landscape|portrait SCREENSHOT_DIR");

    Host host;
    test::PanelOptions options;
    options.media = mode == QLatin1String("landscape");
    const int frameChannels = argc > 3 ? std::atoi(argv[3]) : 50000;
    if (mode == QLatin1String("frames"))
        options.extraArgs = {"--channels", std::to_string(frameChannels)};
    host.panel = std::make_unique<test::TestPanel>(options);
    // Signed in as the edge-case account; no sound card here.
    if (!signInAgainst(*host.panel))
        return fail("the panel origin was refused");
    VideoScreenAndroidState::services().createEngine = []() -> std::shared_ptr<MediaEngine> {
        return makeEngine<MpvEngine>(MpvEngineOptions{.video = true, .audio = false});
    };
    page_transitions::setReduceMotionSource([] { return false; });

    QQuickView view;
    if (const int failed = showApplication(view))
        return failed;

    if (mode == QLatin1String("widgets"))
        return widgetsMode(view, dir, host);
    if (mode == QLatin1String("landscape"))
        return landscapeMode(view, dir, host);
    if (mode == QLatin1String("portrait"))
        return portraitMode(view, dir, host);
    if (mode == QLatin1String("frames"))
        return framesMode(view, dir, frameChannels);
    return fail("unknown mode");
}
