// The splash gate's start-up decision: which screen takes the gate's place for each
// stored token and onboarding mark, when the token is removed, when the profile is
// refreshed, and that a gate closed during the clean-up does nothing more.

#include "screens/splash/splash_gate_state.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "services/session_guard.h"
#include "utils/async.h"
#include "utils/clock.h"

#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"

#include "support/memory_secure_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace lunor;
using namespace std::chrono_literals;
using lunor::platform::Preferences;
using lunor::platform::Registry;
using lunor::platform::SecureStore;

namespace {

enum class Token { None, Empty, Valid, Undecodable };

const char *tokenName(Token t)
{
    switch (t) {
    case Token::None: return "no token";
    case Token::Empty: return "empty token";
    case Token::Valid: return "valid token";
    case Token::Undecodable: return "undecodable token";
    }
    return "?";
}

class SplashGate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_previousSecure = Registry::instance().get<SecureStore>();
        m_previousPrefs = Registry::instance().get<Preferences>();
        Registry::instance().provide<Preferences>(platform::createSqlitePreferences());
        LocalStorage::resetForTests();
        SessionGuard::resetForTests();
    }
    void TearDown() override
    {
        LocalStorage::resetForTests();
        SessionGuard::resetForTests();
        Registry::instance().provide<SecureStore>(m_previousSecure);
        Registry::instance().provide<Preferences>(m_previousPrefs);
    }

    // A fresh store in its own folder holding `token` and, if asked, the onboarding mark.
    void store(Token token, bool seenOnboarding, const QString &folder)
    {
        LocalStorage::resetForTests();
        Registry::instance().provide<SecureStore>(std::make_shared<test::MemorySecureStore>());
        blockingWait(LocalStorage::init(m_tmp.filePath(folder)));
        switch (token) {
        case Token::None: break;
        case Token::Empty: blockingWait(LocalStorage::setToken(QString())); break;
        case Token::Valid: blockingWait(LocalStorage::setToken(validToken())); break;
        case Token::Undecodable: blockingWait(LocalStorage::setToken(QStringLiteral("not*a*token"))); break;
        }
        if (seenOnboarding)
            blockingWait(LocalStorage::setSeenOnboarding());
    }

    static QString validToken() { return SablewaveBackend::token(QStringLiteral("anna"), QStringLiteral("secret")); }

    // The application's services, except that the profile refresh is only counted.
    SplashGateState::Services services()
    {
        SplashGateState::Services s = SplashGateState::applicationServices();
        s.refreshProfile = [this] { ++m_refreshes; };
        return s;
    }

    // Lets detached work and queued events run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir m_tmp;
    int m_refreshes = 0;

private:
    std::shared_ptr<SecureStore> m_previousSecure;
    std::shared_ptr<Preferences> m_previousPrefs;
};

TEST_F(SplashGate, DecisionTable)
{
    struct Case {
        Token token;
        bool seen;
        const char *screen;  // what takes the gate's place
        bool tokenKept;      // the stored token is still there afterwards
        int refreshes;       // forced profile refreshes started
    };
    const Case cases[] = {
        {Token::None, false, "OnboardingScreen", false, 0},
        {Token::None, true, "Login", false, 0},
        {Token::Empty, false, "OnboardingScreen", true, 0},
        {Token::Empty, true, "Login", true, 0},
        {Token::Valid, false, "OnboardingScreen", true, 1},
        {Token::Valid, true, "DiscoverScreen", true, 1},
        {Token::Undecodable, false, "OnboardingScreen", false, 0},
        {Token::Undecodable, true, "Login", false, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(tokenName(c.token)) + (c.seen ? ", onboarding seen" : ", first run"));
        store(c.token, c.seen, QStringLiteral("store-%1").arg(n++));
        m_refreshes = 0;
        SplashGateState gate(services());
        settle();
        EXPECT_EQ(gate.shownScreen().toStdString(), c.screen);
        EXPECT_EQ(gate.showOnboarding(), !c.seen);
        if (c.seen)
            EXPECT_EQ(gate.loggedIn(), std::optional<bool>(c.token == Token::Valid));
        else
            EXPECT_FALSE(gate.loggedIn().has_value());
        EXPECT_EQ(LocalStorage::getToken().has_value(), c.tokenKept);
        EXPECT_EQ(m_refreshes, c.refreshes);
        // The shown screen opens from the route table's view (or its placeholder).
        EXPECT_FALSE(gate.shownSource().isEmpty());
    }
}

TEST_F(SplashGate, OnboardingDoneDecidesFromTheStoredToken)
{
    // First run with a valid token: onboarding first, then Discover, not sign-in.
    store(Token::Valid, false, QStringLiteral("with-token"));
    SplashGateState gate(services());
    settle();
    ASSERT_EQ(gate.shownScreen().toStdString(), "OnboardingScreen");
    int changes = 0;
    QObject::connect(&gate, &SplashGateState::decisionChanged, [&] { ++changes; });
    blockingWait(LocalStorage::setSeenOnboarding());
    gate.onboardingDone();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(gate.shownScreen().toStdString(), "DiscoverScreen");
    EXPECT_FALSE(gate.showOnboarding());

    // The token read is the one stored when onboarding ends, not the one at start.
    store(Token::None, false, QStringLiteral("signed-in-meanwhile"));
    SplashGateState later(services());
    settle();
    ASSERT_EQ(later.shownScreen().toStdString(), "OnboardingScreen");
    later.onboardingDone();
    EXPECT_EQ(later.shownScreen().toStdString(), "Login");
    blockingWait(LocalStorage::setToken(validToken()));
    later.onboardingDone();
    EXPECT_EQ(later.shownScreen().toStdString(), "DiscoverScreen");
}

TEST_F(SplashGate, SplashShowsWhileTheCleanUpRunsAndAClosedGateDoesNothingMore)
{
    auto clock = std::make_shared<VirtualClock>();
    ScopedClock scoped(clock);
    store(Token::Undecodable, true, QStringLiteral("slow"));
    int cleanups = 0;
    SplashGateState::Services s = services();
    auto slowCleanUp = [&cleanups, s]() -> QCoro::Task<> {
        ++cleanups;
        co_await Clock::instance().sleep(500ms);
        co_await s.signOutQuietly();
    };
    s.signOutQuietly = slowCleanUp;

    {
        SplashGateState gate(s);
        settle();
        EXPECT_EQ(cleanups, 1);
        EXPECT_TRUE(gate.shownScreen().isEmpty()) << "the splash shows while the token is removed";
        EXPECT_FALSE(gate.decided());
        clock->advance(500ms);
        settle();
        EXPECT_EQ(gate.shownScreen().toStdString(), "Login");
        EXPECT_FALSE(LocalStorage::getToken().has_value());
    }

    // Closed before the clean-up ended: the clean-up finishes, nothing else happens.
    blockingWait(LocalStorage::setToken(QStringLiteral("not*a*token")));
    int changes = 0;
    {
        auto gate = std::make_unique<SplashGateState>(s);
        QObject::connect(gate.get(), &SplashGateState::decisionChanged, [&] { ++changes; });
        settle();
        EXPECT_EQ(cleanups, 2);
    }
    clock->advance(500ms);
    settle();
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(LocalStorage::getToken().has_value());
    EXPECT_EQ(m_refreshes, 0);
}

} // namespace
