// The order-preserving JSON value: reading keeps key order and number literals,
// malformed text is refused, writing follows the token's escaping rule.

#include "utils/json.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

using lunor::Json;

namespace {

Json parsed(const char *text)
{
    auto value = Json::parse(QByteArrayView(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Json());
}

} // namespace

TEST(Json, ReadingKeepsKeyOrderAndNumberLiterals)
{
    const Json v = parsed(R"( {"status": "err", "msg": "unauthorized", "n": 101, "r": 4.50,
                              "e": -1E+3, "big": 123456789012345678901234567890, "t": true,
                              "z": null, "list": [1, "a", [], {}]} )");
    ASSERT_TRUE(v.isObject());
    QStringList keys;
    for (const auto &member : v.members())
        keys << member.first;
    EXPECT_EQ(keys, (QStringList{"status", "msg", "n", "r", "e", "big", "t", "z", "list"}));
    EXPECT_EQ(v["n"].text(), "101");
    EXPECT_EQ(v["r"].text(), "4.50");
    EXPECT_EQ(v["e"].text(), "-1E+3");
    EXPECT_EQ(v["big"].text(), "123456789012345678901234567890");
    EXPECT_EQ(v["r"].toDouble(), 4.5);
    EXPECT_TRUE(v["t"].toBool());
    EXPECT_TRUE(v["z"].isNull());
    EXPECT_TRUE(v["absent"].isNull());
    EXPECT_EQ(v["list"].size(), 4u);
    EXPECT_EQ(v["list"].at(1).string(), "a");
    EXPECT_TRUE(v["list"].at(9).isNull());
}

TEST(Json, TextRendersMapsAndListsInOrderWithoutQuotes)
{
    const Json v = parsed(R"({"status":"err","msg":"unauthorized","n":[1,"x",null,{"a":false}]})");
    EXPECT_EQ(v.text(), "{status: err, msg: unauthorized, n: [1, x, null, {a: false}]}");
    EXPECT_EQ(v.textOf(u"msg"), "unauthorized");
    EXPECT_EQ(v.textOf(u"absent", "fallback"), "fallback");
    EXPECT_EQ(parsed(R"({"a":null})").textOf(u"a", "fallback"), "fallback");
}

TEST(Json, RepeatedKeyKeepsFirstPlaceAndLastValue)
{
    EXPECT_EQ(parsed(R"({"a":1,"b":2,"a":3})").serialize(), R"({"a":3,"b":2})");

    // Past the linear check the same rule holds through the index.
    QByteArray text = "{";
    for (int i = 0; i < 100; ++i)
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    text += "\"k5\":\"last\",\"k70\":\"last\"}";
    const Json big = parsed(text.constData());
    EXPECT_EQ(big.size(), 100u);
    EXPECT_EQ(big.members()[5].second.string(), "last");
    EXPECT_EQ(big.members()[70].second.string(), "last");
    EXPECT_EQ(big.members()[99].first, "k99");
}

TEST(Json, ScalarDocuments)
{
    EXPECT_EQ(parsed(" \"text\" ").string(), "text");
    EXPECT_EQ(parsed("42").text(), "42");
    EXPECT_EQ(parsed("-0.5e-3 ").text(), "-0.5e-3");
    EXPECT_TRUE(parsed("null").isNull());
    EXPECT_FALSE(parsed("false").toBool(true));
    EXPECT_EQ(parsed("[]").size(), 0u);
}

TEST(Json, MalformedTextIsRefused)
{
    const char *bad[] = {
        "", "   ", "{", "[1,2", "[1 2]", "{\"a\" 1}", "{\"a\":1,}", "[1,]", "{\"a\":1}}", "[1]x",
        "01", "1.", ".5", "-", "+1", "1e", "0x10", "tru", "nul", "falsey", "NaN", "'a'",
        "\"unterminated", "\"bad \\q escape\"", "{a:1}", "[1] [2]", "<html></html>",
        "\"\xff\xfe\"", // not UTF-8
    };
    for (const char *text : bad)
        EXPECT_FALSE(Json::parse(QByteArrayView(text)).has_value()) << '[' << text << ']';
}

TEST(Json, WritingEscapesOnlyQuotesBackslashesAndControls)
{
    Json v = Json::object({{"u", QString::fromUtf8("jürgen \"dö\"\\/é ✓")},
                           {"p", QString::fromUtf8("a\nb\tc\x01\x1f\x7f")}});
    EXPECT_EQ(v.serialize(),
              QByteArray("{\"u\":\"jürgen \\\"dö\\\"\\\\/é ✓\",\"p\":\"a\\nb\\tc\\u0001\\u001f\x7f\"}"));
    // What is written reads back the same.
    EXPECT_EQ(Json::parse(QByteArrayView(v.serialize())), v);
}

TEST(Json, BuildingValues)
{
    Json v = Json::object({{"b", 1}, {"a", Json::array({true, nullptr, 2.5, qint64(1) << 40})}});
    v.insert("b", "replaced");
    v.insert("c", Json::object());
    EXPECT_EQ(v.serialize(), R"({"b":"replaced","a":[true,null,2.5,1099511627776],"c":{}})");
    EXPECT_TRUE(v.remove(u"a"));
    EXPECT_FALSE(v.remove(u"a"));
    EXPECT_EQ(v.serialize(), R"({"b":"replaced","c":{}})");
    EXPECT_TRUE(Json(std::nan("")).isNull());
    EXPECT_FALSE(Json::number("1.").has_value());
    EXPECT_EQ(Json::number("7.0")->text(), "7.0");

    Json list;
    list.append(1).append("two");
    EXPECT_EQ(list.serialize(), R"([1,"two"])");
    EXPECT_NE(*Json::parse(QByteArrayView("1.0")), *Json::parse(QByteArrayView("1")));
}

