// The stream-quality policy without a network: the bit-rate value by setting, the
// reading of master playlists, the variant choice and the resolution of variant
// addresses. (Fetching masters is tested against the test panel in
// integration/engine_variant_test.cpp.)

#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/stream_quality.h"

#include "support/fake_engine.h"

#include <gtest/gtest.h>

#include <optional>

using namespace lunor;
using namespace lunor::stream_quality;

namespace {

// ---------------------------------------------------------------------------------------
// Bit-rate value

struct BitrateCase
{
    std::optional<const char *> stored; // nothing stored when empty
    bool preview;
    const char *expected;
};

void PrintTo(const BitrateCase &c, std::ostream *out)
{
    *out << (c.stored ? *c.stored : "(nothing)") << (c.preview ? " preview" : "");
}

class BitrateTest : public ::testing::TestWithParam<BitrateCase>
{
protected:
    test::ScopedLocalStore store;
};

TEST_P(BitrateTest, ValueBySettingAndPreview)
{
    const BitrateCase &c = GetParam();
    if (c.stored)
        blockingWait(LocalStorage::setStreamQuality(QString::fromUtf8(*c.stored)));
    EXPECT_EQ(mpvHlsBitrate(c.preview), QLatin1String(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Settings, BitrateTest,
                         ::testing::Values(BitrateCase{std::nullopt, false, "max"},
                                           BitrateCase{"Auto", false, "max"},
                                           BitrateCase{"HD", false, "max"},
                                           BitrateCase{"HD 1080p", false, "max"},
                                           BitrateCase{"SD", false, "3000000"},
                                           BitrateCase{"Low", false, "1000000"},
                                           BitrateCase{"low", false, "max"},
                                           BitrateCase{"", false, "max"},
                                           BitrateCase{"HD", true, "1000000"},
                                           BitrateCase{"Auto", true, "1000000"}));

TEST(StreamQualityApply, APlayerIsAskedOnlyWhenItsValueChanges)
{
    // The property holds for every later open on a player: an unchanged setting makes
    // no round trip (a zap does not wait for the engine), a changed one, a preview and
    // a refused request do, and so does another player.
    test::ScopedLocalStore store;
    using Properties = QList<QPair<QString, QString>>;
    const QPair<QString, QString> sd{"hls-bitrate", "3000000"}, low{"hls-bitrate", "1000000"}, max{"hls-bitrate", "max"};
    blockingWait(LocalStorage::setStreamQuality(QStringLiteral("SD")));
    auto engine = std::make_shared<test::FakeEngine>();
    blockingWait(applyStreamQuality(engine));
    engine->holdRequests = true; // an answer that never comes would hold a request up
    blockingWait(applyStreamQuality(engine));
    EXPECT_EQ(engine->properties, Properties{sd});
    engine->holdRequests = false;
    blockingWait(applyStreamQuality(engine, true));
    blockingWait(LocalStorage::setStreamQuality(QStringLiteral("HD")));
    blockingWait(applyStreamQuality(engine));
    blockingWait(applyStreamQuality(engine));
    EXPECT_EQ(engine->properties, (Properties{sd, low, max}));

    engine->failRequests = true;
    blockingWait(LocalStorage::setStreamQuality(QStringLiteral("SD")));
    blockingWait(applyStreamQuality(engine)); // refused: not noted
    engine->failRequests = false;
    blockingWait(applyStreamQuality(engine));
    EXPECT_EQ(engine->properties, (Properties{sd, low, max, sd, sd}));

    auto other = std::make_shared<test::FakeEngine>();
    blockingWait(applyStreamQuality(other));
    EXPECT_EQ(other->properties, Properties{sd});
    blockingWait(applyStreamQuality(nullptr));
}

// ---------------------------------------------------------------------------------------
// Reading master playlists

// The test panel's master: a variant with AVERAGE-BANDWIDTH before BANDWIDTH, one with
// RESOLUTION besides it, relative and absolute URIs, and one with RESOLUTION only.
const QString kPanelMaster = QStringLiteral(
    "#EXTM3U\n"
    "#EXT-X-VERSION:4\n"
    "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=700000,BANDWIDTH=800000,RESOLUTION=256x144,CODECS=\"avc1.42c01e,mp4a.40.2\"\n"
    "105/v0.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=1400000,RESOLUTION=426x240\n"
    "http://127.0.0.1:8787/live/demo/lunor-demo/105/v1.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=2800000,RESOLUTION=512x288,CODECS=\"avc1.42c01e,mp4a.40.2\"\n"
    "105/v2.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=5000000,RESOLUTION=640x360,CODECS=\"avc1.42c01e,mp4a.40.2\"\n"
    "http://127.0.0.1:8787/live/demo/lunor-demo/105/v3.m3u8\n"
    "#EXT-X-STREAM-INF:RESOLUTION=256x144\n"
    "105/v0.m3u8?variant=resolution-only\n");

QList<qint64> bandwidths(const MasterPlaylist &master)
{
    QList<qint64> out;
    for (const Variant &v : master.variants)
        out.append(v.bw);
    return out;
}

struct ParseCase
{
    const char *name;
    const char *text;
    QList<qint64> bandwidths;
    QStringList uris;
};

void PrintTo(const ParseCase &c, std::ostream *out)
{
    *out << c.name;
}

class ParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseTest, VariantsOfAMaster)
{
    // A null text stands for the panel's master.
    const MasterPlaylist master = parseMaster(GetParam().text ? QString::fromUtf8(GetParam().text) : kPanelMaster);
    EXPECT_EQ(bandwidths(master), GetParam().bandwidths);
    QStringList uris;
    for (const Variant &v : master.variants)
        uris.append(v.uri);
    EXPECT_EQ(uris, GetParam().uris);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseTest,
    ::testing::Values(
        ParseCase{"AverageBandwidthIsNotBandwidth",
                  "#EXTM3U\n#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=900000,BANDWIDTH=1200000\na.m3u8\n",
                  {1200000}, {"a.m3u8"}},
        ParseCase{"AverageBandwidthAloneCountsZero",
                  "#EXTM3U\n#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=900000\na.m3u8\n", {0}, {"a.m3u8"}},
        ParseCase{"ResolutionOnlyCountsZero", "#EXTM3U\n#EXT-X-STREAM-INF:RESOLUTION=640x360\na.m3u8\n", {0}, {"a.m3u8"}},
        ParseCase{"TooManyDigitsCountZero",
                  "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=99999999999999999999999\na.m3u8\n", {0}, {"a.m3u8"}},
        ParseCase{"StreamInfOnTheLastLineHasNoVariant", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1", {}, {}},
        ParseCase{"FollowedByAnEmptyLine", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n\nb.m3u8\n", {}, {}},
        ParseCase{"FollowedByATagReadInItsOwnTurn",
                  "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n#EXT-X-STREAM-INF:BANDWIDTH=2\nb.m3u8\n", {2}, {"b.m3u8"}},
        ParseCase{"CrLfAndSpacesAreTrimmed",
                  "#EXTM3U\r\n  #EXT-X-STREAM-INF:BANDWIDTH=5  \r\n  c d.m3u8  \r\n", {5}, {"c d.m3u8"}},
        ParseCase{"BandwidthNeedsAColonOrCommaBefore",
                  "#EXTM3U\n#EXT-X-STREAM-INF:XBANDWIDTH=7,CODECS=\"a\"\nx.m3u8\n", {0}, {"x.m3u8"}},
        ParseCase{"ThePanelsMaster", nullptr, {800000, 1400000, 2800000, 5000000, 0},
                  {"105/v0.m3u8", "http://127.0.0.1:8787/live/demo/lunor-demo/105/v1.m3u8", "105/v2.m3u8",
                   "http://127.0.0.1:8787/live/demo/lunor-demo/105/v3.m3u8", "105/v0.m3u8?variant=resolution-only"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StreamQualityParse, AudioRenditionsWithTheirOwnStreamsAreNoted)
{
    const MasterPlaylist master = parseMaster(QStringLiteral(
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"eng\",DEFAULT=YES,URI=\"110/a_eng.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"muxed\",NAME=\"Main\",DEFAULT=YES\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",URI=\"subs.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=800000,CODECS=\"avc1.42c01e,mp4a.40.2\",AUDIO=\"aud\"\n"
        "110/x0.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=900000,AUDIO=\"muxed\"\n"
        "110/x1.m3u8\n"));
    EXPECT_EQ(master.audioGroupsWithUri, QStringList{QStringLiteral("aud")});
    ASSERT_EQ(master.variants.size(), 2);
    EXPECT_EQ(master.variants.at(0).audioGroup, QStringLiteral("aud"));
    EXPECT_EQ(master.variants.at(1).audioGroup, QStringLiteral("muxed"));
}

// ---------------------------------------------------------------------------------------
// Choosing

struct ChoiceCase
{
    const char *bitrate;
    qint64 expected;
};

void PrintTo(const ChoiceCase &c, std::ostream *out)
{
    *out << c.bitrate;
}

class ChoiceTest : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(ChoiceTest, ThePanelsMasterBySetting)
{
    const auto chosen = chooseVariant(parseMaster(kPanelMaster).variants, QString::fromLatin1(GetParam().bitrate));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->bw, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Settings, ChoiceTest,
                         ::testing::Values(ChoiceCase{"max", 5000000},     // Auto, HD
                                           ChoiceCase{"3000000", 2800000}, // SD
                                           ChoiceCase{"1000000", 800000},  // Low, preview
                                           ChoiceCase{"799999", 0},        // the RESOLUTION-only one
                                           ChoiceCase{"5000000", 5000000},
                                           ChoiceCase{"abc", 5000000}));

TEST(StreamQualityChoice, EdgesOfTheChoice)
{
    const QList<Variant> high = {{2000000, QStringLiteral("b"), {}}, {1500000, QStringLiteral("a"), {}}};
    EXPECT_EQ(chooseVariant(high, QStringLiteral("1000000"))->uri, QStringLiteral("a")); // all above: the lowest
    const QList<Variant> same = {{1000, QStringLiteral("first"), {}}, {1000, QStringLiteral("second"), {}}};
    EXPECT_EQ(chooseVariant(same, QStringLiteral("max"))->uri, QStringLiteral("second"));
    EXPECT_EQ(chooseVariant(same, QStringLiteral("1000"))->uri, QStringLiteral("second"));
    EXPECT_FALSE(chooseVariant({}, QStringLiteral("max")));
}

// ---------------------------------------------------------------------------------------
// Variant addresses

struct ResolveCase
{
    const char *master;
    const char *uri;
    std::optional<const char *> expected;
};

void PrintTo(const ResolveCase &c, std::ostream *out)
{
    *out << c.uri;
}

class ResolveTest : public ::testing::TestWithParam<ResolveCase>
{
};

TEST_P(ResolveTest, AgainstTheMaster)
{
    const auto resolved = resolveAgainst(QString::fromUtf8(GetParam().master), QString::fromUtf8(GetParam().uri));
    if (GetParam().expected)
        EXPECT_EQ(resolved, std::optional<QString>(QString::fromUtf8(*GetParam().expected)));
    else
        EXPECT_FALSE(resolved) << qPrintable(*resolved);
}

INSTANTIATE_TEST_SUITE_P(
    Uris, ResolveTest,
    ::testing::Values(
        ResolveCase{"http://h.example/live/master.m3u8", "720p/index.m3u8", "http://h.example/live/720p/index.m3u8"},
        ResolveCase{"http://h.example/live/master.m3u8?token=1", "720p/index.m3u8", "http://h.example/live/720p/index.m3u8"},
        ResolveCase{"https://h.example:8443/a/b/master.m3u8", "../c.m3u8", "https://h.example:8443/a/c.m3u8"},
        ResolveCase{"https://h.example/a/master.m3u8", "/root.m3u8", "https://h.example/root.m3u8"},
        ResolveCase{"https://h.example/a/master.m3u8", "//cdn.example/v.m3u8", "https://cdn.example/v.m3u8"},
        ResolveCase{"http://h.example/a/master.m3u8", "https://cdn.example/x/v.m3u8?sig=a%2Fb",
                    "https://cdn.example/x/v.m3u8?sig=a%2Fb"},
        // Credentials in the path keep their encoding.
        ResolveCase{"http://127.0.0.1:1/live/j%C3%BCrgen%20d%C3%B6%2F%25%2B%26/s3cr%2Ft%20%25%2B%26%20'%C3%A9/105.m3u8",
                    "105/v2.m3u8",
                    "http://127.0.0.1:1/live/j%C3%BCrgen%20d%C3%B6%2F%25%2B%26/s3cr%2Ft%20%25%2B%26%20'%C3%A9/105/v2.m3u8"},
        // Only http and https.
        ResolveCase{"http://h.example/a/master.m3u8", "file:///etc/passwd", std::nullopt},
        ResolveCase{"http://h.example/a/master.m3u8", "data:application/x-mpegurl,#EXTM3U", std::nullopt},
        ResolveCase{"http://h.example/a/master.m3u8", "ftp://h.example/v.m3u8", std::nullopt},
        ResolveCase{"http://h.example/a/master.m3u8", "http://[bad/v.m3u8", std::nullopt}));

TEST(StreamQualityResolve, AddressesThatAreNotMastersComeBackUnchanged)
{
    for (const char *address : {"http://127.0.0.1:9/live/u/p/1.ts", "http://127.0.0.1:9/movie/u/p/2.mp4",
                                "http://127.0.0.1:9/live/u/p/1.m3u8.ts", "not an address %%", ""}) {
        EXPECT_EQ(blockingWait(resolveHlsVariant(QString::fromUtf8(address))), QString::fromUtf8(address));
    }
}

} // namespace
