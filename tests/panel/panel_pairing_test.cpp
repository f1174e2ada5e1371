// The test panel's pairing controls: a pairing's states as the control plane reports
// them, deciding the latest pairing from a test, a short lifetime and slowed-down
// starts.

#include "panel_test_http.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lunor::test;

namespace {

struct Reply
{
    int status = 0;
    QJsonObject body;
};

Reply postJson(const TestPanel &panel, const std::string &target, const QJsonObject &body = {})
{
    const auto res = panelClient(panel).Post(target.c_str(), QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                                             "application/json");
    if (!res)
        return {};
    return {res->status, parseJson(res->body).object()};
}

class PanelPairing : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<TestPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }
    void SetUp() override { panel().reset(); }
    static TestPanel &panel() { return *s_panel; }

    // The latest pairing as the control plane reports it after `query`.
    static QJsonObject control(const std::string &query, int expectedStatus = 200)
    {
        const Reply r = postJson(panel(), "/__control/qr?" + query);
        EXPECT_EQ(r.status, expectedStatus) << query;
        return r.body.value(QLatin1String("latest")).toObject();
    }
    static QString state() { return control("").value(QLatin1String("state")).toString(); }
    static QJsonObject start() { return postJson(panel(), "/qr/start", {{"device", "Test TV"}}).body; }
    static Reply poll(const QJsonObject &started)
    {
        return postJson(panel(), "/qr/poll", {{"session_code", started.value(QLatin1String("session_code"))}});
    }

    static std::unique_ptr<TestPanel> s_panel;
};

std::unique_ptr<TestPanel> PanelPairing::s_panel;

TEST_F(PanelPairing, StatesThroughApproveAndCollect)
{
    EXPECT_TRUE(control("").isEmpty());
    const QJsonObject started = start();
    const QJsonObject latest = control("");
    EXPECT_EQ(latest.value(QLatin1String("pair_code")), started.value(QLatin1String("pair_code")));
    EXPECT_EQ(latest.value(QLatin1String("device")).toString(), QStringLiteral("Test TV"));
    EXPECT_FALSE(latest.contains(QLatin1String("session_code"))); // the secret stays with the TV
    EXPECT_EQ(state(), QStringLiteral("pending"));

    control("approve=1&user=nobody&password=x", 400); // not an account
    EXPECT_EQ(control("approve=1").value(QLatin1String("state")).toString(), QStringLiteral("approved"));
    control("deny=1", 400); // no longer pending
    const Reply handed = poll(started);
    EXPECT_EQ(handed.body.value(QLatin1String("username")).toString(), QStringLiteral("edge"));
    EXPECT_EQ(state(), QStringLiteral("consumed"));
}

TEST_F(PanelPairing, DenyAndExpire)
{
    const QJsonObject denied = start();
    EXPECT_EQ(control("deny=1").value(QLatin1String("state")).toString(), QStringLiteral("denied"));
    EXPECT_EQ(poll(denied).body.value(QLatin1String("msg")).toString(), QStringLiteral("access_denied"));

    const QJsonObject ran = start();
    control("expire=1");
    EXPECT_EQ(state(), QStringLiteral("expired"));
    EXPECT_EQ(poll(ran).body.value(QLatin1String("msg")).toString(), QStringLiteral("expired_token"));
    control("approve=1", 400);
}

TEST_F(PanelPairing, ShortLifetimeAndSlowedDownStarts)
{
    control("expires_in=0", 400);
    control("expires_in=7&slow_down=2");
    for (int i = 0; i < 2; ++i) {
        const Reply r = postJson(panel(), "/qr/start", {{"device", "TV"}});
        EXPECT_EQ(r.status, 429) << i;
        EXPECT_EQ(r.body.value(QLatin1String("msg")).toString(), QStringLiteral("slow_down"));
    }
    EXPECT_EQ(start().value(QLatin1String("expires_in")).toInt(), 7);
    // A reset brings back the two minutes.
    panel().reset();
    EXPECT_EQ(start().value(QLatin1String("expires_in")).toInt(), 120);
}

} // namespace
