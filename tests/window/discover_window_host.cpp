// Window tests of the Discover screen: the application root in a real window against
// the test panel, signed in, driven by key events. Keeps a screenshot of each step.
//
//   discover_window_host rail DIR   1280x800 with the navigation rail: greeting, hero and
//                                   rails (top channels, tonight, continue watching,
//                                   series from a seeded store); Right/Left step the
//                                   hero; Enter on a channel card opens the player on
//                                   it; F1 opens Home live, F2 Home films; the rail's
//                                   TV LIVE and VOD open Home; the genre chips pin to
//                                   the top; a pull past the top refreshes with a spinner
//   discover_window_host bar DIR    390x844 with the bottom bar; colour keys do nothing
//   discover_window_host empty DIR  the account with nothing published: "Nothing to
//                                   watch yet" with Retry
//   discover_window_host walk DIR   arrow keys only from WATCH NOW: every control of
//                                   every shown rail, the chips and the utility cluster
//                                   are reached, each shows its highlight when focused,
//                                   and every Up back to the hero lands on a play button

#include "focusNodes/controller.h"
#include "main/app_entry.h"
#include "platform/ui/navigator.h"
#include "providers/auth_provider.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/discover/discover_state.h"
#include "utils/clock.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/http.h"

#include "platform/preferences.h"
#include "platform/registry.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include "shifted_clock.h"
#include "window_host.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>

using namespace lunor;
using namespace lunor::test::window;

namespace {

DiscoverScreenState *discoverOf(QQuickView &view)
{
    QQuickItem *screen = findItem(view.contentItem(), QStringLiteral("discoverScreen"));
    return screen ? screen->findChild<DiscoverScreenState *>() : nullptr;
}

bool signIn(const char *user, const char *password)
{
    AuthProvider auth;
    bool done = false;
    bool ok = false;
    auth.setAlert([](const QString &, const QString &) {});
    auth.updateLogin(QString::fromUtf8(user));
    auth.updatePassword(QString::fromUtf8(password));
    detach(auth.login({}, [&] { done = ok = true; }, [&] { done = true; }), "login");
    return waitUntil([&] { return done; }, 20000) && ok;
}

// The name of the focused control, or of its nearest named ancestor.
QString focusedName(QQuickView &view)
{
    for (QQuickItem *i = view.activeFocusItem(); i; i = i->parentItem()) {
        if (!i->objectName().isEmpty())
            return i->objectName();
    }
    return {};
}

bool openDiscover(QQuickView &view)
{
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/discover"));
    if (!waitUntil([] { return settledOn("DiscoverScreen"); }, 20000))
        return false;
    DiscoverScreenState *state = discoverOf(view);
    return state && waitUntil([&] { return ListProvider::instance().isLoaded() && VodProvider::instance().isLoaded()
                                           && !state->railsLoading(); }, 30000);
}

void seedHistory()
{
    for (const char *id : {"101", "101", "101", "104", "104", "107"})
        blockingWait(LocalStorage::incrementChannelOpenCount(QString::fromLatin1(id)));
}

void seedFilms()
{
    const VodList films = VodProvider::instance().list();
    for (size_t i = 0; i < films->size() && i < 3; ++i) {
        const VodModel &f = films->at(i);
        blockingWait(LocalStorage::setVodPosition(f.url(), 300 + qint64(i) * 100, 1200));
        blockingWait(LocalStorage::addRecentlyWatched({f.id(), f.name(), f.url(), f.logo(), false}));
    }
}

int railMode(QQuickView &view, const QString &dir)
{
    seedHistory();
    if (!openDiscover(view))
        return fail("Discover did not load its catalogue");
    seedFilms();
    QTest::qWait(1500);
    DiscoverScreenState *state = discoverOf(view);
    if (!findItem(view.contentItem(), QStringLiteral("discoverSidebar")))
        return fail("a 1280x800 window shows no navigation rail");
    if (findItem(view.contentItem(), QStringLiteral("greeting"))->property("text").toString().isEmpty())
        return fail("no greeting");
    if (state->heroPages().isEmpty())
        return fail("no hero pages");
    if (!findItem(view.contentItem(), QStringLiteral("topChannelTile0")))
        return fail("the top channels rail is not shown");
    shoot(view, dir, QStringLiteral("discover_rail_1_top.png"));

    // The hero: WATCH NOW has the focus; Right moves to GUIDE, Right again steps.
    if (focusedName(view) != QLatin1String("heroPlay0"))
        return fail(qPrintable(QStringLiteral("WATCH NOW of page 0 is not focused: ") + focusedName(view)));
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::qWait(200);
    if (focusedName(view) != QLatin1String("heroGuide0"))
        return fail("Right on WATCH NOW did not move to GUIDE");
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::qWait(700);
    if (state->heroIndex() != 1 || focusedName(view) != QLatin1String("heroPlay1"))
        return fail(qPrintable(QStringLiteral("Right on GUIDE did not step to page 1: page %1 of %2 (attached: %3), "
                                              "focus on %4")
                                   .arg(state->heroIndex())
                                   .arg(state->heroPages().size())
                                   .arg(state->property("heroAttached").toBool())
                                   .arg(focusedName(view))));
    shoot(view, dir, QStringLiteral("discover_rail_2_hero_stepped.png"));
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::qWait(700);
    if (state->heroIndex() != 0)
        return fail("Left on WATCH NOW did not step back");
    // Left on page 0 is not consumed: the page stays.
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::qWait(300);
    if (state->heroIndex() != 0)
        return fail("Left on page 0 moved the hero");

    // The rails further down.
    QQuickItem *list = findItem(view.contentItem(), QStringLiteral("discoverList"));
    list->setProperty("contentY", 420);
    QTest::qWait(600);
    shoot(view, dir, QStringLiteral("discover_rail_3_rails.png"));
    list->setProperty("contentY", 1100);
    QTest::qWait(600);
    shoot(view, dir, QStringLiteral("discover_rail_4_more.png"));
    list->setProperty("contentY", 0);
    QTest::qWait(300);

    // Enter on a top channel tile opens the player on that channel.
    QQuickItem *tile = findItem(view.contentItem(), QStringLiteral("topChannelTile0"));
    tile->forceActiveFocus();
    QTest::qWait(100);
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil([] { return settledOn("Player"); }, 10000))
        return fail("Enter on a channel tile did not open the player");
    const QString url = ui::Navigator::instance().currentRoute()->properties().value("url").toString();
    if (!url.endsWith(QLatin1String("/101.ts")) && !url.contains(QLatin1String("/101.")))
        return fail(qPrintable(QStringLiteral("the player opened another channel: ") + url));
    if (!Controller::instance().liveMode())
        return fail("not in live mode");
    ui::Navigator::instance().pop();
    if (!waitUntil([] { return settledOn("DiscoverScreen"); }, 10000))
        return fail("Back from the player did not return to Discover");

