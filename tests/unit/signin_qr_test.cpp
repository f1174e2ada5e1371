// QR sign-in on the television, on the virtual clock: reading the code's timing, the
// poll cadence with slow-down, expiry and renewal, stale replies, start failures, the
// application going to the background, and the token road.

#include "platform/ui/navigator.h"
#include "screens/signin/qr_code_item.h"
#include "screens/signin/qr_show_state.h"
#include "services/api_service.h"

#include "signin_test_support.h"

#include <QSignalSpy>

#include <stdexcept>

using namespace lunor;
using namespace std::chrono_literals;
using lunor::test::ScriptedService;
using Phase = QrShowScreenState::Phase;
using State = ui::AppLifecycle::State;

namespace {

const QString kPair = QStringLiteral("0123456789abcdef0123456789ABCDEF");
const QString kSession = QStringLiteral("s3ss10n-secret");

Json startReply(Json expiresIn = 120, Json interval = 5, QString session = kSession)
{
    Json reply = Json::object({{QStringLiteral("pair_code"), kPair}, {QStringLiteral("session_code"), session}});
    if (!expiresIn.isNull())
        reply.insert(QStringLiteral("expires_in"), expiresIn);
    if (!interval.isNull())
        reply.insert(QStringLiteral("interval"), interval);
    return reply;
}

Json pending()
{
    return Json::object({{QStringLiteral("status"), QStringLiteral("pending")}});
}

std::exception_ptr word(const char *w)
{
    return std::make_exception_ptr(ApiException(QString::fromLatin1(w)));
}

class QrSignIn : public lunor::test::SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        qr = new QrShowScreenState;
        qr->setPost(service.postFn());
        qr->setDeviceFields([this]() -> QCoro::Task<Json> {
            if (fieldsFail)
                throw std::runtime_error("uid write failed");
            co_return Json::object({{QStringLiteral("device"), QStringLiteral("TV")}, {QStringLiteral("uid"), QStringLiteral("u")}});
        });
        qr->setDeviceName([]() -> QCoro::Task<QString> { co_return QStringLiteral("<i>Living room</i>"); });
        closes = std::make_unique<QSignalSpy>(qr.data(), &QrShowScreenState::closeRequested);
    }
    void TearDown() override
    {
        closes.reset();
        delete qr.data();
        SigninStoreTest::TearDown();
    }

    int count(const char *path) const
    {
        return int(std::count_if(service.requests.begin(), service.requests.end(),
                                 [&](const auto &r) { return r.path == QLatin1String(path); }));
    }
    // Opens the screen and answers its first start.
    void openWith(Json reply)
    {
        qr->open();
        settle();
        ASSERT_EQ(service.pending(), 1);
        ASSERT_EQ(service.requests.back().path, QStringLiteral("/api/qr-start"));
        service.reply(std::move(reply));
        settle();
    }
    void advance(std::chrono::milliseconds by) { m_clock->advance(by); settle(); }
    // Advances to just before `by` and checks that no poll went out, then to `by`.
    void expectPollAfter(std::chrono::milliseconds by, int pollsBefore)
    {
        advance(by - 1ms);
        ASSERT_EQ(count("/api/qr-poll"), pollsBefore) << by.count();
        advance(1ms);
        ASSERT_EQ(count("/api/qr-poll"), pollsBefore + 1) << by.count();
    }

    ScriptedService service;
    QPointer<QrShowScreenState> qr;
    std::unique_ptr<QSignalSpy> closes;
    bool fieldsFail = false;
};

TEST_F(QrSignIn, TimingOfTheCode)
{
    struct Case
    {
        Json expiresIn;
        Json interval;
        qint64 lifetimeS;
        qint64 intervalS;
    };
    const std::vector<Case> cases{
        {0, 5, 120, 5},         {-3, 5, 120, 5},        {Json(), 5, 120, 5},
        {90.9, 5, 90, 5},       {"90", 5, 90, 5},       {120, 2, 120, 5},
        {120, "7", 120, 7},     {120, Json(), 120, 5},  {"abc", "x", 120, 5},
    };
    for (const Case &c : cases) {
        QrShowScreenState state;
        state.setPost(service.postFn());
        state.setDeviceFields([]() -> QCoro::Task<Json> { co_return Json::object(); });
        state.setDeviceName([]() -> QCoro::Task<QString> { co_return QString(); });
        state.open();
        settle();
        service.reply(startReply(c.expiresIn, c.interval));
        settle();
        const QString what = c.expiresIn.text() + QLatin1Char('/') + c.interval.text();
        EXPECT_EQ(state.phase(), Phase::Waiting) << qPrintable(what);
        EXPECT_EQ(state.lifetime(), std::chrono::seconds(c.lifetimeS)) << qPrintable(what);
        EXPECT_EQ(state.interval(), std::chrono::seconds(c.intervalS)) << qPrintable(what);
    }
}

