// The answer to a revoked session and the alert it shows: signed out quietly, the
// sign-in screen alone on the stack with "Signed out" over it; nothing on screen when
// no token was stored; the alert's keys close it once.

#include "main/alert_dialog.h"
#include "main/session_revoked.h"
#include "platform/ui/keys.h"
#include "platform/ui/navigator.h"
#include "routes/routes.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

using namespace lunor;
using namespace lunor::main;
using namespace std::chrono_literals;
using ui::KeyKind;
using ui::LogicalKey;
using ui::makeKey;

namespace {

QStringList screens(const ui::Navigator &nav)
{
    QStringList out;
    for (ui::Route *r : nav.stack())
        out << r->screen();
    return out;
}

struct Fixture
{
    std::optional<QString> token;
    int cleanups = 0;
    bool navigatorShown = true;
    ui::Navigator nav;

    Fixture()
    {
        routes::install(nav);
        nav.pushNamed(QStringLiteral("/discover"));
        nav.pushNamed(QStringLiteral("/epg"));
    }

    RevocationHooks hooks()
    {
        RevocationHooks h;
        h.readToken = [this] { return token; };
        // The clean-up removes the token, after a wait.
        h.signOutQuietly = [this]() -> QCoro::Task<> {
            ++cleanups;
            co_await Clock::instance().sleep(100ms);
            token.reset();
        };
        h.navigator = [this] { return navigatorShown ? &nav : nullptr; };
        return h;
    }
};

class SessionRevoked : public ::testing::Test {
protected:
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scoped{clock};
};

TEST_F(SessionRevoked, WithATokenTheSignInScreenIsAloneUnderTheSignedOutAlert)
{
    Fixture f;
    f.token = QStringLiteral("abc");
    detach(onSessionRevoked(f.hooks()), "test");
    EXPECT_EQ(f.cleanups, 1);
    EXPECT_EQ(screens(f.nav), (QStringList{"DiscoverScreen", "EpgGuide"})) << "moved before the clean-up ended";
    clock->advance(100ms);
    ASSERT_EQ(screens(f.nav), (QStringList{"Login", "AlertDialog"}));
    ui::Route *alert = f.nav.currentRoute();
    EXPECT_TRUE(alert->isPopup());
    EXPECT_EQ(alert->properties().value("title").toString(), QStringLiteral("Signed out"));
    EXPECT_EQ(alert->properties().value("message").toString(),
              QStringLiteral("This device was signed out of your LUNOR account. Please sign in again."));
    EXPECT_EQ(alert->barrierColor(), QColor::fromRgba(0xCC000000));
}

TEST_F(SessionRevoked, WithoutATokenOrANavigatorOnlyTheCleanUpRuns)
{
    for (const std::optional<QString> &token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        Fixture f;
        f.token = token;
        detach(onSessionRevoked(f.hooks()), "test");
        clock->advance(100ms);
        EXPECT_EQ(f.cleanups, 1);
        EXPECT_EQ(screens(f.nav), (QStringList{"DiscoverScreen", "EpgGuide"}));
    }
    Fixture f;
    f.token = QStringLiteral("abc");
    f.navigatorShown = false;
    detach(onSessionRevoked(f.hooks()), "test");
    clock->advance(100ms);
    EXPECT_EQ(f.cleanups, 1);
    EXPECT_FALSE(f.token.has_value());
    EXPECT_EQ(screens(f.nav), (QStringList{"DiscoverScreen", "EpgGuide"}));
}

TEST(SignedOutAlert, TheFirstKeyDownClosesItOnceAndItsKeysStayWithIt)
{
    struct Step
    {
        ui::KeyInput key;
        bool consumed;
        int closesSoFar;
    };
    // Held Enter that began before the alert: its repeats close nothing; then a real
    // press closes it; a second quick Enter and an arrow are still consumed.
    const Step steps[] = {
        {makeKey(LogicalKey::Enter, KeyKind::Repeat), true, 0},
        {makeKey(LogicalKey::Enter, KeyKind::Up), true, 0},
        {makeKey(LogicalKey::Escape), false, 0},
        {makeKey(LogicalKey::Space), false, 0},
        {makeKey(LogicalKey::Enter), true, 1},
        {makeKey(LogicalKey::Enter, KeyKind::Up), true, 1},
        {makeKey(LogicalKey::Enter), true, 1},
        {makeKey(LogicalKey::Left), true, 1},
    };
    AlertDialogState alert;
    int closes = 0;
    QObject::connect(&alert, &AlertDialogState::closeRequested, [&] { ++closes; });
    int i = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(alert.handleKey(s.key), s.consumed);
        EXPECT_EQ(closes, s.closesSoFar);
    }
    alert.activate();
    EXPECT_EQ(closes, 1);

    // Each of the closing keys closes a fresh alert on its first key down.
    for (LogicalKey k : {LogicalKey::Select, LogicalKey::Enter, LogicalKey::KeypadEnter, LogicalKey::Up,
                         LogicalKey::Down, LogicalKey::Left, LogicalKey::Right}) {
        AlertDialogState fresh;
        int n = 0;
        QObject::connect(&fresh, &AlertDialogState::closeRequested, [&] { ++n; });
        EXPECT_TRUE(fresh.handleKey(makeKey(k)));
        EXPECT_EQ(n, 1) << ui::logicalKeyName(k);
    }
}

} // namespace
