// The account screen's state against a scripted account extension: the load outcomes,
// the password change (refusals, the new session kept even when the screen closed, the
// password sent as typed), stopping devices, vouchers, the texts of connections and
// what the view may offer while a change runs.

#include "screens/account/account_state.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"

#include "signin_test_support.h"

#include <QPointer>

#include <coroutine>
#include <deque>
#include <memory>

using namespace lunor;

namespace {

// Requests of the account extension that wait until the test answers them.
class ScriptedApp
{
public:
    struct Request
    {
        QString path;
        Json body;
    };
    ~ScriptedApp()
    {
        while (!m_pending.empty())
            fail();
    }
    AccountScreenState::AppFn fn()
    {
        return [this](QString path, Json body) -> QCoro::Task<AppReply> { return call(path, body); };
    }
    QCoro::Task<AppReply> call(QString path, Json body)
    {
        requests.push_back({path, body});
        auto slot = std::make_shared<Slot>();
        m_pending.push_back(slot);
        co_await Wait{slot.get()};
        if (slot->failed)
            throw std::runtime_error("connection lost");
        co_return slot->reply;
    }
    void reply(int status, const char *json)
    {
        auto slot = take();
        slot->reply.status = status;
        slot->reply.json = Json::parse(QByteArrayView(json)).value_or(Json::object());
        slot->resume();
    }
    void fail()
    {
        auto slot = take();
        slot->failed = true;
        slot->resume();
    }
    int pending() const { return int(m_pending.size()); }
    std::vector<Request> requests;

private:
    struct Slot
    {
        AppReply reply;
        bool failed = false;
        std::coroutine_handle<> waiter;
        void resume()
        {
            if (waiter)
                std::exchange(waiter, {}).resume();
        }
    };
    struct Wait
    {
        Slot *slot;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { slot->waiter = h; }
        void await_resume() const noexcept {}
    };
    std::shared_ptr<Slot> take()
    {
        if (m_pending.empty())
            throw std::logic_error("no request is waiting");
        auto slot = m_pending.front();
        m_pending.pop_front();
        return slot;
    }
    std::deque<std::shared_ptr<Slot>> m_pending;
};

const char *kAccount = R"({"username":"demo","status":"active","exp_date":"1924992000","max_connections":"2",
  "active_connections":"2","connections":[
    {"id":"c1","ip":"10.0.0.2","item_name":"News 24","kind":"live","started_at":"1767215100","user_agent":"mpv"},
    {"id":"c2","ip":"","item_name":"","kind":"movie","started_at":"0","user_agent":""}],
  "can_change_password":true,"can_redeem":true,"can_kick":true})";

class AccountScreen : public lunor::test::SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        SablewaveBackend::expiresAt.reset();
        blockingWait(LocalStorage::setToken(SablewaveBackend::token("demo", "lunor-demo")));
        state = new AccountScreenState;
        state->setApp(app.fn());
        state->setAsk([this](QString title, QString, bool obscure, QString) -> QCoro::Task<std::optional<QString>> {
            asked.append(title);
            obscured = obscure;
            std::optional<QString> answer = nextAnswer; // a copy: the task takes its result by move
            co_return answer;
        });
        state->setToast([this](const QString &text) { toasts.append(text); });
        state->setClearCache([this] { ++cacheClears; });
        state->setReloadPlaylist([this] { ++playlistReloads; });
        state->setRefreshProfile([this] { ++profileRefreshes; });
    }
    void TearDown() override
    {
        delete state.data();
        SablewaveBackend::expiresAt.reset();
        SigninStoreTest::TearDown();
    }
    void loaded(const char *json = kAccount)
    {
        detach(state->load(), "load");
        app.reply(200, json);
        settle();
        ASSERT_TRUE(state->hasAccount());
    }

    ScriptedApp app;
    QPointer<AccountScreenState> state;
    std::optional<QString> nextAnswer;
    QStringList asked;
    bool obscured = false;
    QStringList toasts;
    int cacheClears = 0;
    int playlistReloads = 0;
    int profileRefreshes = 0;
};

