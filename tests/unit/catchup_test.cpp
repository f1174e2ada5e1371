// Catch-up: live-address reading, the time-shift address (duration, start on the
// panel's wall clock across daylight-saving changes, on-air or ended) and the
// recorded check on the panel's listing table.

#include "model/list.h"
#include "services/sablewave_backend.h"
#include "services/sablewave_catchup.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <memory>

using namespace lunor;
namespace logic = lunor::sablewave_logic;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

ListModel channelAt(const QString &url)
{
    return ListModel::fromJson(Json::object({{"id", "101"}, {"channel_name", "News"}, {"channel_url", url}}));
}

TEST(LiveAddress, ReadsCredentialsAndStreamId)
{
    EXPECT_EQ(logic::parseLiveUrl("https://panel.example:8443/live/anna/secret/101.ts"),
              (LiveAddress{"anna", "secret", "101"}));
    // Decoded as UTF-8; "+" stays "+"; anything may stand before "/live/".
    EXPECT_EQ(logic::parseLiveUrl("x/live/j%C3%BCrgen%20d%2F%25/p+w%27/7.m3u8"),
              (LiveAddress{QString::fromUtf8("jürgen d/%"), "p+w'", "7"}));
    const char *refused[] = {
        "https://panel.example/movie/anna/secret/101.mp4", // not live
        "https://panel.example/live/anna/secret/abc.ts",   // stream id not digits
        "https://panel.example/live/anna/secret/101.ts?x", // must reach the end
        "https://panel.example/live/anna/101.ts",          // no password segment
        "https://panel.example/live/anna/%FF%FE/101.ts",   // not UTF-8
        "",
    };
    for (const char *address : refused)
        EXPECT_EQ(logic::parseLiveUrl(address), std::nullopt) << address;
}

