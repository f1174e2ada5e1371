// Reading the panel's loose values: whole numbers, the panel clock, the server notes
// and the sign-in test.

#include "services/sablewave_backend.h"
#include "services/sablewave_logic.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using lunor::Json;
using lunor::SablewaveBackend;
namespace logic = lunor::sablewave_logic;

namespace {

Json parsed(const char *text)
{
    return Json::parse(QByteArrayView(text)).value_or(Json());
}

qint64 utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch();
}

class ServerNotes : public ::testing::Test {
protected:
    void SetUp() override { SablewaveBackend::resetForTests(); }
    void TearDown() override { SablewaveBackend::resetForTests(); }
};

} // namespace

TEST(SablewaveLogic, WholeNumberReading)
{
    const std::vector<std::pair<Json, std::optional<qint64>>> cases = {
        {Json("12"), 12},
        {Json("12.5"), 12},
        {parsed("1767225600"), 1767225600},
        {parsed("1714550000.5"), 1714550000},
        {Json("-3"), -3},
        {Json("+7"), 7},
        {Json(" 2"), 2},
        {Json("3.0"), 3},
        {Json(".5"), std::nullopt},
        {Json("abc"), std::nullopt},
        {Json("1a"), std::nullopt},
        {Json(""), std::nullopt},
        {Json("--1"), std::nullopt},
        {Json("99999999999999999999"), std::nullopt},
        {Json(), std::nullopt},
        {Json(true), std::nullopt},
        {Json::array(), std::nullopt},
    };
    for (const auto &[value, expected] : cases) {
        EXPECT_EQ(logic::readInt(value), expected) << value.serialize().constData();
        EXPECT_EQ(logic::toInt(value), expected.value_or(0)) << value.serialize().constData();
    }
}

TEST(SablewaveLogic, OffsetFromTheServerClock)
{
    const qint64 noon = utc(2024, 5, 1, 12, 0, 0);
    struct Case {
        const char *wall;
        std::optional<qint64> epoch;
        std::optional<qint64> offset;
    };
    const Case cases[] = {
        {"2024-05-01 13:00:07", noon, 3600},        // a few seconds apart still rounds
        {"2024-05-01T13:00:00Z", noon, 3600},       // "T" and anything after the seconds
        {"  2024-05-01 12:00:00  ", noon, 0},
        {"2024-05-01 06:30:00", noon, -19800},      // UTC-05:30
        {"2024-05-01 12:07:30", noon, 900},         // half a quarter rounds away from zero
        {"2024-05-01 11:52:30", noon, -900},
        {"2024-05-01 13:00:07", std::nullopt, std::nullopt},
        {"2024-05-01", noon, std::nullopt},
        {"01.05.2024 13:00:00", noon, std::nullopt},
        {"2024-13-01 13:00:00", noon, std::nullopt},
        {"", noon, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(logic::offsetFromServerClock(QString::fromLatin1(c.wall), c.epoch), c.offset) << c.wall;
}

TEST_F(ServerNotes, TakenFromTheAnswerWithoutAction)
{
    const qint64 noon = utc(2024, 5, 1, 12, 0, 0);
    SablewaveBackend::noteServer(parsed(QStringLiteral(
        R"({"user_info":{"auth":1,"exp_date":"1767225600","max_connections":"2"},
            "server_info":{"timezone":"Europe/Berlin","time_now":"2024-05-01 14:00:03","timestamp_now":%1}})")
                                            .arg(noon).toUtf8().constData()));
    EXPECT_EQ(SablewaveBackend::serverTimezone, "Europe/Berlin");
    EXPECT_EQ(SablewaveBackend::serverOffset, 7200);
    EXPECT_EQ(SablewaveBackend::expiresAt, 1767225600);
    EXPECT_EQ(SablewaveBackend::maxConnections, 2);

    // Missing clock, empty zone, unreadable limit: the earlier notes stay; an
    // unreadable expiry clears it.
    SablewaveBackend::noteServer(parsed(
        R"({"user_info":{"exp_date":null,"max_connections":"many"},"server_info":{"timezone":"","time_now":"2024-05-01 14:00:03"}})"));
    EXPECT_EQ(SablewaveBackend::serverTimezone, "Europe/Berlin");
    EXPECT_EQ(SablewaveBackend::serverOffset, 7200);
    EXPECT_EQ(SablewaveBackend::expiresAt, std::nullopt);
    EXPECT_EQ(SablewaveBackend::maxConnections, 2);

    // "3.0" reads 3; server_info that is not a map is ignored; a list is no reply.
    SablewaveBackend::noteServer(parsed(R"({"user_info":{"exp_date":1800000000,"max_connections":"3.0"},"server_info":[]})"));
    EXPECT_EQ(SablewaveBackend::expiresAt, 1800000000);
    EXPECT_EQ(SablewaveBackend::maxConnections, 3);
    SablewaveBackend::noteServer(parsed(R"([{"user_info":{"exp_date":1}}])"));
    EXPECT_EQ(SablewaveBackend::expiresAt, 1800000000);
}

TEST(SablewaveLogic, AuthOkOnlyForAuthOne)
{
    const std::vector<std::pair<const char *, bool>> cases = {
        {R"({"user_info":{"auth":1}})", true},
        {R"({"user_info":{"auth":"1"}})", true},
        {R"({"user_info":{"auth":0}})", false},
        {R"({"user_info":{"auth":"1.0"}})", false},
        {R"({"user_info":{"auth":true}})", false},
        {R"({"user_info":{}})", false},
        {R"({"user_info":[{"auth":1}]})", false},
        {R"({"auth":1})", false},
        {R"([{"user_info":{"auth":1}}])", false},
        {R"("user_info")", false},
    };
    for (const auto &[text, ok] : cases)
        EXPECT_EQ(SablewaveBackend::authOk(parsed(text)), ok) << text;
}

TEST(SablewaveLogic, ErrorReplyShape)
{
    EXPECT_EQ(SablewaveBackend::err("slow_down").serialize(), R"({"status":"err","msg":"slow_down"})");
}