TEST_F(QrSignIn, WaitingShowsTheCodeAndCountsDown)
{
    openWith(startReply());
    EXPECT_EQ(qr->phase(), Phase::Waiting);
    EXPECT_EQ(qr->pairCode(), kPair); // exactly as received
    EXPECT_EQ(qr->groupedCode(), QStringLiteral("0123 4567 89AB CDEF 0123 4567 89AB CDEF"));
    EXPECT_EQ(qr->deviceName(), QStringLiteral("<i>Living room</i>"));
    EXPECT_EQ(qr->statusLine(), QStringLiteral("Waiting for your phone…"));
    EXPECT_EQ(qr->countdownText(), QStringLiteral("Code expires in 2:00"));
    advance(1ms);
    EXPECT_EQ(qr->countdownText(), QStringLiteral("Code expires in 1:59"));
    EXPECT_FALSE(qr->countdownUrgent());
    // Keep the code alive with pending replies until 0:21, then 0:20 turns red.
    while (qr->remaining() > 22s) {
        advance(1s);
        if (service.pending())
            service.reply(pending());
    }
    advance(qr->remaining() - 21s);
    EXPECT_EQ(qr->countdownText(), QStringLiteral("Code expires in 0:21"));
    EXPECT_FALSE(qr->countdownUrgent());
    advance(1ms);
    EXPECT_EQ(qr->countdownText(), QStringLiteral("Code expires in 0:20"));
    EXPECT_TRUE(qr->countdownUrgent());
    // The secret session code is never shown or logged.
    EXPECT_FALSE(lunor::test::SigninLogCapture::mentions(kSession));
    EXPECT_FALSE(qr->groupedCode().contains(kSession));
}

TEST_F(QrSignIn, PollCadenceWithSlowDown)
{
    openWith(startReply());
    expectPollAfter(5s, 0); // one interval after the code, not at once
    EXPECT_EQ(service.requests.back().body[u"session_code"].string(), kSession);
    // Three slow-downs: +5, +10, +15 s; a pending reply goes back to the interval.
    int polls = 1;
    for (const auto pause : {10s, 15s, 20s}) {
        service.fail(word("slow_down"));
        settle();
        expectPollAfter(pause, polls++);
    }
    EXPECT_EQ(qr->backoff(), 15s);
    service.reply(pending());
    settle();
    EXPECT_EQ(qr->backoff(), 0s);
    expectPollAfter(5s, polls++);
    // Back-off stops growing at 30 s.
    for (int i = 0; i < 8; ++i) {
        service.fail(word("slow_down"));
        settle();
        advance(qr->interval() + qr->backoff());
        if (qr->phase() != Phase::Waiting)
            break;
    }
    EXPECT_LE(qr->backoff(), 30s);
}

TEST_F(QrSignIn, PollOutcomes)
{
    struct Case
    {
        const char *word;
        Phase phase;
        bool reconnecting;
        bool keepsPolling;
    };
    const std::vector<Case> cases{
        {"access_denied", Phase::Denied, false, false},
        {"device_limit_reached", Phase::DeviceLimit, false, false},
        {"network", Phase::Waiting, true, true},
        {"server", Phase::Waiting, true, true},
    };
    for (const Case &c : cases) {
        service.requests.clear();
        qr->newCode();
        settle();
        service.reply(startReply());
        settle();
        advance(5s);
        ASSERT_EQ(service.pending(), 1) << c.word;
        service.fail(word(c.word));
        settle();
        EXPECT_EQ(qr->phase(), c.phase) << c.word;
        EXPECT_EQ(qr->reconnecting(), c.reconnecting) << c.word;
        if (c.reconnecting) {
            EXPECT_EQ(qr->statusLine(), QStringLiteral("Reconnecting…"));
        }
        advance(5s);
        EXPECT_EQ(service.pending(), c.keepsPolling ? 1 : 0) << c.word;
        if (c.keepsPolling) {
            service.reply(pending()); // a good reply clears reconnecting
            settle();
            EXPECT_FALSE(qr->reconnecting());
        }
    }
    EXPECT_EQ(qr->infoTitle(), QStringLiteral("Scan to sign in this TV"));
}

