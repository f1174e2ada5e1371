// The panel's category, series and episode answers read into records, the Discover
// rails, and the stream addresses built from ids.

#include "services/sablewave_backend.h"
#include "services/sablewave_logic.h"

#include <gtest/gtest.h>

using lunor::Json;
using lunor::SablewaveBackend;
using lunor::SwEpisode;
using lunor::SwSeries;
namespace logic = lunor::sablewave_logic;

namespace {

Json parsed(const char *text)
{
    const std::optional<Json> value = Json::parse(QByteArrayView(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Json());
}

QStringList ids(const Json &rows)
{
    QStringList out;
    for (const Json &row : rows.items())
        out << row.textOf(u"id");
    return out;
}

class WithOrigin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl("https://panel.example:8443"))); }
    void TearDown() override { SablewaveBackend::setOriginForTests(QUrl()); }
};

} // namespace

TEST(PanelRecords, Categories)
{
    const auto categories = logic::parseCategories(parsed(
        R"([{"category_name":"no id"}, {"category_id":5,"category_name":"  News  "}, 7,
            {"category_id":null,"category_name":"null id"}, {"category_id":"9"}])"));
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[0], (lunor::SwCategory{"5", "News"}));
    EXPECT_EQ(categories[1], (lunor::SwCategory{"9", ""}));
    EXPECT_TRUE(logic::parseCategories(parsed(R"({"category_id":1})")).isEmpty());
}

TEST(PanelRecords, SeriesListAndNewest)
{
    const auto series = logic::parseSeriesList(parsed(
        R"([{"series_id":1,"name":" A ","last_modified":"1700000000.75","added":"5","cover":"c","plot":"p","category_id":3},
            {"series_id":"2","added":"1600000000"},
            {"series_id":"3"},
            {"name":"no id"}])"));
    ASSERT_EQ(series.size(), 3);
    EXPECT_EQ(series[0], (SwSeries{"1", "A", "c", "p", "3", 1700000000}));
    EXPECT_EQ(series[1].modifiedAt, 1600000000);
    EXPECT_EQ(series[2].modifiedAt, 0);

    QList<SwSeries> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(SwSeries{QString::number(i), {}, {}, {}, {}, i == 0 ? 0 : 1000 + i});
    const auto newest = logic::newestSeries(twelve);
    ASSERT_EQ(newest.size(), 10);
    EXPECT_EQ(newest.front().id, "11");
    EXPECT_EQ(newest.back().id, "2");
    EXPECT_EQ(logic::newestSeries(series).back().id, "3"); // no time sorts last
}

TEST(PanelRecords, EpisodesInTheirThreeShapes)
{
    // Keys "2", "1", "0": seasons 1 and 2, "0" filed with "1"; an item's own season wins.
    const auto byMap = logic::parseSeriesInfo(parsed(
        R"({"info":{"cover":"","backdrop_path":["b1","b2"],"plot":"P","genre":"G"},
            "episodes":{"2":[{"id":"21","episode_num":1}],
                        "1":[{"id":"12","episode_num":"2"},{"id":"13","episode_num":3,"season":3},{"episode_num":9}],
                        "0":[{"id":"11","episode_num":1}],
                        "x":"not a list"}})"));
    EXPECT_EQ(byMap.cover, "b1");
    EXPECT_EQ(byMap.plot, "P");
    EXPECT_EQ(byMap.genre, "G");
    EXPECT_EQ(byMap.seasonNumbers(), (QList<int>{1, 2, 3}));
    ASSERT_EQ(byMap.seasons.at(1).size(), 2);
    EXPECT_EQ(byMap.seasons.at(1)[0].id, "11");
    EXPECT_EQ(byMap.seasons.at(1)[1].id, "12");
    EXPECT_EQ(byMap.seasons.at(3)[0].id, "13");
    EXPECT_EQ(byMap.seasons.at(3)[0].season, 3);

    const auto byList = logic::parseSeriesInfo(parsed(
        R"({"info":{"cover":"C"},"episodes":[[{"id":"a"}],[{"id":"b"},{"id":"c","season":"0"}]]})"));
    EXPECT_EQ(byList.cover, "C");
    EXPECT_EQ(byList.seasonNumbers(), (QList<int>{1, 2}));
    EXPECT_EQ(byList.seasons.at(2).size(), 2);

    for (const char *odd : {R"([1,2])", R"("text")", R"({"info":[],"episodes":5})"}) {
        const auto info = logic::parseSeriesInfo(parsed(odd));
        EXPECT_TRUE(info.cover.isEmpty() && info.plot.isEmpty() && info.genre.isEmpty()) << odd;
        EXPECT_TRUE(info.seasons.empty()) << odd;
    }
}