TEST_F(AccountScreen, LoadOutcomes)
{
    EXPECT_TRUE(state->loading());
    // 404: the reduced card, with the adapter's noted expiry or without one.
    detach(state->load(), "load");
    app.reply(404, "{}");
    settle();
    EXPECT_TRUE(state->unsupported());
    EXPECT_FALSE(state->loading());
    EXPECT_EQ(state->expiryText(), QStringLiteral("No expiry date"));
    SablewaveBackend::expiresAt = 1767225600; // 2026-01-01 00:00 UTC
    EXPECT_EQ(state->expiryText(), QStringLiteral("Valid until ") + AccountScreenState::date(1767225600));

    AccountScreenState other;
    other.setApp(app.fn());
    detach(other.load(), "load");
    app.reply(200, R"({"status":"err"})");
    settle();
    EXPECT_EQ(other.error(), QStringLiteral("The server could not do that. Try again."));

    // {} and a body that is not an object read as an active account without devices.
    detach(other.load(), "load");
    app.reply(200, "{}");
    settle();
    ASSERT_TRUE(other.hasAccount());
    EXPECT_FALSE(other.hasError());
    EXPECT_TRUE(other.statusActive());
    EXPECT_TRUE(other.connections().isEmpty());
    EXPECT_EQ(other.expiryText(), QStringLiteral("No expiry date"));

    detach(other.load(), "load");
    app.fail();
    settle();
    EXPECT_EQ(other.error(), QStringLiteral("Could not reach the server."));
    EXPECT_FALSE(other.loading());
}

TEST_F(AccountScreen, CardsFollowTheAccount)
{
    loaded();
    EXPECT_EQ(state->statusText(), QStringLiteral("ACTIVE"));
    EXPECT_EQ(state->devicesTitle(), QStringLiteral("DEVICES WATCHING NOW  (2 of 2)"));
    EXPECT_TRUE(state->showStopAll());
    const QVariantList rows = state->connections();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("title").toString(), QStringLiteral("News 24"));
    EXPECT_TRUE(rows[0].toMap().value("live").toBool());
    EXPECT_EQ(rows[1].toMap().value("title").toString(), QStringLiteral("movie"));
    EXPECT_EQ(rows[1].toMap().value("detail").toString(), QString());

    // One connection: no "Stop all others"; kicking off: no Stop at all; an expired
    // status is not green.
    loaded(R"({"status":"Expired","connections":[{"id":"a","kind":"live"}],"can_kick":false})");
    EXPECT_FALSE(state->showStopAll());
    EXPECT_FALSE(state->canKick());
    EXPECT_FALSE(state->statusActive());
    EXPECT_EQ(state->statusText(), QStringLiteral("EXPIRED"));
    loaded(R"({"connections":[{"id":"a","kind":"live"}],"can_kick":true})");
    EXPECT_TRUE(state->canKick());
    EXPECT_FALSE(state->showStopAll());
}

