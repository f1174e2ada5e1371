// The film list read straight from the panel's answer into records, against the
// adapter's film maps and against reading those maps back from their text: the three
// must give the same films for every answer, odd or broken.

#include "model/vod.h"
#include "services/sablewave_backend.h"
#include "services/sablewave_films.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lunor;

namespace {

Json parsed(const std::string &text)
{
    const std::optional<Json> value = Json::parse(QByteArrayView(text.data(), qsizetype(text.size())));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Json());
}

QString filmsText(const VodVector &films)
{
    Json list = Json::array();
    for (const VodModel &film : films)
        list.append(film.toJson());
    return list.serializeText();
}

const std::string kCategories =
    R"([{"category_id":"1","category_name":"Drama"},{"category_id":2,"category_name":"Comedy"},)"
    R"({"category_name":"Without id"},"not a map",{"category_id":"1","category_name":"Drama again"},)"
    R"({"category_id":"3","category_name":{"nested":[1,true]}}])";

} // namespace

TEST(FilmRecords, StraightReadGivesTheFilmMapsRecords)
{
    struct Case
    {
        const char *what;
        std::string answer;
        QString search = {};
    };
    const std::vector<Case> cases = {
        {"plain films, ids as numbers and texts, category ids matching either way",
         R"([{"num":1,"name":"Alpha 1999","stream_type":"movie","stream_id":2001,"stream_icon":"https://i/1.png",)"
         R"("rating":"7.5","rating_5based":3.75,"added":"1600000000","category_id":"1","container_extension":"mkv",)"
         R"("plot":"A plot."},{"num":"2","name":"Beta","stream_id":"2002","category_id":2,"container_extension":"mp4"},)"
         R"({"stream_id":2003,"category_id":"2"}])"},
        {"extensions: empty and absent give mp4; odd ones are encoded",
         R"([{"stream_id":1,"container_extension":""},{"stream_id":2},{"stream_id":"a b/c","container_extension":"m p4?"}])"},
        {"repeated keys keep their last value; escaped keys are keys",
         R"([{"name":"first","name":"last","stream_id":1,"stream_id":7,"\u006eum":"n","plot":null,"plot":"kept"}])"},
        {"values of every kind read as their text",
         R"([{"name":{"b":[1,2.50,"x"],"a":null},"stream_id":true,"num":-1.5e3,"plot":[],"stream_icon":false,)"
         R"("category_id":null,"container_extension":1}])"},
        {"elements that are not maps are films without members",
         R"([5,"text",null,[1,{"a":2}],{"stream_id":9},true])"},
        {"a film whose category id is missing takes the category without an id",
         R"([{"stream_id":1},{"stream_id":2,"category_id":""},{"stream_id":3,"category_id":"3"},{"stream_id":4,"category_id":"9"}])"},
        {"text beyond ASCII, escapes and surrogate pairs",
         "[{\"name\":\"Caf\xc3\xa9 \\u00e9t\\u00e9 \\ud83c\\udfac \xf0\x9f\x8e\xac\",\"plot\":\"line\\nbreak \\\"quoted\\\" \\\\ \\/\",\"stream_id\":1}]"},
        {"white space everywhere", " \n[ {\"stream_id\" : 1 ,\"name\":\"a\"} ,\n\t{ \"stream_id\":2 } ,\r\n 3 ] \n "},
        {"search keeps names containing the text, case-sensitively",
         R"([{"name":"The Matrix","stream_id":1},{"name":"the matrix","stream_id":2},{"name":"Matrix","stream_id":3},{"stream_id":4}])",
         QStringLiteral("Matrix")},
        {"a search that finds nothing", R"([{"name":"Alpha","stream_id":1}])", QStringLiteral("alpha")},
        {"a film nested deep enough to be kept",
         "[{\"stream_id\":1,\"plot\":" + std::string(100, '[') + std::string(100, ']') + "}]"},
        {"JSON but not a list", R"({"user_info":{"auth":0}})"},
        {"an empty list", " [ ] "},
        {"a lone text", R"("[{\"stream_id\":1}]")"},
        {"null", "null"},
    };
    const sablewave_films::Address addresses[] = {
        {"https://panel.example:8443", QStringLiteral("demo"), QStringLiteral("lunor-demo")},
        {"https://panel.example", QStringLiteral("us er/\u00fc"), QStringLiteral("p@ss:w/rd%+")},
        {QByteArray(), QStringLiteral("demo"), QStringLiteral("lunor-demo")},
    };
    const Json categories = parsed(kCategories);
    for (const Case &c : cases) {
        const Json answer = parsed(c.answer);
        for (const sablewave_films::Address &address : addresses) {
            const Json maps = sablewave_films::filmMaps(answer, categories, address, c.search);
            const QString expected = filmsText(VodModel::parseList(maps));
            // The text road: the maps written out and read back.
            const std::optional<VodVector> fromText = VodModel::parseListText(QByteArrayView(maps.serialize()));
            ASSERT_TRUE(fromText.has_value()) << c.what;
            EXPECT_EQ(filmsText(*fromText), expected) << c.what;
            for (const std::size_t perSlice : {std::size_t(1), std::size_t(2), std::size_t(1000)}) {
                const VodVector records = sablewave_films::filmRecords(QByteArray::fromStdString(c.answer), categories,
                                                                       address, c.search, perSlice);
                EXPECT_EQ(filmsText(records), expected) << c.what << ", " << perSlice << " a slice";
            }
        }
    }
    // The first case's first film, spelled out once.
    const VodVector films = sablewave_films::filmRecords(QByteArray::fromStdString(cases[0].answer), categories,
                                                         addresses[1], {}, 2);
    ASSERT_EQ(films.size(), 3u);
    EXPECT_EQ(films[0].url(), "https://panel.example/movie/us%20er%2F%C3%BC/p%40ss%3Aw%2Frd%25%2B/2001.mkv");
    EXPECT_EQ(films[0].category(), "Drama again");
    EXPECT_EQ(films[1].category(), "Comedy");
    EXPECT_EQ(films[2].url(), "https://panel.example/movie/us%20er%2F%C3%BC/p%40ss%3Aw%2Frd%25%2B/2003.mp4");
}

// An answer that is not JSON fails as reading the maps fails, wherever the fault is:
// between two slices, inside a film, after the list.
TEST(FilmRecords, AnswerThatIsNotJsonFails)
{
    const std::string broken[] = {
        "",
        "  ",
        "[",
        R"([{"stream_id":1},])",
        R"([{"stream_id":1},,{"stream_id":2}])",
        R"([{"stream_id":1} {"stream_id":2}])",
        R"([{"stream_id":1},{"stream_id":2}] [])",
        R"([{"stream_id":1},{"stream_id":2}]x)",
        R"([{"stream_id":1},{"stream_id":01}])",
        R"([{"stream_id":1},{"name":tru}])",
        R"([{"stream_id":1},{"name":"\x"}])",
        R"([{"stream_id":1},{"plot":1.}])",
        R"([{"stream_id":1},{"stream_id":2,}])",
        R"([{"stream_id":1},{"stream_id" 2}])",
        R"([{"stream_id":1},[1,]])",
        R"([{"stream_id":1},nul])",
        "[{\"stream_id\":1},{\"name\":\"\xff\"}]",
        "[{\"stream_id\":1},{\"plot\":" + std::string(600, '[') + std::string(600, ']') + "}]",
    };
    const Json categories = Json::array();
    const sablewave_films::Address address{"https://panel.example", QStringLiteral("u"), QStringLiteral("p")};
    for (const std::string &text : broken) {
        EXPECT_FALSE(Json::parse(QByteArrayView(text.data(), qsizetype(text.size()))).has_value()) << text;
        for (const std::size_t perSlice : {std::size_t(1), std::size_t(1000)}) {
            try {
                sablewave_films::filmRecords(QByteArray::fromStdString(text), categories, address, {}, perSlice);
                ADD_FAILURE() << "read: " << text;
            } catch (const PanelReplyError &error) {
                EXPECT_EQ(error.word, "not_json") << text;
            }
        }
    }
}