TEST_F(QrSignIn, ExpiryRenewsOnceThenShowsExpired)
{
    openWith(startReply(10, 5));
    advance(5s);
    service.reply(pending());
    settle();
    advance(5s); // the second poll is due exactly when the code runs out
    EXPECT_EQ(count("/api/qr-start"), 2) << "renewed without a key press";
    EXPECT_EQ(qr->phase(), Phase::Starting);
    service.reply(startReply(10, 5));
    settle();
    advance(5s);
    service.fail(word("expired_token")); // counts as an expiry: the second in a row
    settle();
    EXPECT_EQ(qr->phase(), Phase::Expired);
    EXPECT_EQ(qr->infoTitle(), QStringLiteral("Code expired"));
    EXPECT_TRUE(qr->pairCode().isEmpty());
    EXPECT_EQ(count("/api/qr-start"), 2);
    advance(30s);
    EXPECT_EQ(service.pending(), 0);

    // "New code" allows one renewal again.
    qr->newCode();
    settle();
    service.reply(startReply(10, 5));
    settle();
    advance(10s);
    if (service.pending())
        service.reply(pending());
    settle();
    EXPECT_EQ(count("/api/qr-start"), 4);
    EXPECT_EQ(qr->phase(), Phase::Starting);
}

TEST_F(QrSignIn, TickerDoesNotExpireWhilePollInFlight)
{
    openWith(startReply(7, 5));
    advance(5s);
    ASSERT_EQ(service.pending(), 1);
    advance(4s); // the code ran out while its poll is under way
    EXPECT_EQ(qr->phase(), Phase::Waiting);
    EXPECT_EQ(count("/api/qr-start"), 1);
    service.reply(pending());
    settle();
    EXPECT_EQ(count("/api/qr-start"), 2); // now it expires (and renews)
}

TEST_F(QrSignIn, StaleRepliesAfterNewCode)
{
    openWith(startReply());
    advance(5s);
    ASSERT_EQ(service.pending(), 1);
    qr->newCode(); // while the poll is in flight
    settle();
    ASSERT_EQ(service.pending(), 2);
    // The old poll's pending outcome is ignored; the new code's start goes on.
    service.reply(pending());
    settle();
    EXPECT_EQ(qr->phase(), Phase::Starting);
    service.reply(startReply());
    settle();
    EXPECT_EQ(qr->phase(), Phase::Waiting);

    // A stale token still signs in.
    advance(5s);
    qr->newCode();
    settle();
    service.reply(Json::object({{QStringLiteral("token"), QStringLiteral("dG9rZW4=")}}));
    settle();
    EXPECT_EQ(qr->phase(), Phase::Success);
    EXPECT_EQ(LocalStorage::getToken(), QStringLiteral("dG9rZW4="));
    // The start reply of the new code arrives later and changes nothing.
    service.reply(startReply());
    settle();
    EXPECT_EQ(qr->phase(), Phase::Success);
}

TEST_F(QrSignIn, TokenSignsInAndClosesAfterThePause)
{
    blockingWait(LocalStorage::setToken(QStringLiteral("old")));
    SessionGuard::reportUnauthorized(QStringLiteral("old"));
    ASSERT_TRUE(SessionGuard::reported());
    openWith(startReply());
    advance(5s);
    service.reply(Json::object({{QStringLiteral("token"), QStringLiteral("dG9rZW4=")}}));
    settle();
    EXPECT_EQ(qr->phase(), Phase::Success);
    EXPECT_EQ(qr->infoTitle(), QStringLiteral("Signed in"));
    EXPECT_EQ(qr->infoText(), QStringLiteral("Loading your channels…"));
    EXPECT_FALSE(SessionGuard::reported());
    EXPECT_EQ(closes->count(), 0);
    advance(699ms);
    EXPECT_EQ(closes->count(), 0);
    advance(1ms);
    ASSERT_EQ(closes->count(), 1);
    EXPECT_EQ(closes->at(0).at(0).toBool(), true);
    EXPECT_EQ(service.pending(), 0); // no more polls
    EXPECT_FALSE(lunor::test::SigninLogCapture::mentions(QStringLiteral("dG9rZW4=")));
}

