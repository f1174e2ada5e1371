// Window tests of reaching controls with the keys of a remote: the application root in a
// real window against the test panel, signed in, driven only by key events (a click only
// where the road under test starts with the mouse). Keeps a screenshot of each step.
//
//   reach_window_host first-key DIR  the first arrow focuses a control on "/series", a
//                                    series page, "/reminders", "/subscription" (and
//                                    the next arrows move on without Tab) and Home in
//                                    film mode; on sign-in Down and the remote's select
//                                    start the field cycle on the user name
//   reach_window_host player DIR     Menu hands the player's top bar the keys: the
//                                    arrows move along its buttons, select runs the
//                                    focused one, Back hands the keys back to the picture
//   reach_window_host favourite DIR  a held select in Home's channel list toggles the
//                                    favourite and stays on Home; a short one plays
//   reach_window_host guide DIR      the guide's day chips are reached from the
//                                    programmes and choose the day with select
//   reach_window_host reminders DIR  a reminder's remove control is reached by the
//                                    arrows and removes it with select; the focus goes on
//                                    to the next one
//   reach_window_host settings DIR   Settings opened with the mouse from Home's More
//                                    sheet, then Escape: Home's arrows move its zones
//   reach_window_host discover DIR   Left from Discover's navigation rail lands on a
//                                    control of the content that is on screen

#include "focusNodes/controller.h"
#include "main/app_entry.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/guide/epg_guide_state.h"
#include "screens/home/home_state.h"
#include "screens/player/player_state.h"
#include "screens/signin/login_state.h"
#include "services/favourites.h"
#include "services/local_storage.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "widgets/video/mpv_engine.h"
#include "widgets/video_screen_android.h"

#include "panel_host.h"
#include "window_host.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <functional>
#include <memory>

using namespace lunor;
using namespace lunor::test::window;

namespace {

ui::Route *top()
{
    return ui::Navigator::instance().currentRoute();
}

// The name of the focused control, or of its nearest named ancestor.
QString focusedName(QQuickView &view)
{
    for (QQuickItem *i = view.activeFocusItem(); i; i = i->parentItem()) {
        if (!i->objectName().isEmpty())
            return i->objectName();
    }
    return QStringLiteral("(nothing)");
}

// The control that holds the focus: the focused item or the focusable control around
// it (a text field's input sits inside its control); null when the focus is on no
// control (a screen, a scope, nothing).
QQuickItem *focusedControl(QQuickView &view)
{
    for (QQuickItem *i = view.activeFocusItem(); i; i = i->parentItem()) {
        if (i->activeFocusOnTab())
            return i->isVisible() && i->isEnabled() ? i : nullptr;
    }
    return nullptr;
}

bool isAncestor(const QQuickItem *ancestor, const QQuickItem *item)
{
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

// The item is drawn inside the window and inside every clipping item around it.
bool onScreen(QQuickView &view, QQuickItem *item)
{
    QRectF shown(0, 0, view.width(), view.height());
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip())
            shown &= p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
    }
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return shown.contains(centre);
}

void key(QQuickView &view, Qt::Key k, int settleMs = 150)
{
    QTest::keyClick(&view, k);
    QTest::qWait(settleMs);
}

