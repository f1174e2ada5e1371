// The test panel's replies, control plane and request log, without media.

#include "panel_test_http.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <zlib.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>

using namespace lunor::test;

namespace {

std::string gunzip(const std::string &data)
{
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

struct XmltvSummary {
    bool wellFormed = false;
    int programmes = 0;      // <programme> elements (any case)
    int onAirNow = 0;        // with a zone offset, start <= now < stop
    QSet<QString> titles;    // as an XML parser reads them
};

QDateTime xmltvInstant(const QString &text)
{
    // "YYYYMMDDhhmmss +hhmm"
    if (text.size() < 20)
        return {};
    QDateTime local = QDateTime::fromString(text.left(14), QStringLiteral("yyyyMMddHHmmss"));
    local.setTimeSpec(Qt::UTC);
    const int sign = text.at(15) == QLatin1Char('-') ? -1 : 1;
    const int offset = sign * (text.mid(16, 2).toInt() * 3600 + text.mid(18, 2).toInt() * 60);
    return local.addSecs(-offset);
}

XmltvSummary summarise(const std::string &document)
{
    XmltvSummary summary;
    QXmlStreamReader xml(QByteArray::fromStdString(document));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bool inTitle = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name().compare(QLatin1String("programme"), Qt::CaseInsensitive) == 0) {
            ++summary.programmes;
            const QDateTime start = xmltvInstant(xml.attributes().value(QLatin1String("start")).toString());
            const QDateTime stop = xmltvInstant(xml.attributes().value(QLatin1String("stop")).toString());
            if (start.isValid() && stop.isValid() && start <= now && now < stop)
                ++summary.onAirNow;
        }
        if (xml.isStartElement() && xml.name() == QLatin1String("title"))
            inTitle = true;
        if (xml.isEndElement() && xml.name() == QLatin1String("title"))
            inTitle = false;
        if (inTitle && xml.isCharacters())
            summary.titles.insert(xml.text().toString());
    }
    summary.wellFormed = !xml.hasError();
    return summary;
}

QJsonArray getArray(const TestPanel &panel, const std::string &target)
{
    const auto res = panelGet(panel, target);
    if (!res || res->status != 200)
        return {};
    return parseJson(res->body).array();
}

QJsonObject byId(const QJsonArray &list, const char *idKey, qint64 id)
{
    for (const QJsonValue &value : list) {
        const QJsonValue key = value.toObject().value(QLatin1String(idKey));
        if (key.toVariant().toLongLong() == id)
            return value.toObject();
    }
    return {};
}

} // namespace

class PanelApiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<TestPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }
    void SetUp() override
    {
        panel().reset();
        panel().clearLog();
    }
    static TestPanel &panel() { return *s_panel; }

    static std::unique_ptr<TestPanel> s_panel;
};

std::unique_ptr<TestPanel> PanelApiTest::s_panel;