    // Colour keys: F1 opens Home live, F2 Home with films; so do the rail's TV LIVE
    // and VOD entries.
    struct Road
    {
        const char *control;
        Qt::Key key;
        bool live;
    };
    const Road roads[] = {{"heroPlay0", Qt::Key_F1, true},
                          {"heroPlay0", Qt::Key_F2, false},
                          {"nav_live", Qt::Key_Return, true},
                          {"nav_vod", Qt::Key_Return, false}};
    for (const Road &road : roads) {
        QQuickItem *from = findItem(view.contentItem(), QString::fromLatin1(road.control));
        if (!from)
            return fail(qPrintable(QStringLiteral("no ") + QString::fromLatin1(road.control)));
        from->forceActiveFocus();
        QTest::qWait(100);
        if (road.key == Qt::Key_Return)
            shoot(view, dir, QStringLiteral("discover_rail_5_%1.png").arg(QString::fromLatin1(road.control)));
        QTest::keyClick(&view, road.key);
        if (!waitUntil([] { return settledOn("Home"); }, 10000))
            return fail(qPrintable(QString::fromLatin1(road.control) + QStringLiteral(": Home did not open")));
        if (Controller::instance().liveMode() != road.live)
            return fail("Home opened in the wrong mode");
        ui::Navigator::instance().pop();
        if (!waitUntil([] { return settledOn("DiscoverScreen"); }, 10000))
            return fail("Back from Home did not return to Discover");
    }

