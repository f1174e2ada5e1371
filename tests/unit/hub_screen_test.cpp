// The hub's state: the key table over the three cards, the actions of each card, and
// the two logout roads (by key at once, by tap after the clean-up), both ending on
// sign-in alone.

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "screens/hub/hub_state.h"

#include "signin_test_support.h"

#include <coroutine>

using namespace lunor;
using lunor::ui::KeyKind;
using lunor::ui::LogicalKey;
using lunor::ui::makeKey;

namespace {

// Puts the hub on a real navigator and replaces its two asynchronous jobs. The clean-up waits
// until a test completes pending, which lets a test look at the state in the middle of a logout;
// the profile fetch fails at once.
class Hub : public lunor::test::SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        // Routes opened by name are recorded in named, so a test can read the navigation as a list
        // of strings.
        nav.setRouteFactory([this](const QString &name) {
            named.append(name);
            ui::Route::Spec spec;
            spec.name = name;
            spec.screen = name;
            return new ui::Route(spec);
        });
        // These routes are pushed as objects and bypass the factory, so named starts empty. The
        // stack begins with two routes, which makes a depth of 1 after logout proof that both are
        // gone.
        nav.push(new ui::Route(ui::Route::Spec{}));
        nav.push(new ui::Route(ui::Route::Spec{})); // the hub itself
        hub.setNavigator(&nav);
        hub.setCleanup([this]() -> QCoro::Task<> {
            ++cleanups;
            pending = std::make_shared<ui::RouteResult>();
            // The local copy keeps the result alive while the coroutine is suspended on it,
            // whatever happens to the member meanwhile.
            auto result = pending;
            co_await *result;
            ++cleanupsDone;
        });
        hub.setProfileFetch([this]() -> QCoro::Task<> {
            ++profileFetches;
            throw std::runtime_error("offline");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself instead of being delivered through the task.
            co_return;
        });
        // The controller is shared by all tests, so its position and live mode are set back here.
        Controller::instance().setCurrentFocusNodeOnAds(-1);
        Controller::instance().setLiveMode(false);
    }
    void TearDown() override
    {
        // Lets a clean-up that is still waiting run on before the fixture goes away. The result is
        // null in tests without a logout and already done in those that completed it.
        if (pending && !pending->isDone())
            pending->complete(QVariant());
        SigninStoreTest::TearDown();
    }

    ui::Navigator nav;
    // Declared after nav and so destroyed before it, because the hub is given a pointer to the
    // navigator.
    AdState hub;
    QStringList named;
    int cleanups = 0;
    int cleanupsDone = 0;
    int profileFetches = 0;
    std::shared_ptr<ui::RouteResult> pending;
};

TEST_F(Hub, KeyTable)
{
    struct Case
    {
        int from;
        LogicalKey key;
        int to;
    };
    // The cards form a ring: Left from 0 wraps to 2 and Right from 2 wraps to 0.
    const Case cases[] = {
        {0, LogicalKey::Left, 2}, {2, LogicalKey::Right, 0}, {0, LogicalKey::Right, 1},
        {1, LogicalKey::Left, 0}, {2, LogicalKey::Left, 1},
    };
    for (const Case &c : cases) {
        Controller::instance().setCurrentFocusNodeOnAds(c.from);
        EXPECT_TRUE(hub.handleKey(makeKey(c.key)));
        EXPECT_EQ(hub.position(), c.to) << c.from;
    }
    // Repeats, releases and other keys pass on.
    EXPECT_FALSE(hub.handleKey(makeKey(LogicalKey::Right, KeyKind::Repeat)));
    EXPECT_FALSE(hub.handleKey(makeKey(LogicalKey::Up)));
    EXPECT_FALSE(hub.handleKey(makeKey(LogicalKey::Back)));
}

TEST_F(Hub, StartThenSelectRunsStartWatching)
{
    hub.start();
    settle();
    // Starting moves the position from -1 to the first card. The failed profile fetch is logged
    // and doesn't stop the hub from taking keys.
    EXPECT_EQ(hub.position(), 0);
    EXPECT_EQ(profileFetches, 1);
    EXPECT_TRUE(m_log.mentions(QStringLiteral("Profile fetch error: offline")));
    EXPECT_TRUE(hub.handleKey(makeKey(LogicalKey::Select)));
    EXPECT_TRUE(Controller::instance().liveMode());
    EXPECT_EQ(named, QStringList{QStringLiteral("/home")});

    // A negative position counts as the first card; Profile opens the account screen.
    Controller::instance().setCurrentFocusNodeOnAds(-1);
    EXPECT_TRUE(hub.handleKey(makeKey(LogicalKey::Enter)));
    EXPECT_EQ(named.last(), QStringLiteral("/home"));
    Controller::instance().setCurrentFocusNodeOnAds(1);
    EXPECT_TRUE(hub.handleKey(makeKey(LogicalKey::GamepadA)));
    EXPECT_EQ(named.last(), QStringLiteral("/subscription"));
    hub.tap(1);
    EXPECT_EQ(named.last(), QStringLiteral("/subscription"));
}

TEST_F(Hub, LogoutByKeyOpensSignInAtOnce)
{
    Controller::instance().setCurrentFocusNodeOnAds(2);
    EXPECT_TRUE(hub.handleKey(makeKey(LogicalKey::Select)));
    EXPECT_EQ(cleanups, 1);
    // The clean-up has begun but is parked on pending, while sign-in is already open: the key road
    // doesn't wait for it.
    EXPECT_EQ(cleanupsDone, 0);
    EXPECT_EQ(named, QStringList{QStringLiteral("/login")});
    EXPECT_EQ(nav.depth(), 1); // nothing below sign-in
    // The clean-up must still run to its end after the hub's route has been removed from the
    // stack.
    pending->complete(QVariant());
    settle();
    EXPECT_EQ(cleanupsDone, 1);
}

TEST_F(Hub, LogoutByTapWaitsForTheCleanUp)
{
    hub.tap(2);
    settle();
    EXPECT_EQ(cleanups, 1);
    // Even after pending events have run, no route is opened, because the tap road waits for the
    // clean-up. Completing the result below is what releases it.
    EXPECT_TRUE(named.isEmpty());
    pending->complete(QVariant());
    settle();
    EXPECT_EQ(named, QStringList{QStringLiteral("/login")});
    EXPECT_EQ(nav.depth(), 1);
}

} // namespace
