// Account record, the account and refusal sentences, the expiry notice and the
// password rules.

#include "services/sablewave_account.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace lunor;
using namespace lunor::sablewave_logic;

namespace {

Json parsed(const char *text)
{
    auto j = Json::parse(QByteArrayView(text));
    EXPECT_TRUE(j.has_value()) << text;
    return j.value_or(Json());
}

TEST(AccountRecord, DefaultsAndLooseTypes)
{
    const SwAccount a = parseAccount(parsed(R"({"username":"anna","exp_date":"0","max_connections":"3.0",
        "active_connections":2,"can_redeem":"true","can_change_password":true})"));
    EXPECT_EQ(a.username, "anna");
    EXPECT_EQ(a.status, "active");
    EXPECT_EQ(a.expiresAt, std::nullopt);
    EXPECT_EQ(a.maxConnections, 3);
    EXPECT_EQ(a.activeConnections, 2);
    EXPECT_FALSE(a.canRedeem);
    EXPECT_TRUE(a.canChangePassword);
    EXPECT_TRUE(a.canKick);
    EXPECT_TRUE(a.connections.isEmpty());

    const SwAccount empty = parseAccount(parsed("{}"));
    EXPECT_EQ(empty.username, "");
    EXPECT_EQ(empty.status, "active");
    EXPECT_EQ(empty.maxConnections, 0);
    EXPECT_EQ(empty.expiresAt, std::nullopt);

    const SwAccount b = parseAccount(parsed(R"({"status":"banned","exp_date":1767225600,"can_kick":false,
        "max_connections":"lots"})"));
    EXPECT_EQ(b.status, "banned");
    EXPECT_EQ(b.expiresAt, 1767225600);
    EXPECT_FALSE(b.canKick);
    EXPECT_EQ(b.maxConnections, 0);
    EXPECT_EQ(parseAccount(parsed(R"({"can_kick":"false"})")).canKick, true);
    EXPECT_EQ(parseAccount(parsed(R"({"exp_date":"-5"})")).expiresAt, std::nullopt);
}

TEST(AccountRecord, ConnectionsKeepPanelOrderAndSkipThoseWithoutId)
{
    const SwAccount a = parseAccount(parsed(R"({"connections":[
        {"id":7,"ip":"10.0.0.2","item_name":"News","kind":"live","started_at":"1700000000.75","user_agent":"tv"},
        {"ip":"10.0.0.3"},
        {"id":null},
        "not a map",
        {"id":"b2","started_at":"soon"}]})"));
    ASSERT_EQ(a.connections.size(), 2);
    EXPECT_EQ(a.connections[0], (SwConnection{"7", "10.0.0.2", "News", "live", 1700000000, "tv"}));
    EXPECT_EQ(a.connections[1], (SwConnection{"b2", "", "", "", 0, ""}));
    EXPECT_TRUE(parseAccount(parsed(R"({"connections":{"id":1}})")).connections.isEmpty());
}