TEST(Json, CopiesAreIndependentAndMovedFromIsNull)
{
    Json original = *Json::parse(QByteArrayView(R"({"list":[1,2],"k":"v"})"));
    Json copy = original;
    copy.insert("k", "changed");
    copy.insert("new", 1);
    EXPECT_EQ(original.serialize(), R"({"list":[1,2],"k":"v"})");
    EXPECT_EQ(copy.serialize(), R"({"list":[1,2],"k":"changed","new":1})");

    Json list = original["list"];
    list.append(3);
    EXPECT_EQ(original["list"].size(), 2u);

    Json moved = std::move(copy);
    EXPECT_TRUE(copy.isNull()); // NOLINT(bugprone-use-after-move): moved-from is null by contract
    EXPECT_EQ(moved["k"].string(), "changed");
}

TEST(Json, DeepNestingIsBoundedNotACrash)
{
    QByteArray deep(100000, '[');
    deep += QByteArray(100000, ']');
    EXPECT_FALSE(Json::parse(QByteArrayView(deep)).has_value());
    QByteArray fine(500, '[');
    fine += QByteArray(500, ']');
    EXPECT_TRUE(Json::parse(QByteArrayView(fine)).has_value());
}

namespace {

// A random JSON value as text: nested lists and maps (repeated keys included),
// numbers in every form, strings with escapes and UTF-8, the three words.
std::string randomValue(std::mt19937 &random, int depth)
{
    static const char *const scalars[] = {
        "0", "-1", "12.5e3", "1E-2", "12345678901234567890", "true", "false", "null", "\"\"", "\"a\"",
        "\"\\u00e9 \\\"q\\\" \\\\ \\n\"", "\"\xC3\xA9t\xC3\xA9\"", "\"\\ud83d\\ude00\"", "\"1\"",
    };
    const unsigned kind = depth > 3 ? 0 : random() % 4;
    if (kind == 0 || kind == 1)
        return scalars[random() % std::size(scalars)];
    const std::string space = random() % 4 == 0 ? " \n\t" : "";
    std::string out = kind == 2 ? "[" : "{";
    const int count = int(random() % 5);
    for (int i = 0; i < count; ++i) {
        if (i)
            out += "," + space;
        if (kind == 3)
            out += "\"k" + std::to_string(random() % 4) + "\"" + space + ":";
        out += randomValue(random, depth + 1);
    }
    return out + space + (kind == 2 ? "]" : "}");
}

} // namespace

TEST(Json, ListReadInSlicesEqualsTheWholeReading)
{
    // A differential run: random top-level lists, some broken by one change (a byte
    // dropped, doubled or replaced, text appended); read in 1 to 9 slices on threads
    // against read whole. A text read whole as a list with elements is read the same
    // in slices; one refused whole is refused in slices.
    std::mt19937 random(20261218);
    const char *const breaks[] = {",", "]", "[", "}", "x", " ", "\"", "\xff", ",,", "] [", ":"};
    int read = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string text = "[";
        const int count = int(random() % 40);
        for (int i = 0; i < count; ++i)
            text += (i ? "," : "") + randomValue(random, 1);
        text += random() % 5 == 0 ? "]  \n" : "]";
        if (random() % 3 == 0 && !text.empty()) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0: text.erase(at, 1); break;
            case 1: text.insert(at, 1, text[at]); break;
            case 2: text.replace(at, 1, breaks[random() % std::size(breaks)]); break;
            default: text += breaks[random() % std::size(breaks)]; break;
            }
        }
        const std::optional<Json> whole = Json::parse(QByteArrayView(text.data(), qsizetype(text.size())));
        const std::size_t slices = 1 + random() % 9;
        const std::optional<Json> sliced =
            Json::parseInSlices(QByteArrayView(text.data(), qsizetype(text.size())), slices);
        if (whole && whole->isArray() && whole->size() > 0) {
            ASSERT_TRUE(sliced.has_value()) << slices << " slices: " << text;
            EXPECT_EQ(sliced->serialize(), whole->serialize()) << slices << " slices: " << text;
            ++read;
        } else if (!whole) {
            EXPECT_FALSE(sliced.has_value()) << slices << " slices: " << text;
        }
        if (HasFailure())
            break;
    }
    EXPECT_GT(read, 700);

    // Lists broken between elements, where one slice ends and the next begins.
    const char *broken[] = {"[1 2]", "[1,,2]", "[{\"a\":1}{\"b\":2}]", "[[1],[2]]]", "[1,2,]", "[1,2] [3]",
                            "[1,2]x", "[\"a\",\"\xff\"]", "[1,2", "[1,2,{]"};
    for (const char *text : broken) {
        for (std::size_t slices : {1, 2, 3}) {
            EXPECT_FALSE(Json::parseInSlices(QByteArrayView(text), slices).has_value()) << slices << ": " << text;
            EXPECT_FALSE(Json::parse(QByteArrayView(text)).has_value()) << text;
        }
    }

    // A list large enough to be read in slices by parse() itself.
    std::string big = "[";
    for (int i = 0; i < 60000; ++i)
        big += std::string(i ? "," : "") + R"({"num":)" + std::to_string(i) + R"(,"name":"Channel )"
               + std::to_string(i) + R"(","tv_archive":1,"epg":null,"tags":["a","b"]})";
    big += "]";
    const std::optional<Json> list = Json::parse(QByteArrayView(big.data(), qsizetype(big.size())));
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 60000u);
    EXPECT_EQ(list->items()[59999].textOf(u"name"), QStringLiteral("Channel 59999"));
    EXPECT_EQ(list->serialize(), QByteArray::fromStdString(big));
}