TEST_F(PanelApiTest, AccountInfoCarriesTheAccountAndThePanelClock)
{
    struct Case {
        const char *user;
        const char *password;
        QJsonValue auth;
        QJsonValue expDate;
        const char *status;
    };
    const Case cases[] = {
        {kEdgeUser, kEdgePassword, QJsonValue(1), QJsonValue(QStringLiteral("1924992000")), "Active"},
        {kAwkwardUser, kAwkwardPassword, QJsonValue(QStringLiteral("1")), QJsonValue(1924992000), "Active"},
        {kExpiredUser, kExpiredPassword, QJsonValue(1), QJsonValue(QStringLiteral("1577836800")), "Expired"},
        {kNoExpiryUser, kNoExpiryPassword, QJsonValue(1), QJsonValue(QJsonValue::Null), "Active"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        const auto res = panelGet(panel(), TestPanel::apiTarget(c.user, c.password));
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        const QJsonObject root = parseJson(res->body).object();
        const QJsonObject user = root.value(QLatin1String("user_info")).toObject();
        EXPECT_EQ(user.value(QLatin1String("username")).toString(), qs(c.user));
        EXPECT_EQ(user.value(QLatin1String("password")).toString(), qs(c.password));
        EXPECT_EQ(user.value(QLatin1String("auth")), c.auth);
        EXPECT_EQ(user.value(QLatin1String("exp_date")), c.expDate);
        EXPECT_EQ(user.value(QLatin1String("status")).toString(), qs(c.status));

        const QJsonObject server = root.value(QLatin1String("server_info")).toObject();
        EXPECT_EQ(server.value(QLatin1String("timezone")).toString(), QStringLiteral("Europe/Berlin"));
        const qint64 stamp = server.value(QLatin1String("timestamp_now")).toInteger();
        EXPECT_NEAR(static_cast<double>(stamp), static_cast<double>(QDateTime::currentSecsSinceEpoch()), 120.0);
        // The wall clock runs one or two hours ahead of UTC (CET / CEST).
        QDateTime wall = QDateTime::fromString(server.value(QLatin1String("time_now")).toString(),
                                               QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        wall.setTimeSpec(Qt::UTC);
        ASSERT_TRUE(wall.isValid());
        const qint64 offset = wall.toSecsSinceEpoch() - stamp;
        EXPECT_TRUE(offset == 3600 || offset == 7200) << offset;
        EXPECT_EQ(offset, QTimeZone("Europe/Berlin").offsetFromUtc(QDateTime::fromSecsSinceEpoch(stamp)));
    }
}

TEST_F(PanelApiTest, RejectedCredentialsAnswer401Or403OrAuthZero)
{
    struct Case {
        const char *user;
        const char *password;
        int apiStatus;
        int xmltvStatus;
    };
    const Case cases[] = {
        {kRejectedUser, kRejectedPassword, 403, 403},
        {kEdgeUser, "wrong", 200, 401},
        {"nobody", "nothing", 401, 401},
        {"", "", 401, 401},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        const auto api = panelGet(panel(), TestPanel::apiTarget(c.user, c.password, {{"action", "get_live_streams"}}));
        ASSERT_TRUE(api);
        EXPECT_EQ(api->status, c.apiStatus);
        const QJsonObject user = parseJson(api->body).object().value(QLatin1String("user_info")).toObject();
        EXPECT_EQ(user.value(QLatin1String("auth")).toInt(-1), 0);

        std::string xmltv = TestPanel::apiTarget(c.user, c.password);
        xmltv.replace(0, std::string("/player_api.php").size(), "/xmltv.php");
        const auto guide = panelGet(panel(), xmltv);
        ASSERT_TRUE(guide);
        EXPECT_EQ(guide->status, c.xmltvStatus);
    }
}

TEST_F(PanelApiTest, LiveStreamsKeepTheShapesRealPanelsSend)
{
    const QJsonArray live = getArray(panel(), TestPanel::apiTarget(kEdgeUser, kEdgePassword, {{"action", "get_live_streams"}}));
    ASSERT_EQ(live.size(), 13);

    // Numbers as text, blank, spaced, not a number, and as JSON numbers.
    QList<QJsonValue> numbers;
    for (const QJsonValue &v : live)
        numbers.append(v.toObject().value(QLatin1String("num")));
    for (const QJsonValue &expected :
         {QJsonValue(QStringLiteral("2")), QJsonValue(QString()), QJsonValue(QStringLiteral("10")),
          QJsonValue(QStringLiteral("1")), QJsonValue(QStringLiteral("x")), QJsonValue(QStringLiteral(" 2")),
          QJsonValue(0), QJsonValue(1)})
        EXPECT_TRUE(numbers.contains(expected)) << expected.toVariant().toString().toStdString();

    const QJsonObject news = byId(live, "stream_id", 101);
    EXPECT_EQ(news.value(QLatin1String("name")).toString(), QStringLiteral("UK: News 24"));
    EXPECT_EQ(news.value(QLatin1String("tv_archive")).toInt(), 1);
    EXPECT_EQ(news.value(QLatin1String("tv_archive_duration")).toString(), QStringLiteral("3"));
    EXPECT_EQ(news.value(QLatin1String("stream_icon")).toString(),
              QString::fromStdString(panel().httpOrigin() + "/img/ch101.png"));

    const QJsonObject sports = byId(live, "stream_id", 102);
    EXPECT_TRUE(sports.value(QLatin1String("stream_id")).isString()); // an id as text
    EXPECT_EQ(sports.value(QLatin1String("tv_archive")).toInt(), 1);
    EXPECT_FALSE(sports.contains(QLatin1String("tv_archive_duration")));
    EXPECT_EQ(byId(live, "stream_id", 103).value(QLatin1String("tv_archive_duration")).toString(), QStringLiteral("0"));
    EXPECT_EQ(byId(live, "stream_id", 104).value(QLatin1String("tv_archive")).toInt(), 0);

    EXPECT_EQ(byId(live, "stream_id", 103).value(QLatin1String("name")).toString(), QStringLiteral("UKX: Music Box"));
    EXPECT_EQ(byId(live, "stream_id", 104).value(QLatin1String("name")).toString(), QStringLiteral("uk: Kids Club"));
    EXPECT_EQ(byId(live, "stream_id", 106).value(QLatin1String("epg_channel_id")),
              news.value(QLatin1String("epg_channel_id"))); // a shared guide id
    EXPECT_FALSE(byId(live, "stream_id", 109).contains(QLatin1String("epg_channel_id")));
    EXPECT_TRUE(byId(live, "stream_id", 111).value(QLatin1String("epg_channel_id")).isNull());
    EXPECT_FALSE(byId(live, "stream_id", 110).contains(QLatin1String("stream_icon")));

    const QJsonArray news1 = getArray(
        panel(), TestPanel::apiTarget(kEdgeUser, kEdgePassword, {{"action", "get_live_streams"}, {"category_id", "1"}}));
    QSet<qint64> ids;
    for (const QJsonValue &v : news1)
        ids.insert(v.toObject().value(QLatin1String("stream_id")).toVariant().toLongLong());
    EXPECT_EQ(ids, (QSet<qint64>{101, 105, 106}));
}

TEST_F(PanelApiTest, CategoriesFilmsAndSeriesListsKeepTheirOddValues)
{
    const auto api = [](const char *action, std::vector<std::pair<std::string, std::string>> more = {}) {
        more.insert(more.begin(), {"action", action});
        return getArray(panel(), TestPanel::apiTarget(kEdgeUser, kEdgePassword, more));
    };
    const QJsonArray categories = api("get_live_categories");
    ASSERT_GE(categories.size(), 7);
    EXPECT_EQ(categories.at(0).toObject().value(QLatin1String("category_name")).toString(), QStringLiteral(" News "));
    EXPECT_TRUE(categories.at(2).toObject().value(QLatin1String("category_id")).isDouble());
    EXPECT_FALSE(categories.at(6).toObject().contains(QLatin1String("category_id")));
    EXPECT_EQ(api("get_vod_categories").size(), 3);
    EXPECT_EQ(api("get_series_categories").size(), 3);

    const QJsonArray films = api("get_vod_streams");
    ASSERT_EQ(films.size(), 6);
    EXPECT_EQ(byId(films, "stream_id", 2001).value(QLatin1String("rating")).toString(), QStringLiteral("8"));
    EXPECT_FALSE(byId(films, "stream_id", 2001).contains(QLatin1String("rating_5based")));
    EXPECT_EQ(byId(films, "stream_id", 2002).value(QLatin1String("rating")).toString(), QString());
    EXPECT_EQ(byId(films, "stream_id", 2002).value(QLatin1String("rating_5based")).toDouble(-1), 0.0);
    EXPECT_TRUE(byId(films, "stream_id", 2003).value(QLatin1String("rating")).isNull());
    EXPECT_EQ(byId(films, "stream_id", 2004).value(QLatin1String("rating_5based")).toDouble(), 4.5);
    EXPECT_FALSE(byId(films, "stream_id", 2003).contains(QLatin1String("container_extension")));
    EXPECT_EQ(byId(films, "stream_id", 2004).value(QLatin1String("container_extension")).toString(), QString());
    EXPECT_EQ(byId(films, "stream_id", 2005).value(QLatin1String("category_id")).toString(), QStringLiteral("999"));
    EXPECT_EQ(byId(films, "stream_id", 2002).value(QLatin1String("name")).toString(),
              qs("Nordlicht \xE2\x80\x93 Die R\xC3\xBC""ckkehr"));

    const QJsonArray drama = api("get_vod_streams", {{"category_id", "10"}});
    ASSERT_EQ(drama.size(), 2);
    EXPECT_FALSE(byId(drama, "stream_id", 2001).isEmpty());
    EXPECT_FALSE(byId(drama, "stream_id", 2003).isEmpty());

    const QJsonArray series = api("get_series");
    ASSERT_EQ(series.size(), 3);
    EXPECT_EQ(byId(series, "series_id", 7).value(QLatin1String("last_modified")).toString(),
              QStringLiteral("1714550000.5"));
    EXPECT_TRUE(byId(series, "series_id", 8).value(QLatin1String("last_modified")).isNull());
    EXPECT_EQ(byId(series, "series_id", 8).value(QLatin1String("added")).toString(), QStringLiteral("1714560000"));
    EXPECT_FALSE(byId(series, "series_id", 9).contains(QLatin1String("last_modified")));
    EXPECT_FALSE(byId(series, "series_id", 9).contains(QLatin1String("added")));
}

TEST_F(PanelApiTest, SeriesInfoComesInEachEpisodesShape)
{
    const auto info = [](const char *id) {
        const auto res = panelGet(panel(), TestPanel::apiTarget(kEdgeUser, kEdgePassword,
                                                                {{"action", "get_series_info"}, {"series_id", id}}));
        return res && res->status == 200 ? parseJson(res->body).object() : QJsonObject();
    };
    // A map of season to list, with a season "0" and an item filed under another season.
    const QJsonObject map = info("7");
    const QJsonObject seasons = map.value(QLatin1String("episodes")).toObject();
    EXPECT_EQ(seasons.keys(), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    const QJsonObject special = byId(seasons.value(QLatin1String("1")).toArray(), "id", 9006);
    EXPECT_EQ(special.value(QLatin1String("season")).toInt(), 3);
    EXPECT_EQ(byId(seasons.value(QLatin1String("1")).toArray(), "id", 9002).value(QLatin1String("title")).toString(), QString());
    EXPECT_TRUE(map.value(QLatin1String("info")).toObject().value(QLatin1String("backdrop_path")).isArray());

    // A list of seasons, each a list.
    const QJsonArray lists = info("8").value(QLatin1String("episodes")).toArray();
    ASSERT_EQ(lists.size(), 2);
    EXPECT_TRUE(lists.at(0).isArray());
    EXPECT_EQ(lists.at(0).toArray().size(), 2);

    // A key that is no number, a season that is no list, "info" as an empty list.
    const QJsonObject odd = info("9");
    EXPECT_TRUE(odd.value(QLatin1String("info")).isArray());
    const QJsonObject oddSeasons = odd.value(QLatin1String("episodes")).toObject();
    EXPECT_TRUE(oddSeasons.value(QLatin1String("special")).isArray());
    EXPECT_TRUE(oddSeasons.value(QLatin1String("2")).isString());

    const QJsonObject unknown = info("99999");
    EXPECT_TRUE(unknown.value(QLatin1String("episodes")).isArray());
    EXPECT_TRUE(unknown.value(QLatin1String("info")).isArray());
}

TEST_F(PanelApiTest, SimpleDataTableMarksRecordedProgrammes)
{
    const auto table = [](const char *streamId) {
        const auto res = panelGet(panel(), TestPanel::apiTarget(kEdgeUser, kEdgePassword,
                                                                {{"action", "get_simple_data_table"}, {"stream_id", streamId}}));
        return res && res->status == 200
                   ? parseJson(res->body).object().value(QLatin1String("epg_listings")).toArray()
                   : QJsonArray();
    };
    const QJsonArray listings = table("101");
    ASSERT_FALSE(listings.isEmpty());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int recorded = 0, notRecorded = 0, onAir = 0;
    for (const QJsonValue &value : listings) {
        const QJsonObject item = value.toObject();
        ASSERT_TRUE(item.value(QLatin1String("start_timestamp")).isString());
        const qint64 start = item.value(QLatin1String("start_timestamp")).toString().toLongLong();
        const qint64 stop = item.value(QLatin1String("stop_timestamp")).toString().toLongLong();
        const int archive = item.value(QLatin1String("has_archive")).toInt(-1);
        if (stop <= now && archive != 1) { // titles come base64-encoded
            EXPECT_EQ(QByteArray::fromBase64(item.value(QLatin1String("title")).toString().toLatin1()),
                      QByteArray("Election Special"));
        }
        if (stop <= now)
            (archive == 1 ? recorded : notRecorded)++;
        else
            EXPECT_EQ(archive, 0);
        if (start <= now && now < stop)
            ++onAir;
    }
    EXPECT_GE(recorded, 2);
    EXPECT_EQ(notRecorded, 1); // one ended programme the archive lacks
    EXPECT_EQ(onAir, 1);
    EXPECT_TRUE(table("109").isEmpty()); // a channel without guide id
    EXPECT_TRUE(table("99999").isEmpty());
}

TEST_F(PanelApiTest, RequestLogKeepsTheRawAddressOfTheAwkwardUser)
{
    const std::string api = TestPanel::apiTarget(kAwkwardUser, kAwkwardPassword, {{"action", "get_live_categories"}});
    EXPECT_EQ(api, "/player_api.php?username=j%C3%BCrgen+d%C3%B6%2F%25%2B%26"
                   "&password=s3cr%2Ft+%25%2B%26+%27%C3%A9&action=get_live_categories");
    const auto listed = panelGet(panel(), api);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status, 200);
    EXPECT_TRUE(parseJson(listed->body).isArray());

    // The refused channel answers only once the path's credentials decode correctly.
    const std::string stream = TestPanel::streamTarget("live", kAwkwardUser, kAwkwardPassword, "113.ts");
    EXPECT_EQ(stream, "/live/j%C3%BCrgen%20d%C3%B6%2F%25%2B%26/s3cr%2Ft%20%25%2B%26%20'%C3%A9/113.ts");
    const auto probe = panelGet(panel(), stream, {{"Range", "bytes=0-0"}});
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 403);
    EXPECT_EQ(probe->get_header_value("x-sablewave-reason"), "MAX_CONNECTIONS");

    const std::vector<PanelLogEntry> log = panel().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target, api);
    EXPECT_EQ(log[0].path, "/player_api.php");
    EXPECT_EQ(log[0].query, api.substr(api.find('?') + 1));
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].status, 200);
    EXPECT_EQ(log[1].target, stream);
    EXPECT_EQ(log[1].header("range"), "bytes=0-0");
    EXPECT_EQ(log[1].status, 403);
    EXPECT_EQ(panel().log("/live/").size(), 1u);
}

