// The activity report: what it posts and when, that it never holds up or fails its
// caller, and that the service interface answers it without asking the panel.

#include "providers/connectivity_notifier.h"
#include "services/activity_log.h"
#include "services/api_service.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "utils/async.h"
#include "utils/http.h"

#include "support/panel_fixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

using namespace lunor;
using test::TestPanel;

namespace {

// Reports handed to the post, which waits until the test lets it finish.
class PostSpy {
public:
    std::vector<Json> bodies;
    int finished = 0;
    std::optional<ApiException> failure; // thrown by every post once released

    ActivityLog::Poster poster()
    {
        return [this](Json body) { return post(std::move(body)); };
    }
    void release()
    {
        const auto waiting = std::exchange(m_waiting, {});
        for (const std::coroutine_handle<> h : waiting)
            h.resume();
    }

private:
    struct Gate {
        explicit Gate(PostSpy *s) : spy(s) {}
        PostSpy *spy;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { spy->m_waiting.push_back(h); }
        void await_resume() const noexcept {}
    };
    QCoro::Task<> post(Json body)
    {
        bodies.push_back(std::move(body));
        co_await Gate(this);
        ++finished;
        if (failure)
            throw *failure;
    }
    std::vector<std::coroutine_handle<>> m_waiting;
};

class ActivityLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        LocalStorage::resetForTests();
        blockingWait(LocalStorage::init(m_dir.path()));
        ActivityLog::setPosterForTests(m_spy.poster());
    }
    void TearDown() override
    {
        m_spy.release();
        ActivityLog::setPosterForTests({});
        LocalStorage::resetForTests();
    }
    static void storeToken(const QString &token) { blockingWait(LocalStorage::setToken(token)); }
    static Json report(const QString &token, const char *value, const char *type)
    {
        return Json::object({{QStringLiteral("token"), token},
                             {QStringLiteral("type"), QStringLiteral("channel_open")},
                             {QStringLiteral("value"), QString::fromUtf8(value)},
                             {QStringLiteral("value_type"), QString::fromUtf8(type)}});
    }

    PostSpy m_spy;
    QTemporaryDir m_dir;
};

TEST_F(ActivityLogTest, ChannelsAndFilmsAreReportedWithTheStoredToken)
{
    const QString token = SablewaveBackend::token(QStringLiteral("edge"), QStringLiteral("edge-pass"));
    storeToken(token);
    ActivityLog::channelOpen(QStringLiteral("101"));
    ActivityLog::vodOpen(QStringLiteral("2001"));
    ActivityLog::send(QStringLiteral("7"), QStringLiteral("9"));
    // Each call returned while its post was still waiting.
    ASSERT_EQ(m_spy.bodies.size(), 3u);
    EXPECT_EQ(m_spy.finished, 0);
    EXPECT_EQ(m_spy.bodies[0], report(token, "101", "1"));
    EXPECT_EQ(m_spy.bodies[1], report(token, "2001", "2"));
    EXPECT_EQ(m_spy.bodies[2], report(token, "7", "9"));
    EXPECT_EQ(m_spy.bodies[0].serialize(),
              QByteArray(R"({"token":")") + token.toLatin1()
                  + R"(","type":"channel_open","value":"101","value_type":"1"})");
    m_spy.release();
    EXPECT_EQ(m_spy.finished, 3);
}

TEST_F(ActivityLogTest, NothingIsSentWithoutATokenOrAnId)
{
    ActivityLog::channelOpen(QStringLiteral("101")); // no token stored
    storeToken(QString());
    ActivityLog::vodOpen(QStringLiteral("2001")); // an empty token
    storeToken(QStringLiteral("t"));
    ActivityLog::channelOpen(QString());
    ActivityLog::vodOpen(QString());
    EXPECT_TRUE(m_spy.bodies.empty());
}

TEST_F(ActivityLogTest, AFailedReportNeverReachesTheCaller)
{
    storeToken(QStringLiteral("t"));
    m_spy.failure = ApiException(QStringLiteral("network"), QStringLiteral("Network unavailable. timeout"));
    EXPECT_NO_THROW(ActivityLog::channelOpen(QStringLiteral("101")));
    EXPECT_NO_THROW(m_spy.release());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_spy.finished, 1);
}

// The real service interface, with the test panel as the origin.
TEST_F(ActivityLogTest, TheServiceAnswersTheReportWithoutAskingThePanel)
{
    struct Restore {
        ~Restore()
        {
            ActivityLog::setPosterForTests({});
            ConnectivityNotifier::instance().resetForTests();
            SablewaveBackend::resetForTests();
            SablewaveBackend::setOriginForTests(QUrl());
            HttpClient::setTestCaFile(QString());
        }
    } restore;
    TestPanel panel;
    HttpClient::setTestCaFile(QString::fromStdString(panel.caPath()));
    SablewaveBackend::resetForTests();
    ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel.httpsOrigin()))));
    ConnectivityNotifier::instance().resetForTests();
    ConnectivityNotifier::instance().reportFailure(); // offline before the report
    storeToken(SablewaveBackend::token(QStringLiteral("edge"), QStringLiteral("edge-pass")));
    panel.clearLog();

    std::optional<SharedTask<void>> running;
    ActivityLog::setPosterForTests([&running](Json body) -> QCoro::Task<> {
        running = SharedTask<void>::start(ActivityLog::post(std::move(body)));
        return running->wait();
    });
    ActivityLog::channelOpen(QStringLiteral("101"));
    ASSERT_TRUE(running.has_value());
    EXPECT_NO_THROW(blockingWait(running->wait()));

    EXPECT_TRUE(panel.log().empty());
    // A reply made without the panel says nothing about whether it is reachable.
    EXPECT_TRUE(ConnectivityNotifier::instance().isOffline());
}

} // namespace
