// The test panel's JSON extensions: QR pairing and the account and favourites extension.

#include "panel_test_http.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lunor::test;

namespace {

struct JsonReply {
    int status = 0;
    QJsonObject body;
};

JsonReply post(const TestPanel &panel, const std::string &path, const QJsonObject &body)
{
    const auto res = panelClient(panel).Post(path.c_str(), QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                                             "application/json");
    if (!res)
        return {};
    return {res->status, parseJson(res->body).object()};
}

QJsonObject credentials(const char *user, const char *password, QJsonObject more = {})
{
    more.insert(QStringLiteral("username"), qs(user));
    more.insert(QStringLiteral("password"), qs(password));
    return more;
}

QString msg(const JsonReply &reply)
{
    return reply.body.value(QLatin1String("msg")).toString();
}

} // namespace

class PanelExtensionsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<TestPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }
    void SetUp() override { panel().reset(); }
    static TestPanel &panel() { return *s_panel; }

    static std::unique_ptr<TestPanel> s_panel;
};

std::unique_ptr<TestPanel> PanelExtensionsTest::s_panel;

TEST_F(PanelExtensionsTest, QrPairingHandsOutTheCredentialsOnce)
{
    const JsonReply start = post(panel(), "/qr/start", {{"device", "Living-room TV"}, {"platform", "linux"}});
    ASSERT_EQ(start.status, 200);
    const QString pairCode = start.body.value(QLatin1String("pair_code")).toString();
    const QString sessionCode = start.body.value(QLatin1String("session_code")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(pairCode).hasMatch()) << pairCode.toStdString();
    EXPECT_EQ(start.body.value(QLatin1String("expires_in")).toInt(), 120);
    EXPECT_EQ(start.body.value(QLatin1String("interval")).toInt(), 5);

    const QJsonObject poll{{"session_code", sessionCode}};
    EXPECT_EQ(post(panel(), "/qr/poll", poll).body.value(QLatin1String("status")).toString(), QStringLiteral("pending"));
    EXPECT_EQ(msg(post(panel(), "/qr/approve", credentials(kEdgeUser, "wrong", {{"pair_code", pairCode}}))),
              QStringLiteral("login_failed"));
    const JsonReply approved =
        post(panel(), "/qr/approve", credentials(kEdgeUser, kEdgePassword, {{"pair_code", pairCode.toUpper()}}));
    EXPECT_EQ(approved.body.value(QLatin1String("status")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(approved.body.value(QLatin1String("device")).toString(), QStringLiteral("Living-room TV"));
    EXPECT_EQ(msg(post(panel(), "/qr/deny", credentials(kEdgeUser, kEdgePassword, {{"pair_code", pairCode}}))),
              QStringLiteral("already_used"));

    const JsonReply handed = post(panel(), "/qr/poll", poll);
    EXPECT_EQ(handed.body.value(QLatin1String("username")).toString(), qs(kEdgeUser));
    EXPECT_EQ(handed.body.value(QLatin1String("password")).toString(), qs(kEdgePassword));
    EXPECT_EQ(msg(post(panel(), "/qr/poll", poll)), QStringLiteral("expired_token")); // only once

    // A reset ends every session.
    const QJsonObject before = post(panel(), "/qr/start", {{"device", "TV 2"}}).body;
    panel().reset();
    EXPECT_EQ(msg(post(panel(), "/qr/poll", {{"session_code", before.value(QLatin1String("session_code"))}})),
              QStringLiteral("expired_token"));

    // Refused by the device limit, then denied; then a session that runs out.
    const QJsonObject refused = post(panel(), "/qr/start", {{"device", "TV 4"}}).body;
    panel().pairingDeviceLimit(true);
    EXPECT_EQ(msg(post(panel(), "/qr/approve",
                       credentials(kEdgeUser, kEdgePassword, {{"pair_code", refused.value(QLatin1String("pair_code"))}}))),
              QStringLiteral("device_limit_reached"));
    post(panel(), "/qr/deny", credentials(kEdgeUser, kEdgePassword, {{"pair_code", refused.value(QLatin1String("pair_code"))}}));
    EXPECT_EQ(msg(post(panel(), "/qr/poll", {{"session_code", refused.value(QLatin1String("session_code"))}})),
              QStringLiteral("access_denied"));
    const QJsonObject fresh = post(panel(), "/qr/start", {{"device", "TV 3"}}).body;
    panel().expirePairings();
    EXPECT_EQ(msg(post(panel(), "/qr/poll", {{"session_code", fresh.value(QLatin1String("session_code"))}})),
              QStringLiteral("expired_token"));

    // A body that is no JSON object.
    const auto notJson = panelClient(panel()).Post("/qr/start", "device=TV", "application/x-www-form-urlencoded");
    ASSERT_TRUE(notJson);
    EXPECT_EQ(notJson->status, 400);
}

TEST_F(PanelExtensionsTest, AccountExtensionChangesTheAccount)
{
    const JsonReply account = post(panel(), "/app/account", credentials(kEdgeUser, kEdgePassword));
    ASSERT_EQ(account.status, 200);
    EXPECT_EQ(account.body.value(QLatin1String("max_connections")).toString(), QStringLiteral("3.0"));
    const QJsonArray connections = account.body.value(QLatin1String("connections")).toArray();
    ASSERT_EQ(connections.size(), 3);
    EXPECT_FALSE(connections.at(2).toObject().contains(QLatin1String("id")));
    EXPECT_TRUE(connections.at(1).toObject().value(QLatin1String("id")).isDouble());
    EXPECT_TRUE(connections.at(0).toObject().value(QLatin1String("started_at")).toString().endsWith(QLatin1String(".5")));
    EXPECT_EQ(account.body.value(QLatin1String("can_redeem")), QJsonValue(true));
    const JsonReply odd = post(panel(), "/app/account", credentials(kAwkwardUser, kAwkwardPassword));
    EXPECT_EQ(odd.body.value(QLatin1String("can_redeem")), QJsonValue(QStringLiteral("true")));
    EXPECT_EQ(odd.body.value(QLatin1String("can_kick")), QJsonValue(false));

    // Kicking one device, then the rest; the entry without id stays.
    EXPECT_EQ(post(panel(), "/app/kick", credentials(kEdgeUser, kEdgePassword, {{"id", "c1"}})).body.value(QLatin1String("cut")).toInt(), 1);
    EXPECT_EQ(post(panel(), "/app/kick", credentials(kEdgeUser, kEdgePassword, {{"all", true}})).body.value(QLatin1String("cut")).toInt(), 1);
    EXPECT_EQ(msg(post(panel(), "/app/kick", credentials(kEdgeUser, kEdgePassword, {{"id", "c1"}}))), QStringLiteral("not_found"));
    EXPECT_EQ(post(panel(), "/app/account", credentials(kEdgeUser, kEdgePassword))
                  .body.value(QLatin1String("active_connections")).toInt(), 1);

    // A new password holds for the query interface as well.
    EXPECT_EQ(msg(post(panel(), "/app/password", credentials(kEdgeUser, kEdgePassword, {{"new_password", "short"}}))),
              QStringLiteral("weak_password"));
    EXPECT_EQ(post(panel(), "/app/password", credentials(kEdgeUser, kEdgePassword, {{"new_password", "new-pass_123"}}))
                  .body.value(QLatin1String("status")).toString(), QStringLiteral("ok"));
    const auto auth = [&](const char *password) {
        const auto res = panelGet(panel(), TestPanel::apiTarget(kEdgeUser, password));
        return parseJson(res->body).object().value(QLatin1String("user_info")).toObject().value(QLatin1String("auth")).toInt();
    };
    EXPECT_EQ(auth(kEdgePassword), 0);
    EXPECT_EQ(auth("new-pass_123"), 1);
    EXPECT_EQ(post(panel(), "/app/account", credentials(kEdgeUser, kEdgePassword)).status, 401);

    // Favourites round trip.
    const QJsonObject favourites = post(panel(), "/app/favourites", credentials(kEdgeUser, "new-pass_123")).body;
    EXPECT_EQ(favourites.value(QLatin1String("live")).toArray(), (QJsonArray{QStringLiteral("101"), 104}));
    const QJsonObject chosen{{"live", QJsonArray{QStringLiteral("5"), 6}}, {"movie", QJsonArray{}}, {"series", QJsonArray{QStringLiteral("7")}}};
    QJsonObject set = credentials(kEdgeUser, "new-pass_123", chosen);
    EXPECT_EQ(post(panel(), "/app/favourites/set", set).status, 200);
    EXPECT_EQ(post(panel(), "/app/favourites", credentials(kEdgeUser, "new-pass_123")).body, chosen);

    EXPECT_EQ(post(panel(), "/app/account", credentials(kRejectedUser, kRejectedPassword)).status, 403);
}

TEST_F(PanelExtensionsTest, VoucherRenewsAnExpiredAccount)
{
    const std::string probe = TestPanel::streamTarget("live", kExpiredUser, kExpiredPassword, "101.ts");
    EXPECT_EQ(panelGet(panel(), probe, {{"Range", "bytes=0-0"}})->get_header_value("x-sablewave-reason"), "expired");
    EXPECT_EQ(msg(post(panel(), "/app/favourites", credentials(kExpiredUser, kExpiredPassword))), QStringLiteral("line_expired"));

    EXPECT_EQ(msg(post(panel(), "/app/redeem", credentials(kExpiredUser, kExpiredPassword, {{"code", "BOGUS"}}))),
              QStringLiteral("invalid_code"));
    const JsonReply redeemed = post(panel(), "/app/redeem", credentials(kExpiredUser, kExpiredPassword, {{"code", "LUNOR-VALID-1"}}));
    EXPECT_EQ(redeemed.body.value(QLatin1String("status")).toString(), QStringLiteral("ok"));
    const qint64 until = redeemed.body.value(QLatin1String("exp_date")).toString().toLongLong();
    EXPECT_GT(until, QDateTime::currentSecsSinceEpoch() + 29 * 86400);
    EXPECT_EQ(msg(post(panel(), "/app/redeem", credentials(kExpiredUser, kExpiredPassword, {{"code", "LUNOR-VALID-1"}}))),
              QStringLiteral("used_code"));

    // The account now reads as renewed everywhere, and its streams are no longer refused.
    const auto info = panelGet(panel(), TestPanel::apiTarget(kExpiredUser, kExpiredPassword));
    const QJsonObject user = parseJson(info->body).object().value(QLatin1String("user_info")).toObject();
    EXPECT_EQ(user.value(QLatin1String("exp_date")).toString().toLongLong(), until);
    EXPECT_EQ(user.value(QLatin1String("status")).toString(), QStringLiteral("Active"));
    const auto after = panelGet(panel(), probe, {{"Range", "bytes=0-0"}});
    EXPECT_EQ(after->status, 404); // past the refusal: this panel has no media
}

TEST_F(PanelExtensionsTest, AccountControlEndsSoonAndRemovesTheExtension)
{
    // An account that ends in two days, as the query interface and /app/account say.
    panel().accountEndsIn(2 * 86400);
    const qint64 expected = QDateTime::currentSecsSinceEpoch() + 2 * 86400;
    const auto info = panelGet(panel(), TestPanel::apiTarget(kEdgeUser, kEdgePassword));
    const qint64 end = parseJson(info->body).object().value(QLatin1String("user_info")).toObject()
                           .value(QLatin1String("exp_date")).toString().toLongLong();
    EXPECT_NEAR(double(end), double(expected), 5);
    const JsonReply account = post(panel(), "/app/account", credentials(kEdgeUser, kEdgePassword));
    EXPECT_EQ(account.body.value(QLatin1String("exp_date")).toString().toLongLong(), end);

    // Without the extension every /app/ path answers 404; reset brings it back.
    panel().accountExtension(false);
    for (const char *path : {"/app/account", "/app/password", "/app/favourites"})
        EXPECT_EQ(post(panel(), path, credentials(kEdgeUser, kEdgePassword)).status, 404) << path;
    panel().reset();
    EXPECT_EQ(post(panel(), "/app/account", credentials(kEdgeUser, kEdgePassword)).status, 200);
    EXPECT_NE(post(panel(), "/app/account", credentials(kEdgeUser, kEdgePassword))
                  .body.value(QLatin1String("exp_date")).toString().toLongLong(), end);
}

// The demo account's status and device counts agree between the query interface and
// the account extension: "active", three devices allowed, two watching (both with an id).
TEST_F(PanelExtensionsTest, TheDemoAccountsCountsAgreeEverywhere)
{
    const auto info = panelGet(panel(), TestPanel::apiTarget(kDemoUser, kDemoPassword));
    ASSERT_TRUE(info && info->status == 200);
    const QJsonObject user = parseJson(info->body).object().value(QLatin1String("user_info")).toObject();
    const JsonReply account = post(panel(), "/app/account", credentials(kDemoUser, kDemoPassword));
    ASSERT_EQ(account.status, 200);
    EXPECT_EQ(user.value(QLatin1String("status")).toString(), QStringLiteral("active"));
    EXPECT_EQ(account.body.value(QLatin1String("status")).toString(), QStringLiteral("active"));
    EXPECT_EQ(user.value(QLatin1String("max_connections")).toString(), QStringLiteral("3"));
    EXPECT_EQ(account.body.value(QLatin1String("max_connections")).toString(), QStringLiteral("3"));
    const QJsonArray connections = account.body.value(QLatin1String("connections")).toArray();
    EXPECT_EQ(connections.size(), 2);
    for (const QJsonValue &c : connections)
        EXPECT_TRUE(c.toObject().contains(QLatin1String("id")));
    EXPECT_EQ(account.body.value(QLatin1String("active_connections")).toInt(), 2);
    EXPECT_EQ(user.value(QLatin1String("active_cons")).toString(), QStringLiteral("2"));
}