// A key held down: its press, `repeats` auto-repeated presses `everyMs` apart, its
// release, as X11 delivers them (the normaliser drops the repeated releases).
void hold(QQuickView &view, Qt::Key k, int repeats, int everyMs)
{
    QTest::keyPress(&view, k);
    for (int i = 0; i < repeats; ++i) {
        QTest::qWait(everyMs);
        QKeyEvent repeat(QEvent::KeyPress, k, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(&view, &repeat);
    }
    QTest::keyRelease(&view, k);
}

bool open(const QString &route, const QString &screen)
{
    ui::Navigator::instance().pushNamedAndRemoveAll(route);
    return waitUntil([&] { return settledOn(screen); }, 20000);
}

bool push(const QString &route, const QString &screen)
{
    ui::Navigator::instance().pushNamed(route);
    return waitUntil([&] { return settledOn(screen); }, 20000);
}

template <typename T>
T *stateIn(QQuickView &view, const char *screenName)
{
    QQuickItem *screen = findItem(view.contentItem(), QString::fromLatin1(screenName), FindOrder::topmostFirst);
    return screen ? screen->findChild<T *>() : nullptr;
}

// The first arrow on a screen that starts with nothing focused gives a control of the
// screen the focus, and `then` more arrows keep it on controls; empty when so, else what
// went wrong.
QString firstArrowFocuses(QQuickView &view, const QString &what, Qt::Key first, QList<Qt::Key> then = {})
{
    ui::Route *route = top();
    key(view, first);
    QQuickItem *control = focusedControl(view);
    if (!control)
        return QStringLiteral("%1: the first arrow focused no control (focus on %2)").arg(what, focusedName(view));
    if (ui::Navigator::instance().routeOf(control) != route)
        return QStringLiteral("%1: the focus left the screen for %2").arg(what, focusedName(view));
    for (Qt::Key k : then) {
        QQuickItem *before = focusedControl(view);
        key(view, k);
        QQuickItem *now = focusedControl(view);
        if (!now)
            return QStringLiteral("%1: an arrow after the first left no control focused (%2)").arg(what, focusedName(view));
        if (now == before)
            return QStringLiteral("%1: an arrow after the first did not move from %2").arg(what, focusedName(view));
    }
    return {};
}

int firstKeyMode(QQuickView &view, const QString &dir)
{
    QStringList failures;
    const auto check = [&](const QString &failure, const QString &shot) {
        shoot(view, dir, shot);
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(failure));
            failures << failure;
        }
    };

    // Sign-in starts with nothing highlighted; Down, or the remote's select, starts the
    // cycle on the user name, whose input takes the typing.
    for (const Qt::Key start : {Qt::Key_Down, Qt::Key_Select}) {
        if (!open(QStringLiteral("/login"), QStringLiteral("Login")))
            return fail("the sign-in screen did not open");
        QTest::qWait(300);
        auto *login = stateIn<LoginState>(view, "loginScreen");
        if (!login || login->currentNode() != -1)
            return fail("sign-in does not start with nothing highlighted");
        key(view, start);
        const QString name = start == Qt::Key_Down ? QStringLiteral("Down") : QStringLiteral("select");
        QString failure;
        if (login->currentNode() != 0)
            failure = QStringLiteral("sign-in: %1 did not highlight the user name").arg(name);
        else if (!isAncestor(findItem(view, QStringLiteral("userField")), view.activeFocusItem()))
            failure = QStringLiteral("sign-in: %1 left the focus on %2, not the user name").arg(name, focusedName(view));
        check(failure, QStringLiteral("reach_login_%1.png").arg(name));
    }

    // The series catalogue and a series page.
    if (!open(QStringLiteral("/discover"), QStringLiteral("DiscoverScreen"))
        || !push(QStringLiteral("/series"), QStringLiteral("SeriesScreen")))
        return fail("\"/series\" did not open");
    if (!waitUntil([&] { return findItem(view, QStringLiteral("seriesPoster_0")) != nullptr; }, 20000))
        return fail("the series grid shows no poster");
    QTest::qWait(400);
    check(firstArrowFocuses(view, QStringLiteral("series"), Qt::Key_Down, {Qt::Key_Down}), QStringLiteral("reach_series.png"));
    for (int i = 0; i < 4 && !focusedName(view).startsWith(QLatin1String("seriesPoster_")); ++i)
        key(view, Qt::Key_Down);
    key(view, Qt::Key_Return);
    if (!waitUntil([] { return settledOn(QStringLiteral("SeriesPage")); }))
        return fail(qPrintable(QStringLiteral("select on %1 did not open a series page").arg(focusedName(view))));
    if (!waitUntil([&] { return findItem(view, QStringLiteral("episode_0")) != nullptr; }, 20000))
        return fail("the series page lists no episode");
    QTest::qWait(400);
    check(firstArrowFocuses(view, QStringLiteral("series page"), Qt::Key_Down, {Qt::Key_Down}),
          QStringLiteral("reach_series_page.png"));

    // Reminders, with two set.
    blockingWait(LocalStorage::addReminder(QStringLiteral("101"), QStringLiteral("Channel 1"), QStringLiteral("News"),
                                           QStringLiteral("2099-01-01 20:00:00")));
    blockingWait(LocalStorage::addReminder(QStringLiteral("102"), QStringLiteral("Channel 2"), QStringLiteral("Film"),
                                           QStringLiteral("2099-01-01 21:00:00")));
    if (!push(QStringLiteral("/reminders"), QStringLiteral("RemindersScreen")))
        return fail("\"/reminders\" did not open");
    QTest::qWait(300);
    check(firstArrowFocuses(view, QStringLiteral("reminders"), Qt::Key_Down), QStringLiteral("reach_reminders.png"));

    // My account: the arrows alone, no Tab first.
    if (!push(QStringLiteral("/subscription"), QStringLiteral("AccountScreen")))
        return fail("\"/subscription\" did not open");
    if (!waitUntil([&] { return findItem(view, QStringLiteral("accountChangePassword")) != nullptr; }, 20000))
        return fail("the account screen did not load");
    QTest::qWait(300);
    check(firstArrowFocuses(view, QStringLiteral("account"), Qt::Key_Down, {Qt::Key_Down, Qt::Key_Up}),
          QStringLiteral("reach_account.png"));

    // Films: Home in film mode, as Discover's VOD entry opens it.
    Controller::instance().setSkipNextAutoStart(true);
    Controller::instance().setLiveMode(false);
    if (!open(QStringLiteral("/home"), QStringLiteral("Home")))
        return fail("Home did not open");
    if (!waitUntil([&] { return findItem(view, QStringLiteral("vodRow_1")) != nullptr; }, 20000))
        return fail("the film list is not shown");
    QTest::qWait(400);
    {
        const int before = Controller::instance().selectedVodIndex();
        key(view, Qt::Key_Down);
        const QString failure = Controller::instance().selectedVodIndex() == before
            ? QStringLiteral("films: the first Down did not move the film cursor (focus on %1)").arg(focusedName(view))
            : QString();
        check(failure, QStringLiteral("reach_films.png"));
    }
    Controller::instance().setLiveMode(true);

    endOnLogin();
    return failures.isEmpty() ? 0 : fail("a first key reached nothing");
}


