// The navigator's stack, results and pop guards, and the route table.

#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "routes/routes.h"
#include "theme/page_transitions.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <optional>

using namespace lunor;
using namespace lunor::ui;

namespace {

Route *screen(const char *name)
{
    Route::Spec spec;
    spec.screen = QString::fromLatin1(name);
    return new Route(spec);
}

Route *dialog(const char *name, QVariant dismissResult = {})
{
    Route::Spec spec;
    spec.screen = QString::fromLatin1(name);
    spec.popup = true;
    spec.transition = Route::Transition::Dialog;
    spec.dismissResult = dismissResult;
    return new Route(spec);
}

// Starts `task` and keeps its result once it completes.
struct Awaited
{
    std::optional<QVariant> value;
};

QCoro::Task<> keep(QCoro::Task<QVariant> task, std::shared_ptr<Awaited> out)
{
    out->value = co_await task;
}

std::shared_ptr<Awaited> start(QCoro::Task<QVariant> task)
{
    auto out = std::make_shared<Awaited>();
    keep(std::move(task), out);
    return out;
}

QStringList screens(const QList<Route *> &routes)
{
    QStringList out;
    for (Route *r : routes)
        out << r->screen();
    return out;
}

} // namespace

TEST(ShellNavigator, PushPopAndResults)
{
    Navigator nav;
    auto first = start(nav.push(screen("A")));
    auto second = start(nav.push(screen("B")));
    EXPECT_EQ(screens(nav.stack()), (QStringList{"A", "B"}));
    Route *b = nav.currentRoute();
    EXPECT_TRUE(nav.isCurrent(b));
    EXPECT_TRUE(b->isCurrent());
    EXPECT_FALSE(nav.stack().first()->isCurrent());
    EXPECT_FALSE(second->value);

    EXPECT_TRUE(nav.pop(QStringLiteral("done")));
    ASSERT_TRUE(second->value);
    EXPECT_EQ(second->value->toString(), QStringLiteral("done"));
    EXPECT_FALSE(nav.isCurrent(b));
    // Without a host nothing animates: the popped route left the display at once.
    EXPECT_EQ(screens(nav.displayed()), QStringList{"A"});
    // The first route is never popped.
    EXPECT_FALSE(nav.pop());
    EXPECT_FALSE(nav.maybePop());
    EXPECT_FALSE(first->value);
    EXPECT_EQ(nav.depth(), 1);
}

TEST(ShellNavigator, ReplacementAndResetCompleteTheRoutesTheyRemove)
{
    Navigator nav;
    auto a = start(nav.push(screen("A")));
    auto b = start(nav.push(screen("B")));
    auto c = start(nav.pushReplacement(screen("C"), 7));
    EXPECT_EQ(screens(nav.stack()), (QStringList{"A", "C"}));
    ASSERT_TRUE(b->value);
    EXPECT_EQ(b->value->toInt(), 7);

    auto login = start(nav.pushAndRemoveAll(screen("Login")));
    EXPECT_EQ(screens(nav.stack()), QStringList{"Login"});
    ASSERT_TRUE(a->value);
    ASSERT_TRUE(c->value);
    EXPECT_FALSE(a->value->isValid());
    EXPECT_FALSE(login->value);
}

TEST(ShellNavigator, PopGuardsRefuseAndPopupsCloseWithTheirDismissResult)
{
    Navigator nav;
    nav.push(screen("Home"));
    Route *home = nav.currentRoute();
    int backs = 0;
    home->addPopGuard([&] { ++backs; return false; });
    // The guard is asked even on the first route, and its refusal handles the Back.
    EXPECT_TRUE(nav.maybePop());
    EXPECT_EQ(backs, 1);

    auto answer = start(nav.push(dialog("Exit", true)));
    EXPECT_TRUE(nav.maybePop()); // Back on the dialog: its dismiss result
    ASSERT_TRUE(answer->value);
    EXPECT_TRUE(answer->value->toBool());
    EXPECT_EQ(backs, 1);         // the screen beneath was not asked
    EXPECT_TRUE(nav.isCurrent(home));

    // A guard that starts something on the stack itself (a dialog) wins over the pop.
    const int id = home->addPopGuard([&] { nav.push(dialog("Question")); return true; });
    nav.push(screen("Other"));
    nav.currentRoute()->addPopGuard([&] { nav.push(dialog("Nested")); return true; });
    EXPECT_TRUE(nav.maybePop());
    EXPECT_EQ(nav.currentRoute()->screen(), QStringLiteral("Nested"));
    home->removePopGuard(id);
}