TEST_F(PanelApiTest, XmltvIsWellFormedPlainAndGzipped)
{
    std::string target = TestPanel::apiTarget(kEdgeUser, kEdgePassword);
    target.replace(0, std::string("/player_api.php").size(), "/xmltv.php");

    const auto plain = panelGet(panel(), target);
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->status, 200);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    const XmltvSummary summary = summarise(plain->body);
    EXPECT_TRUE(summary.wellFormed);
    EXPECT_GE(summary.programmes, 40);
    EXPECT_GE(summary.onAirNow, 8); // the first channels have a programme on air
    EXPECT_TRUE(summary.titles.contains(QStringLiteral("Tom & Jerry")));
    EXPECT_TRUE(summary.titles.contains(QStringLiteral("&lt;Live&gt; Match Night")));
    // The awkward forms a client meets, as they stand in the document.
    for (const char *raw : {"&amp;lt;Live&amp;gt; Match Night", "<PROGRAMME start=", "<programme><title lang=",
                            " +0200\"", " -0530\"", " +0000\""})
        EXPECT_NE(plain->body.find(raw), std::string::npos) << raw;
    EXPECT_NE(plain->body.find("<desc lang=\"en\">A programme without a title element.</desc>"), std::string::npos);

    const auto gzipped = panelGet(panel(), target, {{"Accept-Encoding", "gzip, deflate"}});
    ASSERT_TRUE(gzipped);
    EXPECT_EQ(gzipped->get_header_value("Content-Encoding"), "gzip");
    const XmltvSummary unpacked = summarise(gunzip(gzipped->body));
    EXPECT_TRUE(unpacked.wellFormed);
    EXPECT_EQ(unpacked.programmes, summary.programmes);

    panel().forceXmltvGzip(true); // a panel that compresses unasked
    const auto forced = panelGet(panel(), target);
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(summarise(gunzip(forced->body)).programmes, summary.programmes);
}

