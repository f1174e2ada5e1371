// Window tests of the Discover screen: the application root in a real window against
// the test panel, signed in, driven by key events. Keeps a screenshot of each step.
//
//   discover_window_host rail DIR   1280x800 with the navigation rail: greeting, hero and
//                                   rails (top channels, tonight, continue watching,
//                                   series from a seeded store); Right/Left step the
//                                   hero; Enter on a channel card opens the player on
//                                   it; F1 opens Home live, F2 Home films
//   discover_window_host bar DIR    390x844 with the bottom bar; colour keys do nothing
//   discover_window_host empty DIR  the account with nothing published: "Nothing to
//                                   watch yet" with Retry
//   discover_window_host walk DIR   arrow keys only from WATCH NOW: every shown rail,
//                                   the chips and the utility cluster are reached, and
//                                   Up back to the hero lands on a play button

#include "focusNodes/controller.h"
#include "main/app_entry.h"
#include "platform/ui/navigator.h"
#include "providers/auth_provider.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/discover/discover_state.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/http.h"

#include "platform/preferences.h"
#include "platform/registry.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include "window_host.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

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
        return fail("Right on GUIDE did not step to page 1");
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

    // Colour keys: F1 opens Home live, F2 Home with films.
    const std::pair<Qt::Key, bool> keys[] = {{Qt::Key_F1, true}, {Qt::Key_F2, false}};
    for (const auto &[key, live] : keys) {
        findItem(view.contentItem(), QStringLiteral("heroPlay0"))->forceActiveFocus();
        QTest::keyClick(&view, key);
        if (!waitUntil([] { return settledOn("Home"); }, 10000))
            return fail("a colour key did not open Home");
        if (Controller::instance().liveMode() != live)
            return fail("Home opened in the wrong mode");
        ui::Navigator::instance().pop();
        if (!waitUntil([] { return settledOn("DiscoverScreen"); }, 10000))
            return fail("Back from Home did not return to Discover");
    }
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

int walkMode(QQuickView &view, const QString &dir)
{
    seedHistory();
    if (!openDiscover(view))
        return fail("Discover did not load its catalogue");
    seedFilms();
    QTest::qWait(1500);
    QSet<QString> seen;
    QStringList trail;
    auto step = [&](Qt::Key key) {
        QTest::keyClick(&view, key);
        QTest::qWait(120);
        const QString name = focusedName(view);
        seen.insert(name);
        trail.append(name);
        return name;
    };
    seen.insert(focusedName(view));
    // Down through every section, looking along each row on the way.
    QString last;
    for (int i = 0; i < 40; ++i) {
        const QString name = step(Qt::Key_Down);
        if (name == last)
            break;
        last = name;
        for (int r = 0; r < 3; ++r)
            step(Qt::Key_Right);
        for (int l = 0; l < 3; ++l)
            step(Qt::Key_Left);
    }
    shoot(view, dir, QStringLiteral("discover_walk_bottom.png"));
    // Up all the way: it lands on a play button of the hero.
    for (int i = 0; i < 60; ++i)
        step(Qt::Key_Up);
    const QString top = focusedName(view);
    // The utility cluster is above the hero.
    std::fprintf(stderr, "walk: %s\n", qPrintable(trail.join(QLatin1Char(' '))));
    const char *wanted[] = {"topChannelTile0", "tonightTile0", "continueTile0", "card_0", "genreChip_sports",
                            "genreTile_sports", "seriesPoster0_0"};
    for (const char *w : wanted) {
        if (!seen.contains(QString::fromLatin1(w)))
            return fail(qPrintable(QStringLiteral("the walk never reached ") + QString::fromLatin1(w)));
    }
    if (!top.startsWith(QLatin1String("cluster_")) && !top.startsWith(QLatin1String("heroPlay")))
        return fail(qPrintable(QStringLiteral("Up did not go back to the top: ") + top));
    // From the cluster, Down lands on a play button.
    if (top.startsWith(QLatin1String("cluster_")) && !step(Qt::Key_Down).startsWith(QLatin1String("hero")))
        return fail("Down from the cluster did not land on the hero");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lunor-live"));
    QGuiApplication::setOrganizationName(QStringLiteral("lunor"));
    if (argc < 3)
        return fail("usage: discover_window_host rail|bar|empty|walk SCREENSHOT_DIR");
    const QString dir = QString::fromLocal8Bit(argv[2]);

    auto panel = std::make_unique<test::TestPanel>();
    HttpClient::setTestCaFile(QString::fromStdString(panel->caPath()));
    if (!SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel->httpsOrigin()))))
        return fail("the panel origin was refused");
    platform::Registry::instance().provide<platform::SecureStore>(std::make_shared<test::MemorySecureStore>());
    platform::Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
    blockingWait(LocalStorage::init());
    page_transitions::setReduceMotionSource([] { return false; });

    int rc = 0;
    {
        QQuickView view;
        view.resize(1280, 800);
        if (lunor_app_entry(&view) != 0)
            return fail("the application root did not load");
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return fail("the window was not shown");
        view.requestActivate();
        (void)QTest::qWaitForWindowActive(&view);

        const bool empty = mode == QLatin1String("empty");
        if (!signIn(empty ? test::kEmptyUser : test::kDemoUser, empty ? test::kEmptyPassword : test::kDemoPassword))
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
        ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/login"));
        QTest::qWait(100);
    }
    return rc;
}