TEST(ShellNavigator, RemoveRouteAndBarrier)
{
    Navigator nav;
    nav.push(screen("Home"));
    Route::Spec spec;
    spec.popup = true;
    spec.barrierDismissible = false;
    spec.screen = QStringLiteral("Sticky");
    auto sticky = start(nav.push(new Route(spec)));
    Route *stickyRoute = nav.currentRoute();
    nav.barrierTapped(stickyRoute);
    EXPECT_FALSE(sticky->value);

    auto confirm = start(nav.push(dialog("Confirm", false)));
    Route *confirmRoute = nav.currentRoute();
    nav.barrierTapped(stickyRoute); // not on top: ignored
    EXPECT_TRUE(nav.isCurrent(confirmRoute));
    nav.barrierTapped(confirmRoute);
    ASSERT_TRUE(confirm->value);
    EXPECT_FALSE(confirm->value->toBool());

    // A dialog answers once: a second close finds it gone.
    EXPECT_TRUE(nav.removeRoute(stickyRoute, QStringLiteral("yes")));
    EXPECT_FALSE(nav.removeRoute(stickyRoute, QStringLiteral("again")));
    EXPECT_EQ(sticky->value->toString(), QStringLiteral("yes"));
}

TEST(ShellNavigator, DestroyingTheNavigatorCompletesWaiters)
{
    std::shared_ptr<Awaited> w;
    {
        Navigator nav;
        nav.push(screen("A"));
        w = start(nav.push(screen("B")));
    }
    ASSERT_TRUE(w->value);
    EXPECT_FALSE(w->value->isValid());
}

TEST(ShellRoutes, EveryNameOpensItsScreenWithItsTransition)
{
    page_transitions::setReduceMotionSource([] { return false; });
    struct Case { const char *name; const char *screen; Route::Transition t; Route::Side side; };
    using T = Route::Transition;
    using S = Route::Side;
    const Case cases[] = {
        {"/ad", "Ad", T::Page, S::Right},
        {"/home", "Home", T::Slide, S::Right},
        {"/discover", "DiscoverScreen", T::Page, S::Right},
        {"/login", "Login", T::Page, S::Right},
        {"/epg", "EpgGuide", T::Slide, S::Top},
        {"/search", "SearchScreen", T::Slide, S::Top},
        {"/recently-watched", "RecentlyWatchedScreen", T::Slide, S::Right},
        {"/settings", "SettingsScreen", T::Slide, S::Top},
        {"/subscription", "AccountScreen", T::Slide, S::Right},
        {"/parental-controls", "ParentalControlsScreen", T::Slide, S::Right},
        {"/data-usage", "DataUsageScreen", T::Slide, S::Top},
        {"/series", "SeriesScreen", T::Slide, S::Right},
        {"/reminders", "RemindersScreen", T::Slide, S::Right},
        // Case, trailing slashes and the empty name: the sign-in screen, page transition.
        {"/EPG", "Login", T::Page, S::Right},
        {"/epg/", "Login", T::Page, S::Right},
        {"/Home", "Login", T::Page, S::Right},
        {"", "Login", T::Page, S::Right},
        {"/nowhere", "Login", T::Page, S::Right},
    };
    EXPECT_EQ(routes::table().size(), 13);
    for (const Case &c : cases) {
        std::unique_ptr<Route> r(routes::onGenerateRoute(QString::fromLatin1(c.name)));
        EXPECT_EQ(r->screen(), QString::fromLatin1(c.screen)) << c.name;
        EXPECT_EQ(r->transition(), c.t) << c.name;
        if (c.t == T::Slide) {
            EXPECT_EQ(r->side(), c.side) << c.name;
        }
        // Generated routes carry no name.
        EXPECT_TRUE(r->name().isEmpty()) << c.name;
        EXPECT_FALSE(r->isPopup());
        EXPECT_EQ(r->enterMs(), c.t == T::Page ? 400 : 350) << c.name;
        EXPECT_EQ(r->exitMs(), c.t == T::Page ? 300 : 280) << c.name;
    }
    page_transitions::setReduceMotionSource(nullptr);
}