// Home in live mode with its channels, the cursor on the first one.
bool openLiveHome(QQuickView &view)
{
    Controller::instance().setSkipNextAutoStart(true);
    Controller::instance().setLiveMode(true);
    Controller::instance().setSelectedChannelIndex(0);
    if (!open(QStringLiteral("/home"), QStringLiteral("Home")))
        return false;
    if (!waitUntil([&] { return ListProvider::instance().isLoaded() && findItem(view, QStringLiteral("homeChannels")); },
                   20000))
        return false;
    QTest::qWait(500);
    return true;
}

bool playerPlays()
{
    if (!waitUntil([] { return settledOn(QStringLiteral("Player")); }, 20000))
        return false;
    return waitUntil(
        [] {
            PlayerState *p = PlayerState::activePlayer();
            VideoScreenAndroidState *v = p ? p->video() : nullptr;
            return v && v->ready() && !v->hasError();
        },
        30000);
}

int playerMode(QQuickView &view, const QString &dir)
{
    if (!openLiveHome(view))
        return fail("Home did not show its channels");
    key(view, Qt::Key_Return);
    if (!playerPlays())
        return fail("select on a channel did not play it");
    PlayerState *player = PlayerState::activePlayer();
    QTest::qWait(300);

    // Menu: the bar shows and its first button after Back holds the focus.
    key(view, Qt::Key_Menu, 400);
    if (player->focusLayer() != PlayerState::FocusLayer::TopBar || !player->topBarShown())
        return fail("Menu did not hand the top bar the keys");
    if (focusedName(view) != QLatin1String("audioButton"))
        return fail(qPrintable(QStringLiteral("Menu focused %1, not the audio button").arg(focusedName(view))));
    shoot(view, dir, QStringLiteral("reach_player_bar.png"));

    // The arrows walk the bar and stop at its end; nothing of the picture's table acts
    // meanwhile (Right would open the aspect panel, Up change the channel).
    const QString url = player->currentUrl();
    QStringList walked;
    for (int i = 0; i < 6; ++i) {
        key(view, Qt::Key_Right);
        walked << focusedName(view);
    }
    const QStringList expected{QStringLiteral("muteButton"), QStringLiteral("subtitlesButton"), QStringLiteral("pipButton"),
                               QStringLiteral("channelsButton"), QStringLiteral("channelsButton"),
                               QStringLiteral("channelsButton")};
    if (walked != expected)
        return fail(qPrintable(QStringLiteral("Right walked %1").arg(walked.join(QLatin1Char(' ')))));
    key(view, Qt::Key_Up);
    if (player->aspectRatiosOpen() || player->currentUrl() != url || focusedName(view) != QLatin1String("channelsButton"))
        return fail("an arrow in the bar reached the picture's keys");

    // Select runs the focused button: mute.
    key(view, Qt::Key_Left);
    key(view, Qt::Key_Left);
    key(view, Qt::Key_Left);
    if (focusedName(view) != QLatin1String("muteButton"))
        return fail(qPrintable(QStringLiteral("Left walked to %1, not mute").arg(focusedName(view))));
    const bool muted = player->muted();
    key(view, Qt::Key_Return);
    if (player->muted() == muted)
        return fail("select on the mute button did not mute");
    shoot(view, dir, QStringLiteral("reach_player_bar_muted.png"));
    key(view, Qt::Key_Return);

    // Back hands the keys back to the picture without leaving; the table is as it was.
    key(view, Qt::Key_Escape, 700);
    if (!settledOn(QStringLiteral("Player")) || player->focusLayer() != PlayerState::FocusLayer::Video)
        return fail("Back in the bar did not hand the keys back to the picture");
    if (focusedName(view) != QLatin1String("playerFocusNode"))
        return fail(qPrintable(QStringLiteral("after Back the focus is on %1").arg(focusedName(view))));
    key(view, Qt::Key_Left, 400);
    if (!player->channelsOpen())
        return fail("Left on the picture no longer opens the rail");
    shoot(view, dir, QStringLiteral("reach_player_rail.png"));
    key(view, Qt::Key_Escape, 700);
    endOnLogin();
    return 0;
}