TEST_F(PanelApiTest, RangesFollowHttpSemantics)
{
    const auto whole = panelGet(panel(), "/img/ch101.png");
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    const std::string body = whole->body;
    const std::string n = std::to_string(body.size());
    struct Case {
        std::string range;
        int status;
        std::string contentRange;
        std::string expected;
    };
    const Case cases[] = {
        {"bytes=0-0", 206, "bytes 0-0/" + n, body.substr(0, 1)},
        {"bytes=10-19", 206, "bytes 10-19/" + n, body.substr(10, 10)},
        {"bytes=-5", 206, "bytes " + std::to_string(body.size() - 5) + "-" + std::to_string(body.size() - 1) + "/" + n,
         body.substr(body.size() - 5)},
        {"bytes=100-", 206, "bytes 100-" + std::to_string(body.size() - 1) + "/" + n, body.substr(100)},
        {"bytes=" + n + "-", 416, "bytes */" + n, ""},
        {"bytes=0-1,5-6", 200, "", body}, // several ranges: the whole body
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range);
        const auto res = panelGet(panel(), "/img/ch101.png", {{"Range", c.range}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
        EXPECT_EQ(res->body, c.expected);
    }
}

TEST_F(PanelApiTest, StreamRefusalsCarryTheirReason)
{
    panel().streamMode(105, "refuse", 451, "not_allowed");
    struct Case {
        const char *user;
        const char *password;
        std::string tail;
        int status;
        std::string reason;
    };
    const Case cases[] = {
        {kEdgeUser, kEdgePassword, "113.ts", 403, "MAX_CONNECTIONS"},     // fixed in the panel's data
        {kEdgeUser, kEdgePassword, "113.m3u8", 403, "MAX_CONNECTIONS"},
        {kEdgeUser, kEdgePassword, "105.ts", 451, "not_allowed"},         // set through the control path
        {kExpiredUser, kExpiredPassword, "101.ts", 403, "expired"},
        {kRejectedUser, kRejectedPassword, "101.ts", 403, "blocked"},
        {kEdgeUser, "wrong", "101.ts", 401, ""},
        {kEdgeUser, kEdgePassword, "101.ts", 404, ""},                    // no media in this panel
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tail + " " + c.user);
        const auto res = panelGet(panel(), TestPanel::streamTarget("live", c.user, c.password, c.tail),
                                  {{"Range", "bytes=0-0"}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("x-sablewave-reason"), c.reason);
    }

    // An endless body ignores the range; a reader that stops early is not held up.
    panel().streamMode(106, "endless");
    size_t received = 0;
    int status = 0;
    auto client = panelClient(panel());
    const auto res = client.Get(
        TestPanel::streamTarget("live", kEdgeUser, kEdgePassword, "106.ts").c_str(), {{"Range", "bytes=0-0"}},
        [&](const httplib::Response &response) {
            status = response.status;
            return true;
        },
        [&](const char *, size_t length) {
            received += length;
            return received < (4u << 20);
        });
    EXPECT_EQ(status, 200);
    EXPECT_GE(received, 4u << 20);
}

TEST_F(PanelApiTest, ReachabilityProbeAndDownModes)
{
    auto client = panelClient(panel());
    auto head = client.Head("/");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);

    PanelFault failing;
    failing.path = "/";
    failing.method = "HEAD";
    failing.status = 500;
    panel().fault(failing);
    head = client.Head("/");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 500);
    EXPECT_EQ(panelGet(panel(), "/")->status, 200); // only HEAD was meant

    panel().down(60);
    auto refused = panelClient(panel()).Head("/");
    EXPECT_FALSE(refused);
    panel().reset();
    head = panelClient(panel()).Head("/");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);

    panel().down(60, /*hang=*/true);
    auto impatient = panelClient(panel());
    impatient.set_read_timeout(1);
    EXPECT_FALSE(impatient.Head("/"));
    panel().reset();

    const std::vector<PanelLogEntry> log = panel().log("/");
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[3].status, -1); // refused while down
}

