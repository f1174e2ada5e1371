// The service pipeline on the replies the adapter makes without the panel: error
// replies to ApiException, the session guard's revocation rules, and the offline flag
// left alone by local replies. (Replies from the panel: tests/integration.)

#include "services/api_service.h"

#include "platform/registry.h"
#include "platform/secure_store.h"
#include "providers/connectivity_notifier.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "services/session_guard.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QEventLoop>
#include <QTemporaryDir>

#include "support/memory_secure_store.h"

#include <gtest/gtest.h>

#include <map>

using lunor::ApiException;
using lunor::ApiService;
using lunor::ConnectivityNotifier;
using lunor::Json;
using lunor::LocalStorage;
using lunor::SablewaveBackend;
using lunor::SessionGuard;

namespace {


// Runs a task to its end on a nested event loop; its result, or its exception
// rethrown. (QCoro::waitFor does not come back from a task that throws.)
template <class T>
T run(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    // The coroutine uses these locals by reference. That holds because run() does not return
    // before body has set done, and the lambda is a named local that outlives the suspended frame.
    auto body = [&]() -> QCoro::Task<> {
        try {
            result = co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    // A QCoro task starts running when it is called, so one that never suspends has already
    // finished here. Its quit() then met a loop that was not running and had no effect; without
    // the check of done, exec() would wait for ever.
    QCoro::Task<> runner = body();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

Json parsed(const char *text)
{
    return Json::parse(QByteArrayView(text)).value_or(Json());
}

// Gives a test its own temporary folder, an in-memory secure store and reset singletons. The
// stored token, the revocation count and the offline flag are process-wide, so values left by one
// test would otherwise change the results of the next.
class ApiPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        lunor::platform::Registry::instance().provide<lunor::platform::SecureStore>(std::make_shared<lunor::test::MemorySecureStore>());
        LocalStorage::resetForTests();
        QCoro::waitFor(LocalStorage::init(m_dir.path()));
        SessionGuard::resetForTests();
        ConnectivityNotifier::instance().resetForTests();
    }
    void TearDown() override
    {
        LocalStorage::resetForTests();
        SessionGuard::resetForTests();
        ConnectivityNotifier::instance().resetForTests();
    }

    static void storeToken(const QString &token) { QCoro::waitFor(LocalStorage::setToken(token)); }

    // The code of the ApiException a call throws; empty when it throws none.
    static QString failureCode(const QString &path, Json body)
    {
        // An exception of another type is not caught here and fails the test. Since success gives
        // an empty string, comparing with a code also proves that the call threw.
        try {
            run(ApiService().post(path, std::move(body)));
        } catch (const ApiException &error) {
            return error.code();
        }
        return QString();
    }

    // Made while the fixture is constructed, which is before SetUp() starts the storage. It is not
    // stored by itself: a test that needs a session calls storeToken().
    const QString validToken = SablewaveBackend::token("demo", "lunor-demo");

private:
    QTemporaryDir m_dir;
};

} // namespace

// fromBody() makes an exception only for an object whose status is exactly err, in lower case. The
// code is msg, else message, else the status itself; null counts as absent, and the number 429
// becomes the text 429. The message is the whole reply printed without quotes, in the key order it
// came in.
TEST(ApiException, FromBodyTable)
{
    struct Case {
        const char *reply;
        const char *code; // nullptr: no exception
        const char *message;
    };
    const Case cases[] = {
        {R"({"status":"err","msg":"unauthorized"})", "unauthorized", "{status: err, msg: unauthorized}"},
        {R"({"msg":"login_faild","status":"err"})", "login_faild", "{msg: login_faild, status: err}"},
        {R"({"status":"err","message":"Bad code","extra":[1,{"a":null}]})", "Bad code",
         "{status: err, message: Bad code, extra: [1, {a: null}]}"},
        {R"({"status":"err","msg":"expired_token","message":"ignored"})", "expired_token",
         "{status: err, msg: expired_token, message: ignored}"},
        {R"({"status":"err"})", "err", "{status: err}"},
        {R"({"status":"err","msg":null,"message":null})", "err", "{status: err, msg: null, message: null}"},
        {R"({"status":"err","msg":429})", "429", "{status: err, msg: 429}"},
        {R"({"status":"ok","msg":"unauthorized"})", nullptr, nullptr},
        {R"({"msg":"unauthorized"})", nullptr, nullptr},
        {R"([{"status":"err","msg":"x"}])", nullptr, nullptr},
        {R"("err")", nullptr, nullptr},
        {R"({"status":"ERR"})", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const auto error = ApiException::fromBody(parsed(c.reply));
        // Rows without a code must give an empty optional; continue keeps the checks below from
        // reading it.
        if (!c.code) {
            EXPECT_FALSE(error.has_value()) << c.reply;
            continue;
        }
        ASSERT_TRUE(error.has_value()) << c.reply;
        EXPECT_EQ(error->code(), c.code) << c.reply;
        EXPECT_EQ(error->message(), c.message) << c.reply;
        EXPECT_EQ(error->toString(), c.message);
    }
}

// With a message, the code does not appear in the shown text; without one, the code stands in,
// both in toString() and in what().
TEST(ApiException, ShownTextIsTheMessageOrTheCode)
{
    EXPECT_EQ(ApiException("network", "Network unavailable. timeout").toString(), "Network unavailable. timeout");
    EXPECT_EQ(ApiException("reset").toString(), "reset");
    EXPECT_STREQ(ApiException("reset").what(), "reset");
}

TEST_F(ApiPipeline, ErrorReplyThrowsInPlainFormAndIsTextInRawForm)
{
    try {
        run(ApiService().post("/api/request-trial", Json::object()));
        FAIL() << "no exception";
    } catch (const ApiException &error) {
        EXPECT_EQ(error.code(), "send_email_faild");
        EXPECT_EQ(error.message(), "{status: err, msg: send_email_faild}");
    }
    // The endpoint that threw above gives its reply text here: the raw form leaves judging the
    // status to its caller.
    EXPECT_EQ(run(ApiService().postRaw("/api/request-trial", Json::object())),
              R"({"status":"err","msg":"send_email_faild"})");
    EXPECT_EQ(run(ApiService().post("/api/logout", Json::object())).serialize(), R"({"status":"ok"})");
    EXPECT_EQ(run(ApiService().post("/api/log-activity", Json::object({{"event", "open"}}))).serialize(),
              R"({"status":"ok"})");
}

TEST_F(ApiPipeline, RevocationRules)
{
    QSignalSpy spy(&SessionGuard::instance(), &SessionGuard::revokedChanged);

    // No stored token: "unauthorized" raises nothing.
    EXPECT_EQ(failureCode("/api/get-profile", Json::object()), "unauthorized");
    EXPECT_EQ(SessionGuard::revoked(), 0);

    storeToken(validToken);
    // A call that carried another (older) token: that session is over already.
    EXPECT_EQ(failureCode("/api/get-profile", Json::object({{"token", "stale"}})), "unauthorized");
    // A token field that is not text counts as no token.
    EXPECT_EQ(failureCode("/api/nope", Json::object({{"token", 12}})), "unauthorized");
    // One, from the call with the number 12: it is treated like a call without a token, so it
    // counts against the stored session. The stale call before it added nothing.
    EXPECT_EQ(SessionGuard::revoked(), 1);
    // Raised once per session, however many calls fail.
    EXPECT_EQ(failureCode("/api/get-playlist", Json::object()), "unauthorized");
    EXPECT_EQ(failureCode("/api/qr-approve", Json::object()), "unauthorized");
    EXPECT_EQ(SessionGuard::revoked(), 1);
    EXPECT_TRUE(SessionGuard::reported());
    EXPECT_EQ(spy.count(), 1);

    // A new session may be revoked again.
    SessionGuard::clearReported();
    EXPECT_EQ(failureCode("/api/nope", Json::object()), "unauthorized");
    // clearReported() re-arms the guard but keeps the running total, so the count goes from 1 to 2
    // and does not start again.
    EXPECT_EQ(SessionGuard::revoked(), 2);
    EXPECT_EQ(spy.count(), 2);

    // With a valid token an unknown path is not a rejection.
    SessionGuard::clearReported();
    EXPECT_EQ(failureCode("/api/nope", Json::object({{"token", validToken}})), "unknown_endpoint");
    // The flag was cleared just before, so the unchanged 2 shows that unknown_endpoint does not
    // revoke, and not merely that the guard was holding back a repeat.
    EXPECT_EQ(SessionGuard::revoked(), 2);
}

TEST_F(ApiPipeline, RawFormStillTellsTheGuard)
{
    // A stored token that does not decode, sent along as the catalogue does.
    storeToken("not-a-token");
    // The token sent equals the stored one, so the rejection belongs to the current session,
    // unlike the stale token in the test above. The raw form throws nothing, so the revocation
    // cannot depend on an exception reaching the caller.
    const QString text = run(ApiService().postRaw("/api/get-playlist", Json::object({{"token", "not-a-token"}})));
    EXPECT_EQ(text, R"({"status":"err","msg":"unauthorized"})");
    EXPECT_EQ(SessionGuard::revoked(), 1);
}

TEST_F(ApiPipeline, LocalRepliesLeaveTheOfflineFlagAlone)
{
    ConnectivityNotifier &connectivity = ConnectivityNotifier::instance();
    // Start offline: a local reply wrongly taken for proof of a connection would then clear the
    // flag. From the online state that mistake would not show.
    connectivity.reportFailure();
    ASSERT_TRUE(connectivity.isOffline());
    // Attached after the failure above, so the switch to offline is not counted.
    QSignalSpy spy(&connectivity, &ConnectivityNotifier::offlineChanged);

    run(ApiService().post("/api/logout", Json::object()));
    run(ApiService().post("/api/log-activity", Json::object()));
    EXPECT_EQ(failureCode("/api/request-trial", Json::object()), "send_email_faild");
    EXPECT_EQ(failureCode("/api/get-profile", Json::object()), "unauthorized");
    EXPECT_EQ(failureCode("/api/nope", Json::object({{"token", validToken}})), "unknown_endpoint");
    EXPECT_EQ(failureCode("/api/login", Json::object({{"login", "demo"}, {"password", ""}})), "login_faild");
    EXPECT_EQ(run(ApiService().post("/api/get-home-section", Json::object({{"token", validToken}}),
                                                {{"type", "3"}}))
                  .serialize(),
              R"({"status":"ok","type":"vod","data":[]})");

    EXPECT_TRUE(connectivity.isOffline());
    // Also catches a flag that went online and back, which isOffline() alone would miss.
    EXPECT_EQ(spy.count(), 0);
}