int favouriteMode(QQuickView &view, const QString &dir)
{
    if (!openLiveHome(view))
        return fail("Home did not show its channels");
    const QString id = ListProvider::instance().list()->at(0)->id();
    const bool wasFavourite = Favourites::instance().isFav(QStringLiteral("live"), id);
    // Held past the keyboard's repeat delay: one repeat (more would depend on how fast
    // this machine runs against the 1.5 s between toggles).
    hold(view, Qt::Key_Return, 1, 600);
    QTest::qWait(600);
    shoot(view, dir, QStringLiteral("reach_favourite.png"));
    if (!settledOn(QStringLiteral("Home")))
        return fail("a held select left Home (the key-down played the channel)");
    if (!waitUntil([&] { return Favourites::instance().isFav(QStringLiteral("live"), id) != wasFavourite; }, 5000))
        return fail("a held select did not toggle the channel's favourite");
    key(view, Qt::Key_Return);
    if (!waitUntil([] { return settledOn(QStringLiteral("Player")); }, 20000))
        return fail("a short select did not play the channel");
    endOnLogin();
    return 0;
}

int guideMode(QQuickView &view, const QString &dir)
{
    if (!open(QStringLiteral("/epg"), QStringLiteral("EpgGuide")))
        return fail("the guide did not open");
    auto *guide = stateIn<EpgGuideState>(view, "epgGuide");
    if (!guide || !waitUntil([&] { return findItem(view, QStringLiteral("guideChannelRow_1")) != nullptr; }, 30000))
        return fail("the guide lists no channels");
    QTest::qWait(500);
    // Down the channels to one whose guide spans two days or more.
    for (int i = 0; i < 30 && guide->dayChips().size() < 2; ++i)
        key(view, Qt::Key_Down, 100);
    if (!waitUntil([&] { return findItem(view, QStringLiteral("guideDayChip_1")) != nullptr; }))
        return fail("no channel of the demo guide shows day chips");
    QTest::qWait(300);
    key(view, Qt::Key_Right);
    if (!focusedName(view).startsWith(QLatin1String("guideProgrammeRow_")))
        return fail(qPrintable(QStringLiteral("Right from the channels focused %1").arg(focusedName(view))));
    // Up from the programmes reaches the chips, in fewer keys than there are rows.
    const int rows = guide->programmeRows()->rowCount();
    for (int i = 0; i <= rows && !focusedName(view).startsWith(QLatin1String("guideDayChip_")); ++i)
        key(view, Qt::Key_Up, 60);
    if (!focusedName(view).startsWith(QLatin1String("guideDayChip_")))
        return fail(qPrintable(QStringLiteral("Up from the programmes stopped on %1").arg(focusedName(view))));
    shoot(view, dir, QStringLiteral("reach_guide_chip.png"));
    // Along the chips, and select chooses the day.
    const QString first = focusedName(view);
    key(view, Qt::Key_Right);
    const QString second = focusedName(view);
    if (second == first || !second.startsWith(QLatin1String("guideDayChip_")))
        return fail(qPrintable(QStringLiteral("Right on a chip moved to %1").arg(second)));
    const int chosen = second.mid(QStringLiteral("guideDayChip_").size()).toInt();
    key(view, Qt::Key_Return, 400);
    if (!guide->dayChips().at(chosen).toMap().value(QStringLiteral("selected")).toBool())
        return fail("select on a chip did not choose its day");
    shoot(view, dir, QStringLiteral("reach_guide_day.png"));
    // Down goes back into the day's programmes.
    key(view, Qt::Key_Down);
    if (!focusedName(view).startsWith(QLatin1String("guideProgrammeRow_")))
        return fail(qPrintable(QStringLiteral("Down from the chips focused %1").arg(focusedName(view))));
    endOnLogin();
    return 0;
}