TEST_F(PanelApiTest, InjectedFaultsShapeTheNextAnswers)
{
    const std::string categories =
        TestPanel::apiTarget(kEdgeUser, kEdgePassword, {{"action", "get_live_categories"}});
    const std::string normal = panelGet(panel(), categories)->body;
    ASSERT_TRUE(parseJson(normal).isArray());

    struct Case {
        const char *name;
        PanelFault fault;
        int status;
        std::function<void(const httplib::Result &)> check;
    };
    auto fault = [](auto &&set) {
        PanelFault f;
        f.prefix = "/player_api.php";
        f.query = "action=get_live_categories";
        f.times = 1;
        set(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"status with the normal body", fault([](PanelFault &f) { f.status = 500; }), 500,
         [&](const httplib::Result &r) { EXPECT_EQ(r->body, normal); }},
        {"html", fault([](PanelFault &f) { f.body = "html"; f.status = 503; }), 503,
         [](const httplib::Result &r) {
             EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
             EXPECT_EQ(r->body.rfind("<!DOCTYPE html>", 0), 0u);
         }},
        {"not json", fault([](PanelFault &f) { f.body = "nonjson"; }), 200,
         [](const httplib::Result &r) { EXPECT_TRUE(parseJson(r->body).isNull()); }},
        {"empty", fault([](PanelFault &f) { f.body = "empty"; }), 200,
         [](const httplib::Result &r) { EXPECT_TRUE(r->body.empty()); }},
        {"trickle", fault([](PanelFault &f) { f.body = "trickle"; f.trickleBytes = 256; f.trickleMs = 1; }), 200,
         [&](const httplib::Result &r) { EXPECT_EQ(r->body, normal); }},
        {"charset and header", fault([](PanelFault &f) {
             f.charset = "ISO-8859-1";
             f.latin1 = true;
             f.headers = {{"X-Panel-Test", "yes"}};
         }),
         200,
         [&](const httplib::Result &r) {
             EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=ISO-8859-1");
             EXPECT_EQ(r->get_header_value("X-Panel-Test"), "yes");
             EXPECT_NE(r->body.find("Kom\xF6" "die"), std::string::npos); // "ö" as one Latin-1 byte
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        panel().fault(c.fault);
        // Another action on the same path is not affected.
        EXPECT_EQ(panelGet(panel(), TestPanel::apiTarget(kEdgeUser, kEdgePassword, {{"action", "get_vod_categories"}}))->status, 200);
        const auto faulty = panelGet(panel(), categories);
        ASSERT_TRUE(faulty);
        EXPECT_EQ(faulty->status, c.status);
        c.check(faulty);
        const auto after = panelGet(panel(), categories); // the fault was for one answer
        ASSERT_TRUE(after);
        EXPECT_EQ(after->body, normal);
    }

    // Faults below HTTP: no answer at all, and a body cut short of its length.
    PanelFault drop = fault([](PanelFault &f) { f.drop = true; });
    panel().fault(drop);
    EXPECT_FALSE(panelGet(panel(), categories));
    PanelFault truncated = fault([](PanelFault &f) { f.body = "truncated"; });
    panel().fault(truncated);
    const auto cut = panelGet(panel(), categories);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), httplib::Error::Read);
    PanelFault slow = fault([](PanelFault &f) { f.delayMs = 60000; });
    panel().fault(slow);
    auto impatient = panelClient(panel());
    impatient.set_read_timeout(1);
    EXPECT_FALSE(impatient.Get(categories.c_str()));

    // The held request ends, unanswered, once its client has left.
    int heldStatus = 0;
    for (int i = 0; i < 200 && heldStatus == 0; ++i) {
        const std::vector<PanelLogEntry> log = panel().log("/player_api.php");
        heldStatus = log.empty() ? 0 : log.back().status;
        if (heldStatus == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(heldStatus, -1);
    panel().clearLog();
    EXPECT_TRUE(panel().log().empty());
}

TEST_F(PanelApiTest, ImagesCarryCachingHeaders)
{
    const auto logo = panelGet(panel(), "/img/ch101.png");
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->status, 200);
    EXPECT_EQ(logo->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(logo->get_header_value("Cache-Control"), "max-age=604800");
    const std::string etag = logo->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    const auto again = panelGet(panel(), "/img/ch101.png", {{"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());

    EXPECT_EQ(panelGet(panel(), "/img/short-ch102.png")->get_header_value("Cache-Control"), "max-age=600");
    EXPECT_FALSE(panelGet(panel(), "/img/nocache-ch103.png")->has_header("Cache-Control"));
    EXPECT_EQ(panelGet(panel(), "/img/missing-ch111.png")->status, 404);

    const auto huge = panelGet(panel(), "/img/huge-logo.png");
    ASSERT_TRUE(huge);
    ASSERT_GT(huge->body.size(), 24u);
    const auto be32 = [&](size_t at) {
        const auto *b = reinterpret_cast<const unsigned char *>(huge->body.data() + at);
        return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    };
    EXPECT_EQ(be32(16), 4000); // IHDR width
    EXPECT_EQ(be32(20), 3000); // IHDR height

    // The log counts downloads: two full answers of ch101, one 304.
    int full = 0, notModified = 0;
    for (const PanelLogEntry &entry : panel().log("/img/ch101.png"))
        (entry.status == 200 ? full : notModified) += 1;
    EXPECT_EQ(full, 1);
    EXPECT_EQ(notModified, 1);
}

TEST_F(PanelApiTest, ExternalGuidesAnswerRedirectAndFail)
{
    const auto small = panelGet(panel(), "/epg/small.xml");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 200);
    EXPECT_TRUE(summarise(small->body).wellFormed);
    EXPECT_GT(summarise(small->body).programmes, 10);

    struct Case {
        const char *path;
        int status;
        std::string location;
    };
    const Case cases[] = {
        {"/epg/missing.xml", 404, ""},
        {"/epg/moved-abs.xml", 301, panel().httpOrigin() + "/epg/small.xml"},
        {"/epg/moved-rel.xml", 302, "small.xml"},
        {"/epg/moved-root.xml", 302, "/epg/small.xml"},
        {"/epg/to-html.xml", 302, "/epg/page.html"},
        {"/epg/to-file.xml", 302, "file:///etc/hostname"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const auto res = panelGet(panel(), c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("Location"), c.location);
    }
    EXPECT_EQ(panelGet(panel(), "/epg/page.html")->get_header_value("Content-Type"), "text/html; charset=utf-8");

    // Over https the panel is trusted through its CA file only.
    httplib::SSLClient trusting("127.0.0.1", panel().httpsPort());
    trusting.set_ca_cert_path(panel().caPath().c_str());
    trusting.enable_server_certificate_verification(true);
    const auto secure = trusting.Get("/epg/small.xml");
    ASSERT_TRUE(secure) << httplib::to_string(secure.error());
    EXPECT_EQ(secure->status, 200);
    httplib::SSLClient untrusting("127.0.0.1", panel().httpsPort());
    untrusting.set_ca_cert_path("/nonexistent/ca.pem");
    untrusting.enable_server_certificate_verification(true);
    EXPECT_FALSE(untrusting.Get("/epg/small.xml"));
    EXPECT_EQ(panel().log("/epg/small.xml").back().scheme, "https");
}

TEST(PanelLargeTest, FiftyThousandChannelsAreListedWithUniqueIds)
{
    TestPanel panel({false, {"--channels", "50000", "--films", "20"}});
    const auto res = panelGet(panel, TestPanel::apiTarget(kEdgeUser, kEdgePassword, {{"action", "get_live_streams"}}));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const QJsonArray live = parseJson(res->body).array();
    ASSERT_EQ(live.size(), 50000);
    std::set<qint64> ids;
    for (const QJsonValue &v : live)
        ids.insert(v.toObject().value(QLatin1String("stream_id")).toVariant().toLongLong());
    EXPECT_EQ(ids.size(), 50000u);
    EXPECT_EQ(getArray(panel, TestPanel::apiTarget(kEdgeUser, kEdgePassword, {{"action", "get_vod_streams"}})).size(), 20);
    EXPECT_GT(getArray(panel, TestPanel::apiTarget(kEdgeUser, kEdgePassword, {{"action", "get_live_categories"}})).size(), 7);
}

TEST_F(PanelApiTest, ASecondPanelOnATakenPortFailsWithAMessage)
{
    QTemporaryDir dataDir;
    ASSERT_TRUE(dataDir.isValid());
    for (const char *option : {"--port", "--https-port"}) {
        const int taken = std::string(option) == "--port" ? panel().httpPort() : panel().httpsPort();
        QProcess second;
        second.start(QStringLiteral(LUNOR_TEST_PANEL_BIN),
                     {QString::fromLatin1(option), QString::number(taken), QStringLiteral("--no-media"),
                      QStringLiteral("--data-dir"), dataDir.path()});
        ASSERT_TRUE(second.waitForFinished(30000)) << option;
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 1) << option;
        EXPECT_TRUE(second.readAllStandardOutput().isEmpty()) << option;
        const QString error = QString::fromUtf8(second.readAllStandardError());
        EXPECT_TRUE(error.contains(QStringLiteral("127.0.0.1:%1").arg(taken))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("taken"))) << error.toStdString();
    }
    // The first one still answers.
    EXPECT_EQ(panelGet(panel(), "/")->status, 200);
}

TEST_F(PanelApiTest, TheGuideIsMadeOncePerHalfHourAndServedFromMemory)
{
    std::string target = TestPanel::apiTarget(kEdgeUser, kEdgePassword);
    target.replace(0, std::string("/player_api.php").size(), "/xmltv.php");
    // Two fetches in the same half hour: the second is the same document, from memory
    // (a fetch that crossed the half hour is tried again).
    for (const bool gzip : {false, true}) {
        const httplib::Headers headers = gzip ? httplib::Headers{{"Accept-Encoding", "gzip"}} : httplib::Headers{};
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto first = panelGet(panel(), target, headers);
            const auto second = panelGet(panel(), target, headers);
            ASSERT_TRUE(first && second);
            ASSERT_EQ(second->status, 200);
            EXPECT_EQ(second->get_header_value("Content-Encoding"), gzip ? "gzip" : "");
            EXPECT_TRUE(second->has_header("Content-Length"));
            if (first->body != second->body)
                continue;
            EXPECT_EQ(second->get_header_value("x-panel-guide"), "cached") << gzip;
            const std::string plain = gzip ? gunzip(second->body) : second->body;
            EXPECT_TRUE(summarise(plain).wellFormed) << gzip;
            break;
        }
    }
}

// What a newcomer sees as the demo account: every channel numbered once with a guide of
// its own, a week of programmes per channel in start order without gaps, catch-up
// listed on the channels that offer it, and names without stray blanks; the series'
// episode titles name the episode only.
TEST_F(PanelApiTest, TheDemoAccountSeesATidyLineUp)
{
    const auto api = [](const std::vector<std::pair<std::string, std::string>> &more) {
        return TestPanel::apiTarget(kDemoUser, kDemoPassword, more);
    };
    const QJsonArray live = getArray(panel(), api({{"action", "get_live_streams"}}));
    ASSERT_EQ(live.size(), 13);
    QSet<QString> numbers, guideIds;
    QHash<QString, int> archiveDays; // guide id -> days
    for (const QJsonValue &value : live) {
        const QJsonObject channel = value.toObject();
        const QString number = channel.value(QLatin1String("num")).toVariant().toString();
        const QString guide = channel.value(QLatin1String("epg_channel_id")).toString();
        EXPECT_FALSE(number.trimmed().isEmpty());
        EXPECT_EQ(number, number.trimmed());
        EXPECT_FALSE(numbers.contains(number)) << "number repeated: " << number.toStdString();
        numbers.insert(number);
        EXPECT_FALSE(guide.isEmpty()) << channel.value(QLatin1String("name")).toString().toStdString();
        EXPECT_FALSE(guideIds.contains(guide)) << guide.toStdString();
        guideIds.insert(guide);
        archiveDays[guide] = channel.value(QLatin1String("tv_archive_duration")).toVariant().toInt();
    }
    for (const char *action : {"get_live_categories", "get_vod_categories", "get_series_categories"}) {
        for (const QJsonValue &value : getArray(panel(), api({{"action", action}}))) {
            const QString name = value.toObject().value(QLatin1String("category_name")).toString();
            EXPECT_EQ(name, name.trimmed()) << action;
            EXPECT_TRUE(value.toObject().value(QLatin1String("category_id")).isString()) << action;
        }
    }

    std::string target = api({});
    target.replace(0, std::string("/player_api.php").size(), "/xmltv.php");
    const auto guide = panelGet(panel(), target);
    ASSERT_TRUE(guide && guide->status == 200);
    QHash<QString, QList<QPair<QDateTime, QDateTime>>> byChannel;
    QXmlStreamReader xml(QByteArray::fromStdString(guide->body));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("programme")) {
            const auto attributes = xml.attributes();
            byChannel[attributes.value(QLatin1String("channel")).toString()].append(
                {xmltvInstant(attributes.value(QLatin1String("start")).toString()),
                 xmltvInstant(attributes.value(QLatin1String("stop")).toString())});
        }
    }
    ASSERT_FALSE(xml.hasError());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString &id : guideIds) {
        SCOPED_TRACE(id.toStdString());
        const auto &entries = byChannel.value(id);
        ASSERT_FALSE(entries.isEmpty());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            ASSERT_TRUE(entries[i].first.isValid() && entries[i].first < entries[i].second);
            if (i > 0)
                EXPECT_EQ(entries[i - 1].second, entries[i].first); // in order, no gap, no overlap
        }
        EXPECT_GE(entries.first().first.secsTo(entries.last().second), 7 * 86400);
        EXPECT_LT(entries.first().first, now.addDays(-3).addSecs(86400));
        EXPECT_GT(entries.last().second, now.addDays(3));
    }

    // Catch-up where the channel offers it, and only there.
    const qint64 nowSecs = now.toSecsSinceEpoch();
    for (const QJsonValue &value : live) {
        const QJsonObject channel = value.toObject();
        const QString id = channel.value(QLatin1String("stream_id")).toVariant().toString();
        SCOPED_TRACE(id.toStdString());
        const auto res = panelGet(panel(), api({{"action", "get_simple_data_table"}, {"stream_id", id.toStdString()}}));
        ASSERT_TRUE(res && res->status == 200);
        int archived = 0, onAir = 0;
        for (const QJsonValue &item : parseJson(res->body).object().value(QLatin1String("epg_listings")).toArray()) {
            archived += item.toObject().value(QLatin1String("has_archive")).toInt();
            const qint64 start = item.toObject().value(QLatin1String("start_timestamp")).toString().toLongLong();
            const qint64 stop = item.toObject().value(QLatin1String("stop_timestamp")).toString().toLongLong();
            onAir += start <= nowSecs && nowSecs < stop ? 1 : 0;
        }
        EXPECT_EQ(onAir, 1);
        EXPECT_EQ(archived > 0, archiveDays.value(channel.value(QLatin1String("epg_channel_id")).toString()) > 0);
    }

    for (const char *series : {"7", "8", "9"}) {
        const QJsonObject info = parseJson(panelGet(panel(), api({{"action", "get_series_info"}, {"series_id", series}}))->body).object();
        const QString name = info.value(QLatin1String("info")).toObject().value(QLatin1String("name")).toString();
        const QJsonObject seasons = info.value(QLatin1String("episodes")).toObject();
        ASSERT_FALSE(seasons.isEmpty()) << series;
        for (const QJsonValue &season : seasons) {
            for (const QJsonValue &episode : season.toArray()) {
                const QString title = episode.toObject().value(QLatin1String("title")).toString();
                EXPECT_FALSE(title.trimmed().isEmpty()) << series;
                EXPECT_FALSE(title.contains(name)) << title.toStdString();
            }
        }
    }
}
