// Window tests of the application's start: the real entry routine in a real window
// against the test panel, with the platform services registered as the program does,
// a data folder of its own and the session's keyring. Keeps screenshots of what it saw.
//
//   shell_entry_host first-run DIR   an empty store shows onboarding; when onboarding
//                                    is done, the sign-in screen
//   shell_entry_host signed-in DIR   a stored token with onboarding seen shows Discover
//                                    and refreshes the profile from the panel
//   shell_entry_host revoked DIR     a token the panel rejects on that refresh signs the
//                                    device out: sign-in alone under "Signed out"; two
//                                    quick Enters close the alert once
//   shell_entry_host offline DIR     a service call while the panel is down shows the
//                                    offline strip; the next successful call hides it

#include "support/panel_fixture.h"

#include "main/app_entry.h"
#include "platform/linux_services.h"
#include "platform/registry.h"
#include "platform/ui/navigator.h"
#include "screens/splash/splash_gate_state.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "widgets/offline_state.h"

#include "window_host.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

using namespace lunor;
using test::TestPanel;

using namespace lunor::test::window;

namespace {

bool shootSettled(QQuickView &view, const QString &dir, const QString &name)
{
    QTest::qWait(250); // let the last transition and focus lift end
    return shoot(view, dir, name);
}

QStringList stackScreens()
{
    QStringList out;
    for (ui::Route *r : ui::Navigator::instance().stack())
        out << r->screen();
    return out;
}

// The stack is `screens` and every route of it has come in and is drawn.
bool settledAs(const QStringList &screens)
{
    auto &nav = ui::Navigator::instance();
    return stackScreens() == screens && nav.currentRoute() && nav.currentRoute()->isEntered()
        && nav.displayed().size() == nav.stack().size();
}

// Every object under the window's content: items and what they own.
template<class T>
T *findInWindow(QQuickView &view, const QString &name = {})
{
    QList<QObject *> todo{view.contentItem()};
    while (!todo.isEmpty()) {
        QObject *o = todo.takeFirst();
        if (auto *hit = qobject_cast<T *>(o); hit && (name.isEmpty() || o->objectName() == name))
            return hit;
        todo += o->children();
        if (auto *item = qobject_cast<QQuickItem *>(o)) {
            for (QQuickItem *child : item->childItems()) {
                if (child->parent() != o)
                    todo.append(child);
            }
        }
    }
    return nullptr;
}

SplashGateState *gateOf(QQuickView &view)
{
    return findInWindow<SplashGateState>(view);
}

// The gate is the only route and shows `screen` in its place.
bool gateShows(QQuickView &view, const char *screen)
{
    SplashGateState *gate = gateOf(view);
    if (!gate || !settledAs({QStringLiteral("SplashGate")}) || gate->shownScreen() != QLatin1String(screen))
        return false;
    auto *shown = findInWindow<QQuickItem>(view, QStringLiteral("splashShown"));
    return shown && !shown->childItems().isEmpty();
}

// Runs `task` to its end on the event loop (bounded); false when it failed or hung.
bool finishes(QCoro::Task<> task)
{
    auto done = std::make_shared<int>(0); // 1 ended, 2 failed
    [](QCoro::Task<> t, std::shared_ptr<int> d) -> QCoro::Task<> {
        try {
            co_await std::move(t);
            *d = 1;
        } catch (...) {
            *d = 2;
        }
    }(std::move(task), done);
    return waitUntil([&] { return *done != 0; }) && *done == 1;
}

bool panelAskedForTheProfile(TestPanel &panel, const std::string &user)
{
    for (const auto &entry : panel.log("/player_api.php")) {
        if (entry.query.find("username=" + TestPanel::queryEncode(user)) != std::string::npos
            && entry.query.find("action=") == std::string::npos)
            return true;
    }
    return false;
}

int firstRun(QQuickView &view, const QString &dir)
{
    if (!waitUntil([&] { return gateShows(view, "OnboardingScreen"); }))
        return fail("an empty store did not show onboarding");
    shootSettled(view, dir, QStringLiteral("shell_entry_first_run_onboarding.png"));
    // What the onboarding pages do at their end: store the mark, then say they are done.
    if (!finishes(LocalStorage::setSeenOnboarding()))
        return fail("the onboarding mark was not stored");
    gateOf(view)->onboardingDone();
    if (!waitUntil([&] { return gateShows(view, "Login"); }))
        return fail("the end of onboarding did not show the sign-in screen");
    shootSettled(view, dir, QStringLiteral("shell_entry_first_run_login.png"));
    return 0;
}

int signedIn(QQuickView &view, const QString &dir, TestPanel &panel)
{
    if (!waitUntil([&] { return gateShows(view, "DiscoverScreen"); }))
        return fail("a stored token with onboarding seen did not show Discover");
    if (!waitUntil([&] { return panelAskedForTheProfile(panel, test::kEdgeUser); }))
        return fail("the profile was not refreshed from the panel");
    shootSettled(view, dir, QStringLiteral("shell_entry_signed_in.png"));
    return 0;
}

int revoked(QQuickView &view, const QString &dir)
{
    const QStringList alerted{QStringLiteral("Login"), QStringLiteral("AlertDialog")};
    if (!waitUntil([&] { return settledAs(alerted); }))
        return fail("a rejected token did not end with the sign-in screen under the alert");
    if (LocalStorage::getToken())
        return fail("the rejected token is still stored");
    auto *message = findInWindow<QQuickItem>(view, QStringLiteral("alertMessage"));
    if (!message || message->property("text").toString()
                        != QLatin1String("This device was signed out of your LUNOR account. Please sign in again."))
        return fail("the alert does not say why");
    shootSettled(view, dir, QStringLiteral("shell_entry_revoked.png"));
    // Two quick Enters: the first closes the alert, the second reaches nothing beneath.
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil([&] { return settledAs({QStringLiteral("Login")}); }))
        return fail("Enter did not close the alert");
    QTest::qWait(300);
    if (stackScreens() != QStringList{QStringLiteral("Login")})
        return fail("the second Enter changed the screen beneath the alert");
    shootSettled(view, dir, QStringLiteral("shell_entry_revoked_closed.png"));
    return 0;
}