int remindersMode(QQuickView &view, const QString &dir)
{
    for (int i = 0; i < 3; ++i)
        blockingWait(LocalStorage::addReminder(QStringLiteral("10%1").arg(i + 1), QStringLiteral("Channel %1").arg(i + 1),
                                               QStringLiteral("Programme %1").arg(i + 1),
                                               QStringLiteral("2099-01-01 2%1:00:00").arg(i)));
    if (!open(QStringLiteral("/reminders"), QStringLiteral("RemindersScreen")))
        return fail("\"/reminders\" did not open");
    QTest::qWait(300);
    // Down reaches the first card's remove control (the header's back button above the
    // cards may come first), then the arrows go from one to the next.
    key(view, Qt::Key_Down);
    if (focusedName(view) == QLatin1String("headerBack"))
        key(view, Qt::Key_Down);
    QStringList walked{focusedName(view)};
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
        key(view, k);
        walked << focusedName(view);
    }
    const QStringList expected{QStringLiteral("reminderRemove_0"), QStringLiteral("reminderRemove_1"),
                               QStringLiteral("reminderRemove_2"), QStringLiteral("reminderRemove_2"),
                               QStringLiteral("reminderRemove_1")};
    if (walked != expected)
        return fail(qPrintable(QStringLiteral("the arrows walked %1").arg(walked.join(QLatin1Char(' ')))));
    shoot(view, dir, QStringLiteral("reach_reminders_focus.png"));
    key(view, Qt::Key_Return, 600);
    if (LocalStorage::getReminders().size() != 2)
        return fail("select on a remove control did not remove its reminder");
    for (const TextRecord &r : LocalStorage::getReminders()) {
        if (r.value(QStringLiteral("programTitle")) == QLatin1String("Programme 2"))
            return fail("select removed another reminder");
    }
    if (!waitUntil([&] { return focusedName(view).startsWith(QLatin1String("reminderRemove_")); }, 3000))
        return fail(qPrintable(QStringLiteral("after the removal the focus is on %1").arg(focusedName(view))));
    shoot(view, dir, QStringLiteral("reach_reminders_removed.png"));
    endOnLogin();
    return 0;
}

int settingsMode(QQuickView &view, const QString &dir)
{
    if (!openLiveHome(view))
        return fail("Home did not show its channels");
    click(view, findItem(view, QStringLiteral("railMore")));
    if (!waitUntil([] { return settledOn(QStringLiteral("MoreSheet")); }))
        return fail("More did not open its sheet");
    QTest::qWait(300);
    QQuickItem *settings = findItem(view.contentItem(), QStringLiteral("quickSettings"), FindOrder::topmostFirst);
    if (!settings)
        return fail("the sheet has no Settings entry");
    click(view, settings);
    if (!waitUntil([] { return settledOn(QStringLiteral("SettingsScreen")); }))
        return fail("the sheet's Settings did not open the settings");
    QTest::qWait(300);
    key(view, Qt::Key_Escape, 300);
    if (!waitUntil([] { return settledOn(QStringLiteral("Home")); }))
        return fail("Escape did not return to Home");
    QTest::qWait(300);
    // The zones move again: Right leaves the list, Left comes back, Down moves the list.
    auto &c = Controller::instance();
    QStringList failures;
    key(view, Qt::Key_Right);
    if (c.currentFocusNode() == 0)
        failures << QStringLiteral("Right did not leave the channel list (focus on %1)").arg(focusedName(view));
    key(view, Qt::Key_Left);
    key(view, Qt::Key_Left);
    const int selected = c.selectedChannelIndex();
    key(view, Qt::Key_Down);
    if (c.currentFocusNode() != 0 || c.selectedChannelIndex() != selected + 1)
        failures << QStringLiteral("Down did not move the channel list");
    shoot(view, dir, QStringLiteral("reach_home_after_settings.png"));
    endOnLogin();
    if (!failures.isEmpty())
        return fail(qPrintable(failures.join(QStringLiteral("; "))));
    return 0;
}

