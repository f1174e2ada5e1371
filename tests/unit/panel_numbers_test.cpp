// Extreme numbers from the panel: every place that computes with a panel number reads
// it range-checked, so the results stay sane and no arithmetic overflows (the
// sanitizers of the test build would stop the run).

#include "model/list.h"
#include "services/sablewave_backend.h"
#include "services/sablewave_catchup.h"
#include "services/sablewave_guide.h"
#include "services/sablewave_logic.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <memory>

using namespace lunor;
namespace logic = lunor::sablewave_logic;

namespace {

// The ends of the signed 64-bit range, written as text because the panel's replies carry numbers
// inside strings as well as bare.
constexpr const char *kMax = "9223372036854775807";
constexpr const char *kMin = "-9223372036854775808";

QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

// Text that does not parse becomes a default Json instead of failing the test, so a typing error
// in a sample shows up only in the expectations that follow.
Json parsed(const QString &text)
{
    return Json::parse(QStringView(text)).value_or(Json());
}

class PanelNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend keeps its origin, server offset and expiry in static state, so it is cleared
        // before and after each test, and an origin is set afresh for the addresses built here.
        SablewaveBackend::resetForTests();
        ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl("https://panel.example:8443")));
    }
    void TearDown() override { SablewaveBackend::resetForTests(); }
};

TEST_F(PanelNumbers, CatchUpDaysAreBoundedAndTheProgrammeOnAirStays)
{
    // A number above the limit is cut down to it: 3650 passes unchanged and 3651 becomes the
    // limit. Text too long for 64 bits and negative values fall back to one day.
    const struct {
        const char *duration;
        qint64 days;
    } cases[] = {{kMax, logic::kMaxArchiveDays}, {"99999999999999999999", 1}, {kMin, 1},
                 {"3650", 3650},                 {"3651", logic::kMaxArchiveDays}};
    // At noon on 1 May the first programme (11:30 to 12:30) is on air, while the second ended
    // exactly 30 days earlier.
    const qint64 now = utc(2024, 5, 1, 12, 0).toSecsSinceEpoch();
    const QByteArray document =
        "<tv><programme start=\"20240501113000 +0000\" stop=\"20240501123000 +0000\" channel=\"a\">"
        "<title>On air</title></programme>"
        "<programme start=\"20240401110000 +0000\" stop=\"20240401120000 +0000\" channel=\"a\">"
        "<title>A month ago</title></programme></tv>";
    for (const auto &c : cases) {
        const Json stream = Json::object({{"tv_archive", "1"}, {"tv_archive_duration", c.duration}});
        const qint64 days = SablewaveBackend::archiveDays(stream);
        EXPECT_EQ(days, c.days) << c.duration;

        sablewave_guide::GuideCut cut;
        cut.now = now;
        cut.archive.insert("a", days);
        const auto guide = sablewave_guide::scan(document, cut);
        // Asserted because the next lines dereference the channel's entry, which would be null if
        // the scan had dropped the channel.
        ASSERT_TRUE(guide.contains("a")) << c.duration;
        EXPECT_EQ(guide.value("a")->at(0).title(), "On air") << c.duration;
        // With one day of archive only the programme on air survives; the longer windows also
        // reach back to 1 April.
        EXPECT_EQ(guide.value("a")->size(), days >= 31 ? 2u : 1u) << c.duration;
    }
    // Days handed to the cut directly are bounded there too.
    sablewave_guide::GuideCut cut;
    cut.now = now;
    // This skips archiveDays() and its limit. The largest 64-bit number of days, turned into
    // seconds, would overflow, so scan() has to limit the value itself.
    cut.archive.insert("a", std::numeric_limits<qint64>::max());
    EXPECT_EQ(sablewave_guide::scan(document, cut).value("a")->size(), 2u);
}