TEST_F(AccountScreen, ConnectionDetailJoins)
{
    // 21:05 local time.
    const qint64 at2105 = QDateTime(QDate(2026, 1, 1), QTime(21, 5)).toSecsSinceEpoch();
    struct Case
    {
        SwConnection c;
        QString detail;
    };
    const Case cases[] = {
        {SwConnection{}, QString()},
        {SwConnection{.startedAt = at2105}, QStringLiteral("since 21:05")},
        {SwConnection{.ip = QStringLiteral("1.2.3.4"), .startedAt = at2105, .userAgent = QStringLiteral("VLC")},
         QStringLiteral("1.2.3.4  -  since 21:05  -  VLC")},
        {SwConnection{.ip = QStringLiteral("1.2.3.4"), .userAgent = QStringLiteral("VLC")},
         QStringLiteral("1.2.3.4  -  VLC")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AccountScreenState::connectionDetail(c.c), c.detail);
    EXPECT_EQ(AccountScreenState::connectionTitle(SwConnection{.kind = QStringLiteral("live")}), QStringLiteral("live"));
}

TEST_F(AccountScreen, PasswordRefusalsSendNothing)
{
    loaded();
    const QString refused[] = {QStringLiteral("short7c"), QString(65, QLatin1Char('a')), QStringLiteral("with space"),
                               QStringLiteral("demo"), QStringLiteral("lunor-demo"),
                               // A blank typed around a good password is not dropped.
                               QStringLiteral(" goodpass1 ")};
    for (const QString &p : refused) {
        toasts.clear();
        nextAnswer = p;
        blockingWait(state->changePassword());
        EXPECT_EQ(toasts.size(), 1) << qPrintable(p);
        EXPECT_EQ(app.pending(), 0) << qPrintable(p);
    }
    EXPECT_TRUE(obscured);
    nextAnswer.reset(); // Cancel
    blockingWait(state->changePassword());
    EXPECT_EQ(app.pending(), 0);
}

TEST_F(AccountScreen, PasswordChangeKeepsTheDeviceSignedIn)
{
    loaded();
    nextAnswer = QStringLiteral("new-pass_1");
    detach(state->changePassword(), "change");
    settle();
    ASSERT_EQ(app.pending(), 1);
    EXPECT_EQ(app.requests.back().path, QStringLiteral("/app/password"));
    EXPECT_EQ(app.requests.back().body.textOf(u"new_password"), QStringLiteral("new-pass_1"));
    EXPECT_TRUE(state->busy());
    app.reply(200, R"({"status":"ok","msg":"password_changed"})");
    settle();
    EXPECT_EQ(SablewaveBackend::credsFromToken(*LocalStorage::getToken()),
              (PanelCredentials{QStringLiteral("demo"), QStringLiteral("new-pass_1")}));
    EXPECT_EQ(cacheClears, 1);
    EXPECT_EQ(playlistReloads, 1);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Password changed. Devices that were watching were stopped.")});
    // Then the account is loaded again.
    ASSERT_EQ(app.pending(), 1);
    EXPECT_EQ(app.requests.back().path, QStringLiteral("/app/account"));
    app.reply(200, kAccount);
    settle();
    EXPECT_FALSE(state->busy());
    EXPECT_FALSE(m_log.mentions(QStringLiteral("new-pass_1")));
}

TEST_F(AccountScreen, PasswordChangeFinishesAfterTheScreenClosed)
{
    loaded();
    nextAnswer = QStringLiteral("new-pass_2");
    detach(state->changePassword(), "change");
    settle();
    ASSERT_EQ(app.pending(), 1);
    delete state.data();
    app.reply(200, R"({"status":"ok"})");
    settle();
    EXPECT_EQ(SablewaveBackend::credsFromToken(*LocalStorage::getToken())->pass, QStringLiteral("new-pass_2"));
    EXPECT_EQ(cacheClears, 1);
    EXPECT_EQ(playlistReloads, 1);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(app.pending(), 0);
}

TEST_F(AccountScreen, RefusedOrUnsupportedChangesKeepTheToken)
{
    loaded();
    const QString before = *LocalStorage::getToken();
    struct Case
    {
        int status;
        const char *json;
        bool fail;
        QString toast;
    };
    const Case cases[] = {
        {200, R"({"status":"err","msg":"weak_password"})", false, QString()},
        {404, "{}", false, QStringLiteral("This server does not support that yet.")},
        {0, nullptr, true, QStringLiteral("Could not reach the server.")},
    };
    for (const Case &c : cases) {
        toasts.clear();
        nextAnswer = QStringLiteral("new-pass_3");
        detach(state->changePassword(), "change");
        settle();
        if (c.fail)
            app.fail();
        else
            app.reply(c.status, c.json);
        settle();
        EXPECT_EQ(*LocalStorage::getToken(), before);
        ASSERT_EQ(toasts.size(), 1);
        if (!c.toast.isEmpty())
            EXPECT_EQ(toasts[0], c.toast);
        EXPECT_FALSE(state->busy());
        EXPECT_EQ(app.pending(), 0);
    }
    EXPECT_EQ(cacheClears, 0);
}

TEST_F(AccountScreen, KickBodiesAndToasts)
{
    loaded();
    struct Case
    {
        std::optional<QString> id;
        const char *reply;
        QString body;
        QString toast;
    };
    const Case cases[] = {
        {QStringLiteral("c1"), R"({"status":"ok","cut":2})", R"({"id":"c1"})", QStringLiteral("Stopped 2")},
        {std::nullopt, R"({"status":"ok"})", R"({"all":true})", QStringLiteral("Stopped")},
    };
    for (const Case &c : cases) {
        toasts.clear();
        detach(state->kick(c.id), "kick");
        settle();
        EXPECT_EQ(app.requests.back().path, QStringLiteral("/app/kick"));
        EXPECT_EQ(app.requests.back().body.serialize(), c.body);
        // While the change runs, every action is refused.
        EXPECT_TRUE(state->busy());
        blockingWait(state->kick(std::nullopt));
        EXPECT_EQ(app.pending(), 1);
        app.reply(200, c.reply);
        settle();
        EXPECT_EQ(toasts, QStringList{c.toast});
        app.reply(200, kAccount); // the reload
        settle();
    }
}

TEST_F(AccountScreen, VoucherMovesTheNotedExpiry)
{
    loaded();
    SablewaveBackend::expiresAt = 100;
    nextAnswer = QStringLiteral("  LUNOR-VALID-1 ");
    detach(state->redeem(), "redeem");
    settle();
    ASSERT_EQ(app.pending(), 1);
    EXPECT_EQ(app.requests.back().body.textOf(u"code"), QStringLiteral("LUNOR-VALID-1"));
    app.reply(200, R"({"status":"ok","exp_date":"1767225600"})");
    settle();
    ASSERT_EQ(app.pending(), 1) << qPrintable(toasts.join(QLatin1Char('|')));
    EXPECT_EQ(SablewaveBackend::expiresAt, 1767225600);
    EXPECT_EQ(toasts.last(), QStringLiteral("Voucher redeemed. Valid until %1.").arg(AccountScreenState::date(1767225600)));
    EXPECT_EQ(profileRefreshes, 1);
    app.reply(200, kAccount);
    settle();

    for (const char *reply : {R"({"status":"ok","exp_date":"soon"})", R"({"status":"ok"})"}) {
        detach(state->redeem(), "redeem");
        settle();
        ASSERT_EQ(app.pending(), 1) << reply;
        app.reply(200, reply);
        settle();
        EXPECT_EQ(toasts.last(), QStringLiteral("Voucher redeemed."));
        EXPECT_EQ(SablewaveBackend::expiresAt, 1767225600);
        app.reply(200, kAccount);
        settle();
    }
    // Blanks only: nothing is sent.
    const size_t sent = app.requests.size();
    nextAnswer = QStringLiteral("   ");
    blockingWait(state->redeem());
    EXPECT_EQ(app.requests.size(), sent);
}

TEST_F(AccountScreen, RepliesAfterClosingShowNothing)
{
    loaded();
    detach(state->kick(QStringLiteral("c1")), "kick");
    settle();
    delete state.data();
    app.reply(200, R"({"status":"ok","cut":1})");
    settle();
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(app.pending(), 0);
}

TEST(AccountDates, EnglishDayAndTime)
{
    qputenv("TZ", "UTC");
    EXPECT_EQ(AccountScreenState::date(1772668800), QStringLiteral("5 Mar 2026"));
    EXPECT_EQ(AccountScreenState::time(1772668800 + 21 * 3600 + 300), QStringLiteral("21:05"));
}

} // namespace