int discoverMode(QQuickView &view, const QString &dir)
{
    view.resize(1280, 800);
    if (!open(QStringLiteral("/discover"), QStringLiteral("DiscoverScreen")))
        return fail("Discover did not open");
    if (!waitUntil([&] { return findItem(view, QStringLiteral("discoverSidebar")) && ListProvider::instance().isLoaded()
                                && VodProvider::instance().isLoaded(); }, 30000))
        return fail("Discover did not load");
    QTest::qWait(1500);
    QQuickItem *content = findItem(view, QStringLiteral("discoverContent"));
    QQuickItem *list = findItem(view, QStringLiteral("discoverList"));
    // Down the content to a rail far below the hero, then Right into the navigation
    // rail.
    for (int i = 0; i < 5; ++i)
        key(view, Qt::Key_Down, 300);
    QQuickItem *deep = focusedControl(view);
    if (!deep || !isAncestor(content, deep))
        return fail("Down did not walk the content");
    for (int i = 0; i < 12 && focusedControl(view) && isAncestor(content, focusedControl(view)); ++i)
        key(view, Qt::Key_Right, 100);
    if (!focusedName(view).startsWith(QLatin1String("nav_")))
        return fail(qPrintable(QStringLiteral("Right did not reach the navigation rail (%1)").arg(focusedName(view))));
    // The viewer scrolls the content back to the top (a wheel, a swipe): the control
    // left below is off screen now.
    list->setProperty("contentY", 0);
    QTest::qWait(300);
    if (onScreen(view, deep))
        return fail("the content control left behind is still on screen; the case shows nothing");
    // Where the focus lands, read at once: a control brought into view by scrolling
    // after it took the focus was off screen when it did.
    QTest::keyClick(&view, Qt::Key_Left);
    QQuickItem *landed = focusedControl(view);
    const bool shown = landed && onScreen(view, landed);
    QTest::qWait(400);
    shoot(view, dir, QStringLiteral("reach_discover_left.png"));
    if (!landed || !isAncestor(content, landed))
        return fail(qPrintable(QStringLiteral("Left from the rail focused %1, not the content").arg(focusedName(view))));
    if (!shown)
        return fail(qPrintable(QStringLiteral("Left from the rail landed on %1, off screen").arg(focusedName(view))));
    endOnLogin();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    HostApplication app(argc, argv);
    const auto [mode, dir] = hostArgs(argc, argv);
    if (dir.isEmpty())
        return fail("usage: reach_window_host first-key|player|favourite|guide|reminders|settings|discover SCREENSHOT_DIR");

    test::PanelOptions options;
    options.media = mode == QLatin1String("player") || mode == QLatin1String("favourite");
    test::TestPanel panel(options);
    if (!signInAgainst(panel))
        return fail("the panel origin was refused");
    VideoScreenAndroidState::services().createEngine = []() -> std::shared_ptr<MediaEngine> {
        return makeEngine<MpvEngine>(MpvEngineOptions{.video = true, .audio = false});
    };
    page_transitions::setReduceMotionSource([] { return false; });

    QQuickView view;
    if (const int failed = showApplication(view))
        return failed;

    if (mode == QLatin1String("first-key"))
        return firstKeyMode(view, dir);
    if (mode == QLatin1String("player"))
        return playerMode(view, dir);
    if (mode == QLatin1String("favourite"))
        return favouriteMode(view, dir);
    if (mode == QLatin1String("guide"))
        return guideMode(view, dir);
    if (mode == QLatin1String("reminders"))
        return remindersMode(view, dir);
    if (mode == QLatin1String("settings"))
        return settingsMode(view, dir);
    if (mode == QLatin1String("discover"))
        return discoverMode(view, dir);
    return fail("unknown mode");
}