TEST(AccountTexts, ErrorWords)
{
    const struct {
        const char *word, *sentence;
    } cases[] = {
        {"login_failed", "The login no longer works. Sign in again."},
        {"slow_down", "Too many tries. Wait a moment and try again."},
        {"access_denied", "Not allowed for this account."},
        {"not_allowed", "Not allowed for this account."},
        {"weak_password",
         "That password is not allowed. Use 8-64 letters, digits . _ - , different from the current one."},
        {"invalid_code", "That voucher code is not valid."},
        {"used_code", "That voucher was already used."},
        {"line_expired", "The subscription has expired."},
        {"line_disabled", "The account is disabled."},
        {"line_blocked", "The account is blocked."},
        {"disabled", "Vouchers are disabled for this account."},
        {"not_found", "That device is no longer connected."},
        {"bad_request", "The server could not do that. Try again."},
        {"failed", "The server could not do that. Try again."},
        {"login_faild", "Something went wrong (login_faild)."},
        {"", "Something went wrong ()."},
        {"%1 <b>", "Something went wrong (%1 <b>)."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(accountErrorText(QString::fromUtf8(c.word)), QString::fromUtf8(c.sentence)) << c.word;
}

TEST(AccountTexts, Refusals)
{
    const struct {
        const char *reason;
        std::optional<qint64> limit;
        RefusalMessage expected;
    } cases[] = {
        {"max_connections", 3,
         {true, "All 3 devices on this account are watching. Stop one in My account.", "Too many devices"}},
        {"max_connections", 0,
         {true, "All the devices on this account are watching. Stop one in My account.", "Too many devices"}},
        {"max_connections", std::nullopt,
         {true, "All the devices on this account are watching. Stop one in My account.", "Too many devices"}},
        {"expired", 3, {true, "Renew it or redeem a voucher in My account.", "Your subscription has expired"}},
        {"disabled", 3, {false, "This account has been disabled. Contact your provider.", "Account disabled"}},
        {"blocked", std::nullopt, {false, "This account is blocked. Contact your provider.", "Account blocked"}},
        {"not_allowed", std::nullopt,
         {false, "This account is not allowed to watch from here or on this device.", "Not allowed"}},
        {"geo", 3, {false, "The server refused this stream (geo).", "Playback refused"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusalMessage(QString::fromUtf8(c.reason), c.limit), c.expected) << c.reason;
}

TEST(ExpiryNotice, WindowDaysAndOncePerDay)
{
    const QTimeZone zone("Europe/Berlin");
    ASSERT_TRUE(zone.isValid());
    // 2026-03-10 22:30 in Berlin (21:30 UTC).
    const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(22, 30), zone);
    const qint64 t = now.toSecsSinceEpoch();
    constexpr qint64 day = 86'400;

    EXPECT_EQ(expiryNotice(std::nullopt, std::nullopt, now), std::nullopt);
    EXPECT_EQ(expiryNotice(0, std::nullopt, now), std::nullopt);
    EXPECT_EQ(expiryNotice(t + 3 * day + 1, std::nullopt, now), std::nullopt);
    EXPECT_EQ(expiryNotice(t + 3 * day, std::nullopt, now), (ExpiryNotice{"2026-03-13", 3, false}));
    EXPECT_EQ(expiryNotice(t + 3 * day - 3600, std::nullopt, now), (ExpiryNotice{"2026-03-13", 2, false}));
    // The end's day is read in the same zone: 23:30 UTC is the next day in Berlin.
    EXPECT_EQ(expiryNotice(t + 2 * 3600, std::nullopt, now), (ExpiryNotice{"2026-03-11", 0, false}));
    EXPECT_EQ(expiryNotice(t - day, std::nullopt, now), (ExpiryNotice{"2026-03-09", 0, true}));

    // Once per calendar day: the first notice's day text is what the watcher stores.
    const QString today = dayText(now);
    EXPECT_EQ(today, "2026-03-10");
    EXPECT_EQ(expiryNotice(t + day, today, now), std::nullopt);
    EXPECT_NE(expiryNotice(t + day, QStringLiteral("2026-03-09"), now), std::nullopt);
    EXPECT_EQ(dayText(QDateTime(QDate(987, 1, 2), QTime(0, 0), QTimeZone::utc())), "987-01-02");
}

TEST(PasswordRules, InOrder)
{
    const struct {
        QString pass;
        std::optional<QString> problem;
    } cases[] = {
        {QString(7, u'a'), "Use 8 to 64 characters."},
        {QString(65, u'a'), "Use 8 to 64 characters."},
        {"ab cd", "Use 8 to 64 characters."},
        {"abc defgh", "Use only letters, digits and . _ -"},
        {QString::fromUtf8("abcdéfgh"), "Use only letters, digits and . _ -"},
        {"annabelle", "Choose a password different from the current one and the username."},
        {"oldpass1", "Choose a password different from the current one and the username."},
        {QString(64, u'Z'), std::nullopt},
        {"New.pass_word-9", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(passwordProblem(c.pass, "oldpass1", "annabelle"), c.problem) << c.pass.toStdString();
}

} // namespace