TEST(TimeshiftStart, PanelWallClock)
{
    const QDateTime start = utc(2024, 5, 1, 18, 0);
    const struct {
        std::optional<qint64> offset;
        const char *zone;
        const char *text;
    } cases[] = {
        {std::nullopt, "Europe/Berlin", "2024-05-01:20-00"},
        {-3600, "Europe/Berlin", "2024-05-01:20-00"}, // the zone wins over the offset
        {3600, "", "2024-05-01:19-00"},
        {3600, "Nowhere/Atlantis", "2024-05-01:19-00"}, // unknown zone → the offset
        {std::nullopt, "Nowhere/Atlantis", "2024-05-01:18-00"},
        {std::nullopt, "", "2024-05-01:18-00"},
        {-19800, "", "2024-05-01:12-30"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(logic::timeshiftStart(start, c.offset, c.zone), c.text) << c.zone << " " << c.offset.value_or(0);
    // Seconds are dropped, the year is four digits; a start given in another zone
    // means the same instant.
    EXPECT_EQ(logic::timeshiftStart(utc(987, 1, 2, 3, 4, 59), std::nullopt, ""), "0987-01-02:03-04");
    EXPECT_EQ(logic::timeshiftStart(start.toTimeZone(QTimeZone("America/New_York")), std::nullopt, ""),
              "2024-05-01:18-00");
}

TEST(TimeshiftStart, AcrossDaylightSavingChanges)
{
    // Berlin: 31 March 2024 02:00 CET became 03:00 CEST (01:00 UTC); 27 October 2024
    // 03:00 CEST became 02:00 CET (01:00 UTC).
    const struct {
        QDateTime start;
        const char *text;
    } cases[] = {
        {utc(2024, 3, 31, 0, 59), "2024-03-31:01-59"},
        {utc(2024, 3, 31, 1, 0), "2024-03-31:03-00"},
        {utc(2024, 10, 27, 0, 30), "2024-10-27:02-30"},
        {utc(2024, 10, 27, 1, 30), "2024-10-27:02-30"},
        {utc(2024, 12, 31, 23, 30), "2025-01-01:00-30"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(logic::timeshiftStart(c.start, 3600, "Europe/Berlin"), c.text) << c.text;

    // A programme over the spring change lasts its real minutes, not the wall clock's.
    SablewaveBackend::resetForTests();
    ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl("https://panel.example:8443")));
    ScopedClock clock(std::make_shared<VirtualClock>(utc(2024, 4, 1, 0, 0)));
    SablewaveBackend::serverTimezone = "Europe/Berlin";
    const ListModel channel = channelAt("https://panel.example:8443/live/anna/secret/101.ts");
    EXPECT_EQ(SablewaveBackend::catchupUrl(channel, utc(2024, 3, 31, 0, 30), utc(2024, 3, 31, 2, 0)),
              "https://panel.example:8443/timeshift/anna/secret/90/2024-03-31:01-30/101.m3u8");
    SablewaveBackend::resetForTests();
}

TEST(TimeshiftMinutes, RoundedUpAndHeld)
{
    const QDateTime start = utc(2024, 5, 1, 18, 0);
    EXPECT_EQ(logic::timeshiftMinutes(start, utc(2024, 5, 1, 18, 45, 30)), 46);
    EXPECT_EQ(logic::timeshiftMinutes(start, utc(2024, 5, 1, 18, 45, 0)), 45);
    EXPECT_EQ(logic::timeshiftMinutes(start, start.addMSecs(60'999)), 1); // fraction dropped
    EXPECT_EQ(logic::timeshiftMinutes(start, start.addSecs(61)), 2);
    EXPECT_EQ(logic::timeshiftMinutes(start, start), 1);
    EXPECT_EQ(logic::timeshiftMinutes(start, start.addSecs(-600)), 1);
    EXPECT_EQ(logic::timeshiftMinutes(start, start.addSecs(30 * 3600)), 1440);
    EXPECT_EQ(logic::timeshiftMinutes(start, start.addSecs(24 * 3600)), 1440);
}

class CatchupAddress : public ::testing::Test {
protected:
    void SetUp() override
    {
        SablewaveBackend::resetForTests();
        ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl("https://panel.example:8443")));
    }
    void TearDown() override { SablewaveBackend::resetForTests(); }
};

TEST_F(CatchupAddress, OnAirOrEnded)
{
    auto clock = std::make_shared<VirtualClock>(utc(2024, 5, 1, 18, 30));
    ScopedClock scoped(clock);
    SablewaveBackend::serverTimezone = "Europe/Berlin";
    const ListModel channel = channelAt("https://panel.example:8443/live/anna/secret/101.ts");
    const QDateTime start = utc(2024, 5, 1, 18, 0);
    const QDateTime end = utc(2024, 5, 1, 19, 0);

    EXPECT_EQ(SablewaveBackend::catchupUrl(channel, start, end),
              "https://panel.example:8443/timeshift/anna/secret/60/2024-05-01:20-00/101.ts");
    clock->advance(std::chrono::minutes(29)); // one minute before the end
    EXPECT_EQ(SablewaveBackend::catchupUrl(channel, start, end)->right(3), ".ts");
    clock->advance(std::chrono::minutes(1)); // the end itself: ended
    EXPECT_EQ(SablewaveBackend::catchupUrl(channel, start, end)->right(5), ".m3u8");
    clock->advance(std::chrono::minutes(1));
    EXPECT_EQ(SablewaveBackend::catchupUrl(channel, start, end),
              "https://panel.example:8443/timeshift/anna/secret/60/2024-05-01:20-00/101.m3u8");
}

TEST_F(CatchupAddress, CredentialsPassThroughUnchangedAndNonLiveHasNone)
{
    ScopedClock scoped(std::make_shared<VirtualClock>(utc(2024, 5, 2, 0, 0)));
    SablewaveBackend::serverOffset = 3600;
    const QString user = QString::fromUtf8("jürgen dö/%+&");
    const QString pass = QString::fromUtf8("s3cr/t %+& 'é");
    const QByteArray u = SablewaveBackend::encodePathComponent(user);
    const QByteArray p = SablewaveBackend::encodePathComponent(pass);
    const ListModel channel = channelAt(QString::fromLatin1("https://panel.example:8443/live/" + u + '/' + p + "/55.ts"));
    EXPECT_EQ(SablewaveBackend::catchupUrl(channel, utc(2024, 5, 1, 18, 0), utc(2024, 5, 1, 18, 45, 30)),
              QString::fromLatin1("https://panel.example:8443/timeshift/" + u + '/' + p
                                  + "/46/2024-05-01:19-00/55.m3u8"));

    EXPECT_EQ(SablewaveBackend::catchupUrl(channelAt("https://panel.example:8443/movie/a/b/1.mp4"),
                                           utc(2024, 5, 1, 18, 0), utc(2024, 5, 1, 19, 0)),
              std::nullopt);
    auto film = std::make_shared<ListModel>(channelAt("https://panel.example:8443/movie/a/b/1.mp4"));
    EXPECT_TRUE(blockingWait(SablewaveBackend::catchupRecorded(film, utc(2024, 5, 1, 18, 0))));
}

TEST(CatchupRecorded, FirstListingWithinAMinuteDecides)
{
    const qint64 start = utc(2024, 5, 1, 18, 0).toSecsSinceEpoch();
    auto listing = [](qint64 at, Json archive) {
        return Json::object({{"start_timestamp", QString::number(at)}, {"has_archive", std::move(archive)}});
    };
    const struct {
        const char *name;
        Json reply;
        bool recorded;
    } cases[] = {
        {"59 s after, not archived", Json::object({{"epg_listings", Json::array({listing(start + 59, "0")})}}), false},
        {"59 s before, not archived", Json::object({{"epg_listings", Json::array({listing(start - 59, 0)})}}), false},
        {"60 s away is not considered", Json::object({{"epg_listings", Json::array({listing(start + 60, "0")})}}),
         true},
        {"archived as a number", Json::object({{"epg_listings", Json::array({listing(start, 1)})}}), true},
        {"archive flag missing", Json::object({{"epg_listings", Json::array({Json::object({{"start_timestamp", Json(start)}})})}}),
         false},
        {"the first match decides",
         Json::object({{"epg_listings", Json::array({"x", Json::object({{"start_timestamp", "soon"}}),
                                                     listing(start + 10, "0"), listing(start, "1")})}}),
         false},
        {"no listing list", Json::object({{"epg_listings", Json::object({{"a", 1}})}}), true},
        {"not a map", Json::array({listing(start, "0")}), true},
        {"nothing", Json(), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(logic::archiveListed(c.reply, start), c.recorded) << c.name;
}

} // namespace