    // The genre chips stay pinned to the top of the list once scrolled past.
    state = discoverOf(view);
    QQuickItem *header = findItem(view.contentItem(), QStringLiteral("genreChipHeader"));
    if (!header)
        return fail("no genre chips");
    const qreal listTop = list->mapToScene(QPointF(0, 0)).y();
    const qreal natural = header->mapToItem(list->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
    list->setProperty("contentY", natural + 400);
    QTest::qWait(400);
    const qreal pinnedTop = header->mapToScene(QPointF(0, 0)).y();
    if (!header->property("pinned").toBool() || std::abs(pinnedTop - listTop) > 1.5)
        return fail(qPrintable(QStringLiteral("the genre chips are not pinned: top %1, list top %2").arg(pinnedTop).arg(listTop)));
    shoot(view, dir, QStringLiteral("discover_rail_6_pinned_chips.png"));
    list->setProperty("contentY", 0);
    QTest::qWait(300);
    if (header->property("pinned").toBool())
        return fail("the genre chips stay pinned at the top of the list");

    // Pulled down past the top and let go: the spinner turns until the refresh ends.
    QQuickItem *spinner = findItem(view.contentItem(), QStringLiteral("pullSpinner"));
    if (spinner)
        return fail("the refresh spinner shows before any pull");
    const QPoint from(400, 260);
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    for (int dy = 10; dy <= 360; dy += 10) {
        QTest::mouseMove(&view, from + QPoint(0, dy));
        QTest::qWait(8);
    }
    shoot(view, dir, QStringLiteral("discover_rail_7_pulled.png"));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, from + QPoint(0, 360));
    if (!waitUntil([&] { return state->refreshing(); }, 2000))
        return fail("a pull past the top did not refresh");
    if (!findItem(view.contentItem(), QStringLiteral("pullSpinner")))
        return fail("no spinner while refreshing");
    shoot(view, dir, QStringLiteral("discover_rail_8_refreshing.png"));
    if (!waitUntil([&] { return !state->refreshing(); }, 30000))
        return fail("the refresh did not end");
    QTest::qWait(800);
    if (findItem(view.contentItem(), QStringLiteral("pullSpinner")))
        return fail("the spinner stays after the refresh");
    return 0;
}

int barMode(QQuickView &view, const QString &dir)
{
    view.resize(390, 844);
    if (!openDiscover(view))
        return fail("Discover did not load its catalogue");
    QTest::qWait(1500);
    if (!findItem(view.contentItem(), QStringLiteral("discoverBottomBar")))
        return fail("a 390x844 window shows no bottom bar");
    if (findItem(view.contentItem(), QStringLiteral("discoverSidebar")))
        return fail("a 390x844 window shows the navigation rail");
    shoot(view, dir, QStringLiteral("discover_bar.png"));
    QTest::keyClick(&view, Qt::Key_F1);
    QTest::qWait(500);
    if (!settledOn("DiscoverScreen"))
        return fail("a colour key acted in the bottom-bar layout");
    // The bottom bar's TV LIVE entry opens Home.
    QQuickItem *live = findItem(view.contentItem(), QStringLiteral("bottom_live"));
    live->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil([] { return settledOn("Home"); }, 10000))
        return fail("TV LIVE did not open Home");
    return 0;
}

int emptyMode(QQuickView &view, const QString &dir)
{
    if (!openDiscover(view))
        return fail("Discover did not finish loading");
    QTest::qWait(800);
    QQuickItem *title = findItem(view.contentItem(), QStringLiteral("emptyTitle"));
    if (!title || title->property("text").toString() != QStringLiteral("Nothing to watch yet"))
        return fail("the empty account does not read \"Nothing to watch yet\"");
    if (!findItem(view.contentItem(), QStringLiteral("retryButton")))
        return fail("no Retry");
    shoot(view, dir, QStringLiteral("discover_empty.png"));
    return 0;
}

// The control holding the focus: the focused item or its nearest ancestor that the
// arrow keys move between.
QQuickItem *focusedControl(QQuickView &view)
{
    for (QQuickItem *i = view.activeFocusItem(); i; i = i->parentItem()) {
        if (i->activeFocusOnTab())
            return i;
    }
    return nullptr;
}

QString nameOf(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->objectName().isEmpty())
            return i->objectName();
    }
    return QStringLiteral("?");
}

