// The favourite sets' JSON form, what counts as the server's sets, and the merge rule.

#include "services/favourites.h"

#include <gtest/gtest.h>

using namespace lunor;
using favourites_logic::mergeFavourites;

namespace {

Json parse(const char *text)
{
    return Json::parse(QByteArrayView(text)).value();
}

FavSets sets(QStringList live, QStringList movie = {}, QStringList series = {})
{
    FavSets s;
    s.live = std::move(live);
    s.movie = std::move(movie);
    s.series = std::move(series);
    return s;
}

TEST(FavSetsJson, EachKindIsWrittenSortedInFixedKeyOrder)
{
    const FavSets s = sets({"b", "10", "a", "9"}, {}, {"7"});
    EXPECT_EQ(s.toJson().serialize(), QByteArray(R"({"live":["10","9","a","b"],"movie":[],"series":["7"]})"));
}

TEST(FavSetsJson, ReadingTakesArraysOnlyAndEveryElementAsText)
{
    const FavSets s = FavSets::fromJson(parse(R"({"series":["7",7,"8"],"extra":[1],"movie":null,"live":[1,"2",2.50,true]})"));
    EXPECT_EQ(s.live, QStringList({"1", "2", "2.50", "true"}));
    EXPECT_TRUE(s.movie.isEmpty());
    EXPECT_EQ(s.series, QStringList({"7", "8"})); // one id once
    for (const char *notAnObject : {"[]", "\"live\"", "null", "3"}) {
        const FavSets empty = FavSets::fromJson(parse(notAnObject));
        EXPECT_TRUE(empty.live.isEmpty() && empty.movie.isEmpty() && empty.series.isEmpty()) << notAnObject;
    }
    const FavSets objectKind = FavSets::fromJson(parse(R"({"live":{"a":"b"}})"));
    EXPECT_TRUE(objectKind.live.isEmpty());
}

TEST(FavSetsJson, OnlyAnObjectOfArraysIsTheServersSets)
{
    const struct {
        const char *reply;
        bool accepted;
    } cases[] = {
        {R"({"live":["101",104],"movie":[],"series":["7"]})", true},
        {R"({"live":[]})", true},
        {R"({"live":[],"other":"x"})", true},
        {R"({})", false}, // what an unreadable reply turns into
        {R"({"status":"ok"})", false},
        {R"({"live":null,"movie":[],"series":[]})", false},
        {R"({"live":"101","movie":[],"series":[]})", false},
        {R"({"live":{},"movie":[],"series":[]})", false},
        {R"([["101"]])", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FavSets::isServerSets(parse(c.reply)), c.accepted) << c.reply;
}

TEST(FavSetsEquality, OrderDoesNotMatterContentDoes)
{
    EXPECT_EQ(sets({"a", "b"}, {"m"}), sets({"b", "a"}, {"m"}));
    EXPECT_NE(sets({"a", "b"}), sets({"a"}));
    EXPECT_NE(sets({"a"}), sets({"b"}));
    EXPECT_NE(sets({"a"}), sets({"a"}, {"a"}));
    EXPECT_NE(sets({}, {}, {"s"}), sets({}));
}

TEST(MergeFavourites, TheFirstMergeUnitesEveryLaterOneMirrorsTheServer)
{
    const struct {
        const char *name;
        FavSets server;
        FavSets local;
        bool unite;
        FavSets merged;
        bool equalsServer;
    } cases[] = {
        {"first: local extras kept after the server's", sets({"a"}), sets({"b", "a"}), true, sets({"a", "b"}), false},
        {"first: nothing local", sets({"a"}, {"m"}), sets({}), true, sets({"a"}, {"m"}), true},
        {"first: nothing on the server", sets({}), sets({"x"}, {}, {"s"}), true, sets({"x"}, {}, {"s"}), false},
        {"first: same sets", sets({"a", "b"}), sets({"b", "a"}), true, sets({"a", "b"}), true},
        {"later: local extras dropped", sets({"a"}), sets({"a", "b"}), false, sets({"a"}), true},
        {"later: server empties the device", sets({}), sets({"a"}, {"m"}, {"s"}), false, sets({}), true},
    };
    for (const auto &c : cases) {
        const FavSets merged = mergeFavourites(c.server, c.local, c.unite);
        EXPECT_EQ(merged, c.merged) << c.name;
        EXPECT_EQ(merged == c.server, c.equalsServer) << c.name;
        // The server's ids keep their order, first.
        EXPECT_EQ(merged.live.mid(0, c.server.live.size()), c.server.live) << c.name;
    }
}

} // namespace