TEST_F(PanelNumbers, AServerClockOutOfRangeLeavesTheOffsetAndTheCatchUpAddressSane)
{
    const qint64 noon = utc(2024, 5, 1, 12, 0).toSecsSinceEpoch();
    // Feeds the backend a server reply whose wall clock always says 14:00. Both arguments are
    // pasted in as raw JSON, so the caller decides whether a value is a bare number or a quoted
    // string.
    const auto note = [](const QString &timestamp, const QString &expiry) {
        SablewaveBackend::noteServer(parsed(
            QStringLiteral(R"({"user_info":{"exp_date":%2},"server_info":{"time_now":"2024-05-01 14:00:00","timestamp_now":%1}})")
                .arg(timestamp, expiry)));
    };
    note(QString::number(noon), QStringLiteral("\"1800000000\""));
    // Wall clock 14:00 against a timestamp of 12:00 UTC gives two hours, 7200 seconds. Asserted
    // because the loop below checks that this very value survives.
    ASSERT_EQ(SablewaveBackend::serverOffset, 7200);
    ASSERT_EQ(SablewaveBackend::expiresAt, 1800000000);

    // The two middle values lie one second outside the years 1 to 9999, just beyond the edges
    // checked further down. The two fields react differently: a bad timestamp keeps the earlier
    // offset, a bad expiry clears the stored one.
    for (const char *extreme : {kMax, kMin, "253402300800", "-62135596801", "99999999999999999999"}) {
        note(QStringLiteral("\"%1\"").arg(QLatin1String(extreme)), QStringLiteral("\"%1\"").arg(QLatin1String(extreme)));
        EXPECT_EQ(SablewaveBackend::serverOffset, 7200) << extreme; // the earlier offset stays
        EXPECT_EQ(SablewaveBackend::expiresAt, std::nullopt) << extreme;
        EXPECT_EQ(logic::offsetFromServerClock("9999-12-31 23:59:59", logic::readInt(Json(QString::fromLatin1(extreme)))),
                  std::nullopt)
            << extreme;
    }
    // The clock's own edges still read.
    EXPECT_EQ(logic::offsetFromServerClock("9999-12-31 23:59:59", logic::kMaxEpochSeconds), 0);
    // The limits themselves are still accepted. Text and timestamp name the same second, so the
    // offset is 0.
    EXPECT_EQ(logic::offsetFromServerClock("0001-01-01 00:00:00", logic::kMinEpochSeconds), 0);

    // Midnight after the programme, so that the 18:00 to 19:00 slot asked for below lies in the
    // past.
    ScopedClock scoped(std::make_shared<VirtualClock>(utc(2024, 5, 2, 0, 0)));
    const ListModel channel = ListModel::fromJson(
        Json::object({{"id", "101"}, {"channel_url", "https://panel.example:8443/live/anna/secret/101.ts"}}));
    // Shows that the offset came through the bad replies: 18:00 UTC plus 7200 seconds is written
    // as 20-00. The 60 is the length in minutes, and the stream id 101 is kept while its ending
    // changes to m3u8.
    EXPECT_EQ(SablewaveBackend::catchupUrl(channel, utc(2024, 5, 1, 18, 0), utc(2024, 5, 1, 19, 0)),
              "https://panel.example:8443/timeshift/anna/secret/60/2024-05-01:20-00/101.m3u8");
}

TEST(PanelNumbersListing, AListedStartOutOfRangeIsPassedOver)
{
    const qint64 start = utc(2024, 5, 1, 18, 0).toSecsSinceEpoch();
    // The last value fits into 64 bits but lies only 808 above the minimum, so subtracting the
    // wanted start from it would overflow.
    for (const char *extreme : {kMax, kMin, "-9223372036854775000"}) {
        const Json reply = Json::object(
            {{"epg_listings", Json::array({Json::object({{"start_timestamp", extreme}, {"has_archive", "0"}}),
                                           Json::object({{"start_timestamp", QString::number(start)},
                                                         {"has_archive", "0"}})})}});
        EXPECT_FALSE(logic::archiveListed(reply, start)) << extreme; // the second listing decides
    }
}

TEST(PanelNumbersEpisodes, SeasonsEpisodeNumbersAndDurationsOutOfRange)
{
    // Each episode breaks a different field: the season key, its own season, its number, or one of
    // the two duration forms. Episode 4 also names a season other than the one it is listed under.
    const SwSeriesInfo info = logic::parseSeriesInfo(parsed(QStringLiteral(R"({"episodes":{
        "99999999999":[{"id":"1","episode_num":"3","info":{"duration":"9999999999999999:00:00"}}],
        "2":[{"id":"2","season":99999999999,"episode_num":99999999999,"info":{"duration_secs":"9223372036854775807","duration":"1:30:00"}},
             {"id":"3","season":"-9223372036854775808","episode_num":"-99999999999","info":{"duration":"8784:00:01"}},
             {"id":"4","season":"3","episode_num":"1","info":{"duration":"8784:00:00","duration_secs":"-5"}}]}})")));
    struct Expected {
        const char *id;
        int season;
        int episode;
        qint64 seconds;
    };
    // A refused duration_secs falls back to the clock text, so 1:30:00 gives 5400. The longest
    // duration accepted is 366 days: 8784:00:00 is 31622400 seconds, and one second more gives 0.
    const Expected expected[] = {
        {"1", 1, 3, 0},               // a season key out of range files under season 1; the duration is unusable
        {"2", 2, 0, 5400},            // own season out of range: the filing season; the clock text is used
        {"3", 2, 0, 0},               // one second past a year
        {"4", 3, 1, 366LL * 86400},   // a year exactly
    };
    int found = 0;
    for (const auto &[season, episodes] : info.seasons) {
        for (const SwEpisode &episode : episodes) {
            for (const Expected &e : expected) {
                if (episode.id != QLatin1String(e.id))
                    continue;
                // The loop passes over ids it does not know and would not notice a lost episode.
                // The final count of four catches that, and an episode filed twice as well.
                ++found;
                // The key an episode is filed under and the season it carries itself have to
                // agree. Episode 4 is therefore looked for under 3, although the reply lists it
                // under 2.
                EXPECT_EQ(season, e.season) << e.id;
                EXPECT_EQ(episode.season, e.season) << e.id;
                EXPECT_EQ(episode.episodeNumber, e.episode) << e.id;
                EXPECT_EQ(episode.durationSeconds, e.seconds) << e.id;
            }
        }
    }
    EXPECT_EQ(found, 4);
}

} // namespace