bool isRow(QQuickItem *item)
{
    return item->inherits("QQuickListView") && item->property("orientation").toInt() == Qt::Horizontal;
}

// The horizontal list a control sits in and its index there.
struct Place
{
    QQuickItem *row = nullptr;
    int index = -1;
};

Place placeOf(QQuickItem *control)
{
    if (!control)
        return {};
    for (QQuickItem *p = control->parentItem(); p; p = p->parentItem()) {
        if (!isRow(p))
            continue;
        auto *content = p->property("contentItem").value<QQuickItem *>();
        const QPointF c = control->mapToItem(content, QPointF(control->width() / 2, control->height() / 2));
        int index = -1;
        QMetaObject::invokeMethod(p, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, c.x()), Q_ARG(qreal, c.y()));
        return {p, index};
    }
    return {};
}

void collectRows(QQuickItem *item, QList<QQuickItem *> &out)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (isRow(child) && child->property("count").toInt() > 0)
            out.append(child);
        collectRows(child, out);
    }
}

int walkMode(QQuickView &view, const QString &dir)
{
    seedHistory();
    if (!openDiscover(view))
        return fail("Discover did not load its catalogue");
    seedFilms();
    QTest::qWait(1500);
    QQuickItem *start = focusedControl(view);
    if (nameOf(start) != QLatin1String("heroPlay0"))
        return fail(qPrintable(QStringLiteral("WATCH NOW of page 0 does not hold the focus: ") + nameOf(start)));

    QStringList trail;
    QHash<QQuickItem *, QSet<int>> reached;
    QSet<QString> names;
    QStringList unlit;
    auto note = [&](QQuickItem *control) {
        const QString name = nameOf(control);
        trail.append(name);
        names.insert(name);
        const Place place = placeOf(control);
        if (place.row)
            reached[place.row].insert(place.index);
        // Every focused control shows its highlight.
        if (control && control->property("focusShown").isValid() && !control->property("focusShown").toBool())
            unlit.append(name);
    };
    auto press = [&](Qt::Key key) {
        QTest::keyClick(&view, key);
        QTest::qWait(200);
        QQuickItem *now = focusedControl(view);
        note(now);
        return now;
    };
    // Along the focused row one way until it ends; a step out of the row (into the
    // navigation rail) is stepped back.
    QQuickItem *sidebar = findItem(view.contentItem(), QStringLiteral("discoverSidebar"));
    auto sweep = [&](Qt::Key key) {
        QQuickItem *row = placeOf(focusedControl(view)).row;
        for (int n = 0; n < 40; ++n) {
            QQuickItem *before = focusedControl(view);
            QQuickItem *now = press(key);
            if (now == before)
                return;
            if (placeOf(now).row != row || (sidebar && sidebar->isAncestorOf(now))) {
                press(key == Qt::Key_Right ? Qt::Key_Left : Qt::Key_Right);
                return;
            }
        }
    };
    note(start);

    // Down through every section, along each row both ways; down from its start (the
    // rails all begin at the left).
    for (int guard = 0; guard < 60; ++guard) {
        sweep(Qt::Key_Right);
        sweep(Qt::Key_Left);
        QQuickItem *before = focusedControl(view);
        if (press(Qt::Key_Down) == before)
            break;
    }
    shoot(view, dir, QStringLiteral("discover_walk_bottom.png"));

    // Up all the way: the hero is entered on a play button.
    QString entered;
    for (int guard = 0; guard < 80 && entered.isEmpty(); ++guard) {
        QQuickItem *now = press(Qt::Key_Up);
        if (placeOf(now).row && placeOf(now).row->objectName() == QLatin1String("heroPager"))
            entered = nameOf(now);
    }
    std::fprintf(stderr, "walk: %s\n", qPrintable(trail.join(QLatin1Char(' '))));
    if (!entered.startsWith(QLatin1String("heroPlay")))
        return fail(qPrintable(QStringLiteral("Up back to the hero landed on ") + (entered.isEmpty() ? QStringLiteral("nothing") : entered)));
    // From the far end of the first row below, Up lands on a play button too.
    press(Qt::Key_Down);
    sweep(Qt::Key_Right);
    if (!nameOf(press(Qt::Key_Up)).startsWith(QLatin1String("heroPlay")))
        return fail("Up from the end of the first row did not land on a play button");
    shoot(view, dir, QStringLiteral("discover_walk_hero.png"));
    // Above the hero: the utility cluster, both ways; Down from it lands on the hero.
    press(Qt::Key_Up);
    sweep(Qt::Key_Left);
    sweep(Qt::Key_Right);
    shoot(view, dir, QStringLiteral("discover_walk_cluster.png"));
    if (!nameOf(press(Qt::Key_Down)).startsWith(QLatin1String("heroPlay")))
        return fail("Down from the utility cluster did not land on a play button");
    std::fprintf(stderr, "walk, end: %s\n", qPrintable(trail.mid(trail.size() - 12).join(QLatin1Char(' '))));

    for (const char *w : {"cluster_profile", "cluster_search"}) {
        if (!names.contains(QString::fromLatin1(w)))
            return fail(qPrintable(QStringLiteral("the walk never reached ") + QString::fromLatin1(w)));
    }
    // Every control of every shown rail (the chips and the genre tiles included).
    QList<QQuickItem *> rows;
    collectRows(findItem(view.contentItem(), QStringLiteral("discoverList")), rows);
    QStringList wanted{QStringLiteral("topChannelsList"), QStringLiteral("tonightList"), QStringLiteral("continueList"),
                       QStringLiteral("genreChips"), QStringLiteral("genreShowcase"), QStringLiteral("seriesRow0")};
    for (QQuickItem *row : rows) {
        const QString name = nameOf(row);
        wanted.removeAll(name);
        if (name == QLatin1String("heroPager"))
            continue;
        const int count = row->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            if (!reached.value(row).contains(i))
                return fail(qPrintable(QStringLiteral("the walk never reached %1 #%2 of %3").arg(name).arg(i).arg(count)));
        }
        std::fprintf(stderr, "walk: %s, all %d reached\n", qPrintable(name), count);
    }
    if (!wanted.isEmpty())
        return fail(qPrintable(QStringLiteral("rails not shown: ") + wanted.join(QLatin1Char(' '))));
    if (!unlit.isEmpty())
        return fail(qPrintable(QStringLiteral("focused without its highlight: ") + unlit.join(QLatin1Char(' '))));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    HostApplication app(argc, argv);
    if (argc < 3)
        return fail("usage: discover_window_host rail|bar|empty|walk SCREENSHOT_DIR");
    const QString dir = QString::fromLocal8Bit(argv[2]);

    // 21:00 on both sides: tonight's rail (programmes from 19:30 on that have not
    // started) and the programmes on air do not depend on the hour the test runs at.
    const qint64 toEvening = secondsToLocalTime(QTime(21, 0));
    test::PanelOptions options;
    options.clockOffsetSeconds = toEvening;
    auto panel = std::make_unique<test::TestPanel>(options);
    HttpClient::setTestCaFile(QString::fromStdString(panel->caPath()));
    if (!SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel->httpsOrigin()))))
        return fail("the panel origin was refused");
    platform::Registry::instance().provide<platform::SecureStore>(std::make_shared<test::MemorySecureStore>());
    platform::Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
    blockingWait(LocalStorage::init());
    page_transitions::setReduceMotionSource([] { return false; });
    // The steps below move the hero by keys; a turn of its own on a loaded machine
    // would land between them.
    DiscoverScreenState::setRotationPeriodForTests(std::chrono::hours(1));
    Clock::setInstance(std::make_shared<ShiftedClock>(toEvening));

    int rc = 0;
    {
        QQuickView view;
        if (const int failed = showApplication(view, QSize(1280, 800)))
            return failed;

        const bool empty = mode == QLatin1String("empty");
        if (!signIn(empty ? test::kEmptyUser : test::kEdgeUser, empty ? test::kEmptyPassword : test::kEdgePassword))
            return fail("sign-in failed");
        if (mode == QLatin1String("rail"))
            rc = railMode(view, dir);
        else if (mode == QLatin1String("bar"))
            rc = barMode(view, dir);
        else if (empty)
            rc = emptyMode(view, dir);
        else if (mode == QLatin1String("walk"))
            rc = walkMode(view, dir);
        else
            rc = fail("unknown mode");
        endOnLogin();
    }
    return rc;
}