TEST(PanelRecords, EpisodeFields)
{
    const auto info = logic::parseSeriesInfo(parsed(
        R"({"episodes":{"1":[
            {"id":"1","episode_num":4,"title":"  ","info":{"duration_secs":0,"duration":"01:02:03","plot":"x"}},
            {"id":"2","episode_num":5,"title":" Five ","container_extension":"mkv","info":{"duration_secs":"90"}},
            {"id":"3","episode_num":6,"container_extension":"","info":{"duration":"62:03"}}]}})"));
    const auto &episodes = info.seasons.at(1);
    ASSERT_EQ(episodes.size(), 3);
    EXPECT_EQ(episodes[0], (SwEpisode{"1", 1, 4, "Episode 4", "mp4", 3723, "x"}));
    EXPECT_EQ(episodes[1].title, "Five");
    EXPECT_EQ(episodes[1].extension, "mkv");
    EXPECT_EQ(episodes[1].durationSeconds, 90);
    EXPECT_EQ(episodes[2].extension, "mp4");
    EXPECT_EQ(episodes[2].durationSeconds, 0);
}

TEST_F(WithOrigin, StreamAddressesEncodeEverySegment)
{
    const SwEpisode episode{"7/../8", 1, 1, "t", "m p4", 0, {}};
    const QString address = logic::episodeUrl("a/b", "p?w#", episode);
    EXPECT_EQ(address, "https://panel.example:8443/series/a%2Fb/p%3Fw%23/7%2F..%2F8.m%20p4");
    EXPECT_EQ(QUrl(address).path(QUrl::FullyEncoded).split('/').size(), 5);
}

TEST(DiscoverRails, RatedNewestAndLive)
{
    const Json films = parsed(R"([
        {"stream_id":1,"name":"A","rating_5based":"4.5","added":"300","stream_icon":"i"},
        {"stream_id":2,"name":"B","rating_5based":0,"rating":"8","added":"100"},
        {"stream_id":3,"name":"C","rating":"8","added":"200.9"},
        {"stream_id":4,"name":"D","rating":"n/a"},
        {"name":"no id","rating":"9"}])");
    const Json rated = logic::homeSectionRows(1, 20, Json::array(), films);
    EXPECT_EQ(ids(rated), (QStringList{"3", "1"}));
    EXPECT_EQ(rated.at(1), parsed(R"({"id":"1","name":"A","logo":"i","url":""})"));
    EXPECT_TRUE(rated.at(0)[u"logo"].isNull());

    EXPECT_EQ(ids(logic::homeSectionRows(2, 20, Json::array(), films)), (QStringList{"1", "3", "2", "4"}));

    const Json live = parsed(R"([{"stream_id":"a","num":"3"},{"stream_id":"b","num":0},
                                 {"stream_id":"c"},{"stream_id":"d","num":"1"}])");
    EXPECT_EQ(ids(logic::homeSectionRows(4, 20, live, films)), (QStringList{"d", "a", "b", "c"}));
    EXPECT_EQ(ids(logic::homeSectionRows(4, 2, live, films)), (QStringList{"d", "a"}));

    for (const qint64 type : {0, 3, 5, -1})
        EXPECT_EQ(logic::homeSectionRows(type, 20, live, films).size(), 0u) << type;
    EXPECT_EQ(logic::homeSectionRows(1, 0, live, films).size(), 0u);
    EXPECT_EQ(logic::homeSectionRows(1, -5, live, films).size(), 0u);
}