int offline(QQuickView &view, const QString &dir, TestPanel &panel, VirtualClock &clock)
{
    if (!waitUntil([&] { return gateShows(view, "DiscoverScreen"); }))
        return fail("Discover did not show");
    auto *strip = findInWindow<QQuickItem>(view, QStringLiteral("offlineStrip"));
    if (!strip)
        return fail("no offline strip");
    // The start-up calls have answered (the profile, and the channel list with its
    // guide, which a test build may still be fetching: moving the clock past their
    // deadlines would fail them); the strip is up.
    if (!finishes([]() -> QCoro::Task<> { co_await CatalogRepository::profile(true); }()))
        return fail("a call while the panel answers failed");
    if (!finishes([]() -> QCoro::Task<> { co_await CatalogRepository::playlist(); }()))
        return fail("the channel list did not load");
    if (!waitUntil([&] { return !OfflineState::instance().offline() && strip->y() <= -strip->height(); }))
        return fail("the strip shows while the panel answers");
    // Past the adapter's two-minute reuse of the start-up answer, then the panel goes.
    clock.advance(std::chrono::seconds(121));
    panel.down(600);
    const bool answered = finishes([]() -> QCoro::Task<> { co_await CatalogRepository::profile(true); }());
    if (!waitUntil([&] { return OfflineState::instance().offline() && strip->y() == 0; })) {
        std::fprintf(stderr, "call answered %d, offline %d, strip at %g\n", answered,
                     OfflineState::instance().offline(), strip->y());
        return fail("a call while the panel is down did not show the offline strip");
    }
    shootSettled(view, dir, QStringLiteral("shell_entry_offline.png"));
    panel.reset();
    if (!finishes([]() -> QCoro::Task<> { co_await CatalogRepository::profile(true); }()))
        return fail("the call after the panel came back failed");
    if (!waitUntil([&] { return !OfflineState::instance().offline() && strip->y() <= -strip->height(); }))
        return fail("the next successful call did not hide the offline strip");
    shootSettled(view, dir, QStringLiteral("shell_entry_online_again.png"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // A data folder of its own for every run, so onboarding and tokens start unseen.
    HostApplication app(argc, argv);
    const auto [mode, dir] = hostArgs(argc, argv);
    if (dir.isEmpty())
        return fail("usage: shell_entry_host first-run|signed-in|revoked|offline SCREENSHOT_DIR");

    TestPanel panel;
    if (!SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel.httpOrigin()))))
        return fail("the panel's origin was refused");
    std::shared_ptr<VirtualClock> clock;
    if (mode == QLatin1String("offline")) {
        // The reachability probes wait on this clock: only the service calls count.
        clock = std::make_shared<VirtualClock>();
        Clock::setInstance(clock);
    }
    page_transitions::setReduceMotionSource([] { return false; });
    platform::registerPlugins(platform::Registry::instance());

    // What the store holds before the program starts.
    if (!finishes(LocalStorage::init()) || !finishes(LocalStorage::removeToken()))
        return fail("the local store did not open");
    QString user;
    QString password;
    if (mode == QLatin1String("signed-in") || mode == QLatin1String("offline")) {
        user = QString::fromLatin1(test::kEdgeUser);
        password = QString::fromLatin1(test::kEdgePassword);
    } else if (mode == QLatin1String("revoked")) {
        user = QString::fromLatin1(test::kEdgeUser);
        password = QStringLiteral("not-the-password");
    }
    if (!user.isEmpty()) {
        if (!finishes(LocalStorage::setToken(SablewaveBackend::token(user, password)))
            || !finishes(LocalStorage::setSeenOnboarding()))
            return fail("the token was not stored");
    }

    int rc = 0;
    {
        QQuickView view;
        if (const int failed = showApplication(view))
            return failed;

        if (mode == QLatin1String("first-run"))
            rc = firstRun(view, dir);
        else if (mode == QLatin1String("signed-in"))
            rc = signedIn(view, dir, panel);
        else if (mode == QLatin1String("revoked"))
            rc = revoked(view, dir);
        else if (mode == QLatin1String("offline"))
            rc = offline(view, dir, panel, *clock);
        else
            rc = fail("unknown mode");
    }
    // The keyring outlives the run: leave no token in it.
    finishes(LocalStorage::removeToken());
    Clock::setInstance(nullptr);
    return rc;
}