TEST(ShellRoutes, ReducedMotionIsReadWhenTheRouteIsMade)
{
    bool reduce = true;
    page_transitions::setReduceMotionSource([&] { return reduce; });
    std::unique_ptr<Route> settings(routes::onGenerateRoute(QStringLiteral("/settings")));
    std::unique_ptr<Route> login(routes::onGenerateRoute(QStringLiteral("/login")));
    EXPECT_EQ(settings->enterMs(), 80);
    EXPECT_EQ(settings->exitMs(), 60);
    EXPECT_EQ(login->enterMs(), 80);
    reduce = false; // turned off on the settings screen: the open route keeps its pace
    EXPECT_EQ(settings->exitMs(), 60);
    std::unique_ptr<Route> again(routes::onGenerateRoute(QStringLiteral("/settings")));
    EXPECT_EQ(again->enterMs(), 350);
    page_transitions::setReduceMotionSource(nullptr);
}

TEST(ShellRoutes, PlaceholdersCanOnlyGetFewer)
{
    // Screens that later work replaces. When one lands, take it off this list; nothing
    // may be added to it.
    const QStringList allowed{
        "SplashGate", "OnboardingScreen", "Login",
    };
    const QStringList placeholders = routes::placeholderScreens();
    for (const QString &s : placeholders)
        EXPECT_TRUE(allowed.contains(s)) << s.toStdString();
    EXPECT_LE(placeholders.size(), allowed.size());
    // Every screen of the table is known, placeholder or real.
    for (const routes::RouteEntry &e : routes::table()) {
        EXPECT_FALSE(routes::sourceFor(e.screen).isEmpty());
        if (placeholders.contains(e.screen)) {
            EXPECT_EQ(routes::propertiesFor(e.screen, e.name).value("routeName").toString(), e.name);
        }
    }
}

TEST(ShellNavigator, NamedPushesUseTheRouteTable)
{
    Navigator nav;
    routes::install(nav);
    nav.pushNamed(QStringLiteral("/discover"));
    nav.pushNamed(QStringLiteral("/epg"));
    EXPECT_EQ(screens(nav.stack()), (QStringList{"DiscoverScreen", "EpgGuide"}));
    nav.pushNamedAndRemoveAll(QStringLiteral("/login"));
    EXPECT_EQ(screens(nav.stack()), QStringList{"Login"});
    nav.pushReplacementNamed(QStringLiteral("/discover"));
    EXPECT_EQ(screens(nav.stack()), QStringList{"DiscoverScreen"});
}

TEST(ShellLifecycle, StatesFromTheWindowAndTheApplication)
{
    using S = AppLifecycle::State;
    EXPECT_EQ(AppLifecycle::stateFor(Qt::ApplicationActive, QWindow::Windowed), S::Resumed);
    EXPECT_EQ(AppLifecycle::stateFor(Qt::ApplicationInactive, QWindow::FullScreen), S::Inactive);
    EXPECT_EQ(AppLifecycle::stateFor(Qt::ApplicationActive, QWindow::Minimized), S::Paused);
    EXPECT_EQ(AppLifecycle::stateFor(Qt::ApplicationInactive, QWindow::Hidden), S::Paused);
    EXPECT_EQ(AppLifecycle::stateFor(Qt::ApplicationSuspended, QWindow::Windowed), S::Paused);
}
