// The catalogue records: lenient reading, the few reads that must fail, and guide
// time parsing.

#include "model/channel_row.h"
#include "model/home_section.h"
#include "model/list.h"
#include "model/profile.h"
#include "model/vod.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <optional>

using namespace lunor;

namespace {

// Parse failures are reported as non-fatal, so the calling test runs on with a default Json. A
// typo in a literal then shows up with its text, and the empty result is never dereferenced.
Json json(const char *text)
{
    auto value = Json::parse(QByteArrayView(text));
    if (!value)
        ADD_FAILURE() << "not JSON: " << text;
    return value ? *value : Json();
}

// Builds the expected instant in the zone of the machine running the test. The table rows whose
// text carries no offset therefore hold in any zone, while rows with "Z" or an offset can use
// fixed numbers.
qint64 localMs(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toMSecsSinceEpoch();
}

} // namespace

TEST(Records, GuideTimeTextToMilliseconds)
{
    struct Case {
        const char *text;
        std::optional<qint64> ms;
    };
    // The two blank-separated forms differ in how they treat seconds. "2024-03-01 08:05:59" keeps
    // its 59, but the unpadded "2024-3-1 8:05:59" yields 8:05:00. Seconds that are dropped must
    // still be digits, so "2024-3-1 8:05:xx" is refused. Ranges count as well: month 13 and hour
    // 25 give no value and do not roll over into the next year or day.
    const Case cases[] = {
        {"", std::nullopt},
        {"tomorrow", std::nullopt},
        // Seconds up to and including 10^12, milliseconds above.
        {"1700000000", 1'700'000'000'000LL},
        {"1700000000000", 1'700'000'000'000LL},
        {"1000000000000", 1'000'000'000'000'000LL},
        {"1000000000001", 1'000'000'000'001LL},
        {"+60", 60'000},
        {"-60", -60'000},
        {"12 ", std::nullopt},
        {"99999999999999999999", std::nullopt}, // does not fit: not an integer
        // ISO 8601.
        {"2024-03-01T20:00:00Z", 1'709'323'200'000LL},
        {"2024-03-01T21:00:00+01:00", 1'709'323'200'000LL},
        {"2024-03-01T20:00:00.123Z", 1'709'323'200'123LL},
        {"2024-03-01T20:00:00.9999Z", 1'709'323'200'999LL}, // below a millisecond: dropped
        {"2024-03-01T08:05:00", localMs(2024, 3, 1, 8, 5)},
        {"2024-03-01", localMs(2024, 3, 1, 0, 0)},
        // A blank instead of "T" is still ISO 8601 (which comes first), seconds and all.
        {"2024-03-01 08:05:59", localMs(2024, 3, 1, 8, 5, 59)},
        // Year-month-day blank hour:minute without leading zeros, local, seconds ignored.
        {"2024-3-1 8:05", localMs(2024, 3, 1, 8, 5)},
        {"2024-3-1 8:05:59", localMs(2024, 3, 1, 8, 5)},
        {"2024-3-1 8", std::nullopt},
        {"2024-3-1  8:05", std::nullopt},
        {"2024-3 8:05", std::nullopt},
        {"2024-3-1 8:x5", std::nullopt},
        {"2024-3-1 8:05:xx", std::nullopt},
        {"2024-13-1 8:05", std::nullopt},
        {"2024-3-1 25:05", std::nullopt},
    };
    // EXPECT lets the remaining rows run after a mismatch. The brackets in the message make the
    // empty text and trailing blanks, as in "12 ", visible.
    for (const Case &c : cases)
        EXPECT_EQ(EPG::parseTimestampMs(QString::fromUtf8(c.text)), c.ms) << '[' << c.text << ']';
}

TEST(Records, GuideEntryHoldsBothInstantsAndToleratesAnUnreadableStop)
{
    // An unreadable stop costs the entry only its stop instant. The start stays usable, and the
    // word "soon" is still returned as text.
    const EPG e = EPG::fromJson(json(R"({"start":"1700000000","stop":"soon","title":"News","categories":""})"));
    EXPECT_EQ(e.start(), u"1700000000");
    EXPECT_EQ(e.stop(), u"soon");
    EXPECT_EQ(e.title(), u"News");
    EXPECT_EQ(e.startMs(), 1'700'000'000'000LL);
    EXPECT_EQ(e.stopMs(), std::nullopt);

    // Every time text comes back exactly as written, whichever way it is held.
    for (const char *text : {"1700000000", "0", "1000000000000", "1000000000001", "01700000000", "+5", "-5",
                             " 1700000000", "2024-03-01T20:00:00Z", "", "soon"}) {
        // Texts such as "01700000000", "+5" and " 1700000000" would come back altered if an entry
        // kept just a number and printed it again. Each text serves as both start and stop, and
        // the two ways of building an entry are checked on opposite ends: start for the one made
        // from QString, stop for the one made from bytes.
        const QString t = QString::fromUtf8(text);
        const EPG fromText(t, t, QString());
        const EPG fromBytes = EPG::fromUtf8(text, text, QString());
        EXPECT_EQ(fromText.start(), t);
        EXPECT_EQ(fromBytes.stop(), t);
        EXPECT_EQ(fromText.startMs(), EPG::parseTimestampMs(t)) << text;
        EXPECT_EQ(fromBytes.stopMs(), EPG::parseTimestampMs(t)) << text;
    }

    // Numbers read as their text.
    const EPG n = EPG::fromJson(json(R"({"start":1700000000,"stop":1700003600,"title":null})"));
    // An unquoted number goes through the same rule as quoted digits: 1700003600 is below 10^12,
    // so it counts as seconds and becomes 1'700'003'600'000 ms. A null title reads as empty text.
    EXPECT_EQ(n.start(), u"1700000000");
    EXPECT_EQ(n.stopMs(), 1'700'003'600'000LL);
    EXPECT_TRUE(n.title().isEmpty());
}

TEST(Records, ChannelReadsEveryValueAsText)
{
    // The values deliberately mix kinds: the id is a number, the comment a boolean, the archive
    // days a quoted number, and "extra" is a key the record has no use for. None of these may make
    // the read fail.
    const ListModel m = ListModel::fromJson(json(R"({
        "id": 101, "channel_name": "News 24", "channel_number": 7, "channel_url": "https://p.tv/live/u/p/101.ts",
        "epg_file": "news.uk", "channel_image": null, "comment": true, "category_id": "3",
        "tv_archive_days": "3", "epg": null, "extra": [1, 2]})"));
    EXPECT_EQ(m.id(), u"101");
    EXPECT_EQ(m.name(), u"News 24");
    EXPECT_EQ(m.number(), u"7");
    EXPECT_EQ(m.url(), u"https://p.tv/live/u/p/101.ts");
    EXPECT_EQ(m.epgFile(), u"news.uk");
    EXPECT_EQ(m.image(), u"");
    EXPECT_EQ(m.comment(), u"true");
    EXPECT_EQ(m.categoryId(), u"3");
    EXPECT_EQ(m.archiveDays(), 3);
    // A null guide still gives a list that can be dereferenced, so callers can ask for its size
    // without testing the pointer first. The assertion stops the test here because the next line
    // relies on it.
    ASSERT_NE(m.epg(), nullptr);
    EXPECT_TRUE(m.epg()->empty());

    // Absent keys behave like null ones: empty texts, zero archive days and an empty guide list.
    const ListModel empty = ListModel::fromJson(json("{}"));
    EXPECT_TRUE(empty.id().isEmpty());
    EXPECT_TRUE(empty.number().isEmpty());
    EXPECT_EQ(empty.archiveDays(), 0);
    EXPECT_TRUE(empty.epg()->empty());
}

TEST(Records, ChannelNumberAndArchiveDays)
{
    // The same JSON value is read under two keys. The channel number keeps whatever text the value
    // has, while archive days must be a whole decimal that fits an int and otherwise become 0. For
    // example "abc" stays "abc" as a number but gives 0 days, and "-2" is kept as -2 without being
    // raised to 0.
    struct Case {
        const char *value; // JSON text of the value, or nullptr for an absent key
        const char *number;
        int archiveDays;
    };
    const Case cases[] = {
        {"101", "101", 101},
        {"\"101\"", "101", 101},
        {"null", "", 0},
        {nullptr, "", 0},
        {"\"\"", "", 0},
        {"\"abc\"", "abc", 0},
        {"\"2.5\"", "2.5", 0},
        {"\"7.0\"", "7.0", 0},
        {"7.0", "7.0", 0}, // a number keeps its literal: 7.0 is not a whole decimal
        {"\" 7\"", " 7", 0}, // not trimmed
        {"\"-2\"", "-2", -2},
        {"99999999999", "99999999999", 0}, // beyond an int
    };
    for (const Case &c : cases) {
        // The value is spliced in raw, so rows for JSON strings carry their own quotes. A nullptr
        // row produces "{}", which tests the absent key separately from the row holding null.
        const QByteArray num = c.value ? QByteArray("{\"channel_number\":") + c.value + "}" : QByteArray("{}");
        const QByteArray days = c.value ? QByteArray("{\"tv_archive_days\":") + c.value + "}" : QByteArray("{}");
        EXPECT_EQ(ListModel::fromJson(json(num.constData())).number(), QString::fromUtf8(c.number)) << num.constData();
        EXPECT_EQ(ListModel::fromJson(json(days.constData())).archiveDays(), c.archiveDays) << days.constData();
    }
}

TEST(Records, ChannelGuideEntriesKeepOnlyObjectsAndAnyOtherKindFails)
{
    const ListModel m = ListModel::fromJson(json(R"({"epg":[
        {"start":"1","stop":"2","title":"a"}, "noise", 5, null, [1], {"start":"3","stop":"4","title":"b"}]})"));
    // Four of the six array elements are not objects and are skipped. The two that remain close up
    // to indexes 0 and 1 in their original order.
    ASSERT_EQ(m.epg()->size(), 2u);
    EXPECT_EQ(m.epg()->at(0).title(), u"a");
    EXPECT_EQ(m.epg()->at(1).title(), u"b");

    // Zero and false fail just like an object or a string. They are not taken as "no guide", which
    // only null, an absent key or an array can express.
    for (const char *bad : {R"({"epg":{}})", R"({"epg":"none"})", R"({"epg":0})", R"({"epg":false})"})
        EXPECT_THROW(ListModel::fromJson(json(bad)), RecordError) << bad;
}

TEST(Records, ChannelListReadSkipsNonObjectsAndOneBadChannelFailsTheWholeList)
{
    // Elements of the wrong kind are dropped quietly, whereas an object with a bad guide is an
    // error. The last check of this test shows the difference: the good channel "1" is not
    // returned either, because the exception leaves the whole read.
    const ChannelVector list = ListModel::parseList(json(R"([{"id":"1"}, "x", 2, null, {"id":"2"}])"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->id(), u"1");
    EXPECT_EQ(list[1]->id(), u"2");
    // A lone object in place of an array reads as an empty list and does not throw. The text
    // reader tested further down is stricter and returns no value for it.
    EXPECT_TRUE(ListModel::parseList(json(R"({"id":"1"})")).empty());

    EXPECT_THROW(ListModel::parseList(json(R"([{"id":"1"}, {"id":"2","epg":{"start":"1"}}])")), RecordError);
}

TEST(Records, ReplacingGuideEntriesIsSeenByEveryHolderOfTheChannel)
{
    const ChannelList list = makeChannelList(ListModel::parseList(json(R"([{"id":"1","epg":[]}])")));
    // The row takes the channel pointer out of the list, so both refer to one object. Replacing
    // the guide through the list must therefore be visible through the row, with stop "20" read as
    // 20 seconds, or 20'000 ms.
    const ChannelRowRef row{0, list->front()};
    list->front()->setEpg(std::vector<EPG>{EPG(QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("t"))});
    ASSERT_EQ(row.channel->epg()->size(), 1u);
    EXPECT_EQ(row.channel->epg()->front().stopMs(), 20'000);

    // A reader's snapshot stays valid when the entries are replaced under it.
    const EpgList snapshot = row.channel->epg();
    // A default-made EpgList is handed over here, and epg() must still be dereferenceable
    // afterwards. The old entries live on through the snapshot, which shows that replacing swaps
    // the list and does not edit it in place.
    list->front()->setEpg(EpgList());
    EXPECT_TRUE(row.channel->epg()->empty());
    EXPECT_EQ(snapshot->size(), 1u);
}

TEST(Records, ChannelWrittenAndReadBackIsTheSame)
{
    // The comparison covers the whole value, so this literal has to match what toJson writes: the
    // channel number as text, archive days as a number, and an empty "categories" in the guide
    // entry. A key added to the writer needs adding here too.
    const char *text = R"({"id":"101","channel_name":"News","channel_number":"","channel_url":"https://p.tv/live/a/b/101.ts","epg_file":"n.uk","channel_image":"https://p.tv/i.png","comment":"","category_id":"3","tv_archive_days":2,"epg":[{"start":"1700000000","stop":"1700003600","title":"Tom & Jerry","categories":""}]})";
    const ListModel m = ListModel::fromJson(json(text));
    EXPECT_EQ(m.toJson(), json(text));
}

TEST(Records, Films)
{
    const auto films = VodModel::parseList(json(R"([
        {"id":2001,"name":"Film","url":"https://p.tv/movie/u/p/2001.mkv","number":null,"category":"Drama",
         "description":"Plot","logo":"https://p.tv/p.png"}, "x", {}])"));
    // The string is dropped but the empty object counts as a film with empty fields, so three
    // elements give two films.
    ASSERT_EQ(films.size(), 2u);
    const VodModel &f = films[0];
    EXPECT_EQ(f.id(), u"2001");
    EXPECT_EQ(f.name(), u"Film");
    EXPECT_EQ(f.url(), u"https://p.tv/movie/u/p/2001.mkv");
    EXPECT_EQ(f.number(), u"");
    EXPECT_EQ(f.category(), u"Drama");
    EXPECT_EQ(f.description(), u"Plot");
    EXPECT_EQ(f.logo(), u"https://p.tv/p.png");
    EXPECT_TRUE(films[1].id().isEmpty());
}

TEST(Records, CategoryProfileAndRailEntries)
{
    const VodCategory c = VodCategory::fromJson(json(R"({"id":10,"name":" Drama "})"));
    EXPECT_EQ(c.id(), u"10");
    // The blanks around the name survive, since category names are not trimmed.
    EXPECT_EQ(c.name(), u" Drama ");

    EXPECT_EQ(ProfileModel::fromJson(json(R"({"id":"1","name":"demo","expire_date":"2024-05-01","device_limit":2})")).expireDate(),
              u"2024-05-01");
    EXPECT_TRUE(ProfileModel::fromJson(json(R"({"id":"1"})")).expireDate().isEmpty());

    EXPECT_EQ(HomeSectionItem::fromJson(json(R"({"id":7,"name":"n","url":"","logo":null,"count":"x"})")).id(), u"7");
    EXPECT_EQ(HomeSectionItem::fromJson(json(R"({"id":"8","logo":"https://p.tv/l.png"})")).id(), u"8");
    EXPECT_EQ(HomeSectionItem::fromJson(json(R"({"id":"9"})")).id(), u"9");
    // The rail entry is stricter about its logo than a channel is about its texts. Null, absent or
    // a string is accepted above, while a number, object or boolean throws and is not turned into
    // text.
    for (const char *bad : {R"({"id":"1","logo":5})", R"({"id":"1","logo":{}})", R"({"id":"1","logo":true})"})
        EXPECT_THROW(HomeSectionItem::fromJson(json(bad)), RecordError) << bad;
}

TEST(Records, RailTypeCodes)
{
    EXPECT_EQ(homeSectionCode(HomeSectionType::mostWatchedVod), 1);
    EXPECT_EQ(homeSectionCode(HomeSectionType::newVod), 2);
    EXPECT_EQ(homeSectionCode(HomeSectionType::recommendedVod), 3);
    EXPECT_EQ(homeSectionCode(HomeSectionType::popularLive), 4);
    // Going from code to type and back must return the same number, which catches a value mapped
    // in only one of the two directions. Codes 0 and 5 lie just outside the range and give no
    // type.
    for (int code = 1; code <= 4; ++code)
        EXPECT_EQ(homeSectionCode(*homeSectionTypeFromCode(code)), code);
    EXPECT_FALSE(homeSectionTypeFromCode(0));
    EXPECT_FALSE(homeSectionTypeFromCode(5));
}

namespace {

// Turning the records back into JSON lets one comparison cover the fields that toJson writes, so
// the parity test need not list them. A field that is read but not written would go unnoticed.
Json channelsAsJson(const ChannelVector &channels)
{
    Json out = Json::array();
    for (const ListModelPtr &c : channels)
        out.append(c->toJson());
    return out;
}

Json filmsAsJson(const VodVector &films)
{
    Json out = Json::array();
    for (const VodModel &f : films)
        out.append(f.toJson());
    return out;
}

} // namespace

// The big lists are read straight from their text; that must give exactly what
// reading the JSON value gives, and refuse exactly what Json::parse refuses.
TEST(Records, ListsReadFromTextMatchListsReadFromJson)
{
    const char *texts[] = {
        R"([])",
        R"( [ {"id":"1"} , "x", 2, null, true, [1,{"a":2}], {"id":2} ] )",
        R"([{"id":7.0,"channel_number":-1.5e3,"channel_name":"caf\u00e9 \"q\" \\","tv_archive_days":"3",
            "comment":{"b":[1,"x",null,{"c":true}],"a":{}},"category_id":[],"channel_image":false,
            "epg":[{"start":1700000000,"stop":"1700003600","title":"T\u00f6m","categories":"","x":[[]]},"skip",7]}])",
        R"([{"id":"1","id":"2","epg":{"bad":1},"epg":[]}])", // the last repeat wins
        R"([{"\u0069d":"escaped key","tv_archive_days":"7.0","epg":null,"channel_url":"https://p.tv/live/a/b/1.ts"}])",
        R"([{"id":"1","name":"Film","url":"u","number":3,"category":null,"description":"\ud83d\ude00","logo":"l","rating":[1,2]}])",
    };
    // Both readers get every text, so each also meets lists shaped for the other record type and
    // must ignore the keys it does not know.
    for (const char *text : texts) {
        const Json doc = json(text);
        const auto channels = ListModel::parseListText(QByteArrayView(text));
        ASSERT_TRUE(channels.has_value()) << text;
        EXPECT_EQ(channelsAsJson(*channels), channelsAsJson(ListModel::parseList(doc))) << text;
        const auto films = VodModel::parseListText(QByteArrayView(text));
        ASSERT_TRUE(films.has_value()) << text;
        EXPECT_EQ(filmsAsJson(*films), filmsAsJson(VodModel::parseList(doc))) << text;
    }

    // These rows are of two kinds: broken JSON, and valid JSON whose top level is not an array,
    // such as "{}" or "null". The last row is well formed but nests 600 arrays, which the parser
    // refuses for its depth, so the text reader has to keep the same limit.
    const std::string notLists[] = {
        "", "  ", "{}", R"({"status":"err","msg":"unauthorized"})", "null", "\"[]\"", "[", "[1,]", "[] []",
        R"([{"id":01}])", R"([{"id":"1"},{"x":tru}])", R"([{"epg":[{"start":1.}]}])", R"([{"a":"\x"}])",
        "[\"\xff\"]", "[{\"comment\":" + std::string(600, '[') + std::string(600, ']') + "}]",
    };
    for (const std::string &text : notLists) {
        // Checks the table itself: a row that parsed to an array would not belong here, and the
        // two refusals expected below would then prove nothing.
        EXPECT_FALSE(Json::parse(QByteArrayView(text.data(), qsizetype(text.size()))).has_value() &&
                     Json::parse(QByteArrayView(text.data(), qsizetype(text.size())))->isArray())
            << text;
        EXPECT_FALSE(ListModel::parseListText(QByteArrayView(text.data(), qsizetype(text.size()))).has_value()) << text;
        EXPECT_FALSE(VodModel::parseListText(QByteArrayView(text.data(), qsizetype(text.size()))).has_value()) << text;
    }

    // A channel whose guide is of the wrong kind fails the read, but only once the
    // text is known to be JSON.
    EXPECT_THROW(ListModel::parseListText(QByteArrayView(R"([{"id":"1","epg":"none"},{"id":"2"}])")), RecordError);
    EXPECT_FALSE(ListModel::parseListText(QByteArrayView(R"([{"id":"1","epg":"none"},{"id":2)")).has_value());
}