TEST_F(QrSignIn, StartFailures)
{
    struct Case
    {
        const char *what;
        std::function<void(ScriptedService &)> answer;
        Phase phase;
        QString text;          // error text, for the error phase
        int retryAfterS;       // 0: no retry
    };
    const QString busy = QStringLiteral("LUNOR couldn't start sign-in right now. Try again in a moment.");
    const std::vector<Case> cases{
        {"network", [](ScriptedService &s) { s.fail(word("network")); }, Phase::Starting, {}, 5},
        {"exception", [](ScriptedService &s) { s.fail(word("exception")); }, Phase::Starting, {}, 5},
        {"slow_down", [](ScriptedService &s) { s.fail(word("slow_down")); }, Phase::Starting, {}, 15},
        {"tls", [](ScriptedService &s) { s.fail(word("tls")); }, Phase::Error,
         QStringLiteral("Couldn't connect securely to LUNOR. Check that this TV's date and time are correct, then try again."), 0},
        {"server", [](ScriptedService &s) { s.fail(word("server")); }, Phase::Error, busy, 0},
        {"one code", [](ScriptedService &s) { s.reply(Json::object({{QStringLiteral("pair_code"), kPair}})); },
         Phase::Error, QStringLiteral("Unexpected response from LUNOR. Try again."), 0},
        {"a list", [](ScriptedService &s) { s.reply(Json::array()); }, Phase::Error,
         QStringLiteral("Unexpected response from LUNOR. Try again."), 0},
    };
    for (const Case &c : cases) {
        service.requests.clear();
        qr->newCode();
        settle();
        ASSERT_EQ(service.pending(), 1) << c.what;
        c.answer(service);
        settle();
        EXPECT_EQ(qr->phase(), c.phase) << c.what;
        if (c.phase == Phase::Error) {
            EXPECT_EQ(qr->infoText(), c.text) << c.what;
            EXPECT_EQ(qr->infoTitle(), QStringLiteral("Couldn't start sign-in"));
        } else {
            EXPECT_TRUE(qr->reconnecting()) << c.what;
        }
        if (c.retryAfterS > 0) {
            advance(std::chrono::seconds(c.retryAfterS) - 1ms);
            EXPECT_EQ(service.pending(), 0) << c.what;
            advance(1ms);
            ASSERT_EQ(service.pending(), 1) << c.what;
            service.reply(startReply());
            settle();
            EXPECT_EQ(qr->phase(), Phase::Waiting) << c.what;
            EXPECT_FALSE(qr->reconnecting()) << c.what;
        } else {
            advance(30s);
            EXPECT_EQ(service.pending(), 0) << c.what;
        }
    }
}

TEST_F(QrSignIn, FailureBeforeTheRequestIsShown)
{
    fieldsFail = true;
    qr->open();
    settle();
    EXPECT_EQ(service.pending(), 0);
    EXPECT_EQ(qr->phase(), Phase::Error);
    EXPECT_EQ(qr->infoText(), QStringLiteral("LUNOR couldn't start sign-in right now. Try again in a moment."));
}

TEST_F(QrSignIn, BackgroundStopsTimersAndResumeCatchesUp)
{
    openWith(startReply(120, 5));
    advance(5s);
    service.reply(pending());
    settle();
    advance(2s); // 2 s since the last poll started... plus its reply time (none here)
    qr->onLifecycle(State::Paused);
    EXPECT_EQ(m_clock->pendingTimers(), 0);
    advance(60s);
    EXPECT_EQ(count("/api/qr-poll"), 1);
    qr->onLifecycle(State::Inactive); // nothing
    EXPECT_EQ(m_clock->pendingTimers(), 0);
    qr->onLifecycle(State::Resumed);
    advance(0ms);
    EXPECT_EQ(count("/api/qr-poll"), 2) << "overdue: polled at once";
    service.reply(pending());
    settle();

    // Paused shortly after a poll: the rest of the pause when it comes back.
    advance(1s);
    qr->onLifecycle(State::Paused);
    advance(1s);
    qr->onLifecycle(State::Resumed);
    expectPollAfter(3s, 2);
    service.reply(pending());
    settle();

    // A code that expired in the background goes through the expiry rule.
    qr->onLifecycle(State::Paused);
    advance(200s);
    qr->onLifecycle(State::Resumed);
    settle();
    EXPECT_EQ(count("/api/qr-start"), 2);
}

TEST_F(QrSignIn, FreshCodeAfterBackgroundIsPolledAfterBackoffAlone)
{
    qr->open();
    settle();
    qr->onLifecycle(State::Paused);
    service.reply(startReply());
    settle();
    EXPECT_EQ(qr->phase(), Phase::Waiting);
    EXPECT_EQ(m_clock->pendingTimers(), 0);
    qr->onLifecycle(State::Resumed);
    advance(0ms);
    EXPECT_EQ(count("/api/qr-poll"), 1);
}

TEST_F(QrSignIn, StartFailureWhilePausedArmsNoRetry)
{
    qr->open();
    settle();
    qr->onLifecycle(State::Paused);
    service.fail(word("network"));
    settle();
    advance(60s);
    EXPECT_EQ(count("/api/qr-start"), 1);
    qr->onLifecycle(State::Resumed);
    settle();
    EXPECT_EQ(count("/api/qr-start"), 2);
}

TEST_F(QrSignIn, RepliesAfterTheScreenClosedChangeNothing)
{
    qr->open();
    settle();
    delete qr.data();
    service.reply(startReply());
    settle();
    advance(10s);
    EXPECT_EQ(service.pending(), 0);

}

TEST_F(QrSignIn, ApprovalAfterTheScreenClosedStillSignsIn)
{
    // The application's navigator shows the sign-in screen under the QR screen.
    ui::Navigator &nav = ui::Navigator::instance();
    QStringList named;
    nav.setRouteFactory([&](const QString &name) {
        named.append(name);
        ui::Route::Spec spec;
        spec.name = name;
        spec.screen = name;
        return new ui::Route(spec);
    });
    ui::Route::Spec login;
    login.screen = QStringLiteral("Login");
    nav.push(new ui::Route(login));

    // Closed with "Use password" while a poll was out, then destroyed.
    for (const bool destroy : {false, true}) {
        blockingWait(LocalStorage::removeToken());
        named.clear();
        if (!qr) {
            qr = new QrShowScreenState;
            qr->setPost(service.postFn());
            qr->setDeviceFields([]() -> QCoro::Task<Json> { co_return Json::object(); });
            qr->setDeviceName([]() -> QCoro::Task<QString> { co_return QString(); });
        }
        openWith(startReply());
        advance(5s);
        ASSERT_EQ(service.pending(), 1);
        qr->usePassword();
        if (destroy)
            delete qr.data();
        service.reply(Json::object({{QStringLiteral("token"), QStringLiteral("dG9rZW4=")}}));
        settle();
        EXPECT_EQ(LocalStorage::getToken(), QStringLiteral("dG9rZW4=")) << destroy;
        EXPECT_EQ(named, QStringList{QStringLiteral("/discover")}) << destroy;
        advance(10s);
        EXPECT_EQ(service.pending(), 0) << destroy; // no more polls
        if (qr) {
            EXPECT_NE(qr->phase(), Phase::Success);
            delete qr.data();
        }
        // Put the sign-in screen back on top.
        nav.pushReplacement(new ui::Route(login));
    }

    // Elsewhere than on the sign-in screen only the token is kept.
    ui::Route::Spec other;
    other.screen = QStringLiteral("SettingsScreen");
    nav.push(new ui::Route(other));
    blockingWait(LocalStorage::removeToken());
    named.clear();
    qr = new QrShowScreenState;
    qr->setPost(service.postFn());
    qr->setDeviceFields([]() -> QCoro::Task<Json> { co_return Json::object(); });
    qr->setDeviceName([]() -> QCoro::Task<QString> { co_return QString(); });
    openWith(startReply());
    advance(5s);
    delete qr.data();
    service.reply(Json::object({{QStringLiteral("token"), QStringLiteral("dG9rZW4=")}}));
    settle();
    EXPECT_EQ(LocalStorage::getToken(), QStringLiteral("dG9rZW4="));
    EXPECT_TRUE(named.isEmpty());
    nav.setRouteFactory({});
}

TEST_F(QrSignIn, CodeMatrixFromTheText)
{
    const auto m = qr_code::encode(kPair);
    ASSERT_GT(m.size, 20);
    EXPECT_EQ(m.dark.size(), m.size * m.size);
    // Finder pattern corners are dark, with no quiet zone around them.
    EXPECT_TRUE(m.at(0, 0));
    EXPECT_TRUE(m.at(m.size - 1, 0));
    EXPECT_TRUE(m.at(0, m.size - 1));
    EXPECT_EQ(qr_code::encode(QString()).size, 0);
    EXPECT_NE(qr_code::encode(kPair.toLower()).dark, m.dark); // case is kept
}

} // namespace
