// Cutting the XMLTV document: what is found, times and zone offsets, the window and
// the catch-up window, titles.

#include "services/sablewave_guide.h"

#include "support/pieces.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

using lunor::Json;
namespace guide = lunor::sablewave_guide;

namespace {

qint64 utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch();
}

// "YYYYMMDDhhmmss +0000" of an epoch instant.
std::string stamp(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString("yyyyMMddHHmmss").toStdString() + " +0000";
}

std::string programme(const std::string &channel, qint64 start, qint64 stop, const std::string &title)
{
    return "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(stop) + "\" channel=\"" + channel
           + "\">\n  <title lang=\"en\">" + title + "</title>\n</programme>\n";
}

guide::GuideMap scan(const std::string &document, const guide::GuideCut &cut)
{
    return guide::scan(QByteArrayView(document.data(), qsizetype(document.size())), cut);
}

// A channel's entries as the channel list writes them.
Json entries(const guide::GuideMap &map, const QString &channel)
{
    Json out = Json::array();
    if (const lunor::EpgList list = map.value(channel))
        for (const lunor::EPG &entry : *list)
            out.append(entry.toJson());
    return out;
}

// The whole guide as the channel list writes it, for comparisons.
QHash<QString, Json> asJson(const guide::GuideMap &map)
{
    QHash<QString, Json> out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), entries(map, it.key()));
    return out;
}

QStringList titles(const guide::GuideMap &map, const QString &channel)
{
    QStringList out;
    const Json list = entries(map, channel);
    for (const Json &entry : list.items())
        out << entry.textOf(u"title");
    return out;
}

const qint64 kNow = utc(2024, 5, 1, 12, 0, 0);

} // namespace

TEST(GuideScan, XmltvTimes)
{
    const std::vector<std::pair<const char *, std::optional<qint64>>> cases = {
        {"20240501120000 +0200", utc(2024, 5, 1, 10, 0, 0)},
        {"  20240501120000-0530", utc(2024, 5, 1, 17, 30, 0)},
        {"20240501120000 +0000 extra", utc(2024, 5, 1, 12, 0, 0)},
        {"20240501120000", std::nullopt},
        {"20240501120000 0200", std::nullopt},
        {"2024050112000 +0200", std::nullopt},
        {"20241301120000 +0000", std::nullopt},
        {"20240229235959 +0000", utc(2024, 2, 29, 23, 59, 59)},
        {"20230229000000 +0000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(guide::xmltvTime(QByteArrayView(text)), expected) << text;
}

TEST(GuideScan, WindowEdgesAndCatchUp)
{
    guide::GuideCut cut;
    cut.now = kNow;
    cut.archive.insert("archived", 1);
    std::string doc = "<?xml version=\"1.0\"?><tv>";
    for (const std::string channel : {"plain", "archived"}) {
        doc += programme(channel, kNow - 3 * 3600, kNow - 2 * 3600, "ended 2h ago");
        doc += programme(channel, kNow - 7200, kNow - 3600, "ends at window start");
        doc += programme(channel, kNow - 7200, kNow - 3601, "ends just before");
        doc += programme(channel, kNow - 86400 - 10, kNow - 86400, "ends a day ago");
        doc += programme(channel, kNow - 86400 - 10, kNow - 86401, "ends a day and a second ago");
        doc += programme(channel, kNow + 86400, kNow + 90000, "starts at window end");
        doc += programme(channel, kNow + 86401, kNow + 90000, "starts just after");
        doc += programme(channel, kNow + 25 * 3600, kNow + 26 * 3600, "in 25 hours");
    }
    doc += "</tv>";
    const guide::GuideMap map = scan(doc, cut);
    EXPECT_EQ(titles(map, "plain"), (QStringList{"ends at window start", "starts at window end"}));
    EXPECT_EQ(titles(map, "archived"), (QStringList{"ended 2h ago", "ends at window start", "ends just before",
                                                    "ends a day ago", "starts at window end"}));
    const Json first = entries(map, "plain").at(0);
    EXPECT_EQ(first, Json::object({{"start", QString::number(kNow - 7200)},
                                   {"stop", QString::number(kNow - 3600)},
                                   {"title", QString("ends at window start")},
                                   {"categories", QString()}}));
}

TEST(GuideScan, WhatCountsAsAProgramme)
{
    guide::GuideCut cut;
    cut.now = kNow;
    const std::string when = "start=\"" + stamp(kNow) + "\" stop=\"" + stamp(kNow + 60) + "\"";
    const std::string doc =
        "<tv>"
        "<PROGRAMME " + when + " channel=\"a\"><title>upper case</title></PROGRAMME>"
        "<programme><title>no attributes</title></programme>"
        "<programmes " + when + " channel=\"a\"><title>longer name</title></programme>"
        "<programme\n\t" + when + " channel=\"a\"><title>  Tom &amp; Jerry  </title></programme>"
        "<programme " + when + " channel=\"a\"><title>&amp;lt; &lt;b&gt; &quot;q&quot; &apos;&#39; &nbsp;</title></programme>"
        "<programme " + when + " channel=\"a\"><desc>no title</desc></programme>"
        "<programme " + when + "><title>no channel</title></programme>"
        "<programme data-channel=\"x\" " + when + " channel=\"b\" channel=\"c\"><title>last wins</title></programme>"
        "<programme start=\"" + stamp(kNow) + "\" stop=\"20240501130000\" channel=\"a\"><title>no offset</title></programme>"
        "<programme " + when + " channel=\"d\"><title>caf\xC3\xA9 \xFF</title></programme>"
        "<programme " + when + " channel=\"a\"><title>unterminated"
        "</tv>";
    const guide::GuideMap map = scan(doc, cut);
    EXPECT_EQ(titles(map, "a"), (QStringList{"Tom & Jerry", "< <b> \"q\" '' &nbsp;", ""}));
    EXPECT_EQ(titles(map, ""), QStringList{"no channel"});
    EXPECT_EQ(titles(map, "c"), QStringList{"last wins"});
    EXPECT_EQ(titles(map, "d"), QStringList{QString::fromUtf8("caf\xC3\xA9 \xEF\xBF\xBD")});
    EXPECT_FALSE(map.contains("b"));
    EXPECT_FALSE(map.contains("x"));
}

TEST(GuideScan, OnlyWantedChannelsAreKept)
{
    guide::GuideCut cut;
    cut.now = kNow;
    cut.wanted = QSet<QString>{"a", ""};
    const std::string doc = programme("a", kNow, kNow + 60, "A1") + programme("b", kNow, kNow + 60, "B1")
                            + programme("a", kNow + 60, kNow + 120, "A2");
    const guide::GuideMap map = scan(doc, cut);
    EXPECT_EQ(map.keys(), QList<QString>{"a"});
    EXPECT_EQ(titles(map, "a"), (QStringList{"A1", "A2"}));
}

TEST(GuideScan, MarkupAtEveryPlaceOfTheDocument)
{
    // The element and its closing tag at every offset, up to the document's last byte:
    // the search goes through the text in blocks and must not miss or overrun a tag
    // that straddles a block or ends the document.
    guide::GuideCut cut;
    cut.now = kNow;
    const std::string element = programme("a", kNow, kNow + 60, "x");
    const std::string trimmed = element.substr(0, element.size() - 1); // ends with "</programme>"
    for (std::size_t padding = 0; padding < 80; ++padding) {
        for (const std::string &tail : {std::string(), std::string("\n"), std::string(padding % 33, 'z')}) {
            const std::string doc = std::string(padding, padding % 2 ? ' ' : '<') + trimmed + tail;
            EXPECT_EQ(titles(scan(doc, cut), "a"), QStringList{"x"}) << padding << " + " << tail.size();
        }
        // Cut one byte short: no closing tag, nothing found.
        const std::string cutShort = std::string(padding, ' ') + trimmed.substr(0, trimmed.size() - 1);
        EXPECT_TRUE(scan(cutShort, cut).isEmpty()) << padding;
    }
}

TEST(GuideScan, AttributeNamesAndValues)
{
    guide::GuideCut cut;
    cut.now = kNow;
    const std::string start = stamp(kNow), stop = stamp(kNow + 60);
    const std::vector<std::pair<std::string, QString>> cases = {
        // attributes → the channel the programme lands in ("-" for none)
        {"start=\"" + start + "\" stop=\"" + stop + "\" channel=\"a\"", "a"},
        {"channel=\"a\"start=\"" + start + "\"stop=\"" + stop + "\"", "a"},
        {"xstart=\"" + start + "\" stop=\"" + stop + "\" channel=\"a\"", "-"},
        {"_start=\"" + start + "\" stop=\"" + stop + "\" channel=\"a\"", "-"},
        {"x-start=\"" + start + "\" stop=\"" + stop + "\" channel=\"a\"", "a"},
        {"start=\"" + start + "\" stop=\"" + stop + "\" title=\"channel=&quot;b\" channel=\"a\"", "a"},
        {"start=\"" + start + "\" stop=\"" + stop + "\" note=\"x channel=\" channel=\"a\"", "a"},
        {"start=\"" + start + "\" stop=\"" + stop + "\" =\"x channel=\"b\"", "b"},
        {"start=\"" + start + "\" stop=\"" + stop + "\" channel=a channel=\"b\"", "b"},
        {"start=\"" + start + "\" stop=\"" + stop + "\" channel = \"a\"", ""},
        {"start=\"" + start + "\" stop=\"" + stop + "\" channel=\"a", ""},
        {"start=\"" + start + "\" channel=\"a\" stop=\"" + stop, "-"},
        {"start=\"" + start + "\" stop=\"" + stop + "\" channel=\"\"", ""},
    };
    for (const auto &[attributes, channel] : cases) {
        const guide::GuideMap map = scan("<programme " + attributes + "><title>t</title></programme>", cut);
        if (channel == "-")
            EXPECT_TRUE(map.isEmpty()) << attributes;
        else
            EXPECT_EQ(map.keys(), QList<QString>{channel}) << attributes;
    }
}

TEST(GuideScan, RepeatedDatesAndTimes)
{
    // Programmes read one after the other on the same day, after an impossible date
    // and across midnight: each time stands on its own.
    guide::GuideCut cut;
    cut.now = utc(2024, 2, 29, 12, 0, 0);
    cut.archive.insert("a", 2);
    const auto element = [](const std::string &start, const std::string &stop, const std::string &title) {
        return "<programme start=\"" + start + "\" stop=\"" + stop + "\" channel=\"a\"><title>" + title
               + "</title></programme>";
    };
    const std::string doc = element("20240229110000 +0000", "20240229113000 +0000", "one")
                            + element("20240229113000 +0000", "20240229120000 +0100", "two")
                            + element("20240230120000 +0000", "20240230123000 +0000", "impossible")
                            + element("20240230130000 +0000", "20240229140000 +0000", "impossible again")
                            + element("20240229233000 +0000", "20240301003000 +0000", "midnight")
                            + element("20240301003000 +0000", "20240301003000 -0100", "after");
    const guide::GuideMap map = scan(doc, cut);
    EXPECT_EQ(titles(map, "a"), (QStringList{"one", "two", "midnight", "after"}));
    const Json kept = entries(map, "a");
    const std::vector<std::pair<qint64, qint64>> expected = {
        {utc(2024, 2, 29, 11, 0, 0), utc(2024, 2, 29, 11, 30, 0)},
        {utc(2024, 2, 29, 11, 30, 0), utc(2024, 2, 29, 11, 0, 0)},
        {utc(2024, 2, 29, 23, 30, 0), utc(2024, 3, 1, 0, 30, 0)},
        {utc(2024, 3, 1, 0, 30, 0), utc(2024, 3, 1, 1, 30, 0)},
    };
    ASSERT_EQ(kept.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(kept.at(i)[u"start"].string(), QString::number(expected[i].first)) << i;
        EXPECT_EQ(kept.at(i)[u"stop"].string(), QString::number(expected[i].second)) << i;
    }
}

TEST(GuideScan, TitleTexts)
{
    // Entities are decoded ("&amp;" first), white space (Unicode's too) trimmed at both
    // ends, malformed bytes replaced, whatever stands next to an entity.
    guide::GuideCut cut;
    cut.now = kNow;
    const std::vector<std::pair<std::string, QString>> cases = {
        {"\xC2\xA0&amp;x\xE3\x80\x80", "&x"},
        {" &lt; ", "<"},
        {"\xC3&amp;", QString(QChar(0xFFFD)) + "&"},
        {"&amp;\xC3\xA9&amp", QString::fromUtf8("&\xC3\xA9&amp")},
        {"&amp;amp;&#39;&apos;&quot;", "&amp;''\""},
        {"a &unknown; &; b&", "a &unknown; &; b&"},
        {"It&amp;#39;s on", "It's on"},
        {"&amp;lt;Live&amp;gt; Match Night", "<Live> Match Night"},
        {"", ""},
    };
    for (const auto &[title, expected] : cases) {
        const guide::GuideMap map = scan(programme("a", kNow, kNow + 60, title), cut);
        EXPECT_EQ(titles(map, "a"), QStringList{expected}) << title;
    }
}

TEST(GuideScan, UnescapeDecodesAmpersandsFirst)
{
    // "&amp;" is decoded everywhere before the others, so a twice-escaped entity reads
    // as its character; a thrice-escaped one keeps one "&amp;".
    const std::vector<std::pair<QString, QString>> cases = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&amp;lt;", "<"},
        {"&amp;#39;", "'"},
        {"&amp;lt;&lt;&gt;&quot;&apos;&#39;", "<<>\"''"},
        {"&amp;amp;lt;", "&amp;lt;"},
        {"&amp;amp;", "&amp;"},
        {"&amp", "&amp"},
        {"a & b &; &unknown; &", "a & b &; &unknown; &"},
        {QString::fromUtf8("caf\xC3\xA9 &amp;&amp;"), QString::fromUtf8("caf\xC3\xA9 &&")},
        {"", ""},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(guide::unescape(text), expected) << text.toStdString();
}

namespace {

// The same cut fed in pieces of the given sizes (cycled; 0 feeds an empty piece).
guide::GuideMap scanInPieces(const std::string &document, const guide::GuideCut &cut,
                             const std::vector<std::size_t> &sizes)
{
    guide::GuideScanner scanner(cut);
    lunor::test::feedInPieces(document, sizes, [&](QByteArrayView piece) { scanner.feed(piece); });
    return scanner.finish();
}

// Random documents of real programmes among pieces of markup that start, end or
// break elements, tags, attributes, entities and UTF-8 characters.
std::string randomDocument(std::mt19937 &random)
{
    static const char *const pieces[] = {
        "<programme ", "<programme\t", "<programme", "</programme>", "</programme", "<PROGRAMME ", "<title>",
        "</title>", "<title lang=\"en\">", " start=\"20240501113000 +0000\"", " stop=\"20240501123000 +0000\"",
        " start=\"20240501120000 -0130\"", " stop=\"20240502100000 +0000\"", " channel=\"a\"", " channel=\"b\"",
        " channel=\"\"", ">", "<", "&amp;", "&amp;lt;", "x", " ", "\n", "\xC3\xA9", "\xC3", "=\"", "\"", "stop=", "<tv>"};
    std::string document;
    const int count = int(random() % 120);
    for (int i = 0; i < count; ++i) {
        if (random() % 3 == 0) {
            const qint64 start = kNow - 3 * 86400 + qint64(random() % (5 * 86400));
            document += programme(std::string(1, char('a' + random() % 3)), start, start + 1800,
                                  "T" + std::to_string(i) + " &amp;lt;\xC3\xA9");
        } else {
            document += pieces[random() % std::size(pieces)];
        }
    }
    return document;
}

} // namespace

TEST(GuideScan, CutAsItArrivesGivesTheSameGuideAsTheWholeDocument)
{
    // A differential run: random documents, random cuts, random piece sizes (one byte
    // included); the pieces' cut must equal the whole document's in every entry and in
    // its order.
    std::mt19937 random(20240501);
    int withEntries = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string document = randomDocument(random);
        guide::GuideCut cut;
        cut.now = kNow;
        if (random() % 2)
            cut.archive.insert("b", 1 + qint64(random() % 3));
        if (random() % 4 == 0)
            cut.wanted = QSet<QString>{"a", ""};
        const std::vector<std::size_t> sizes = lunor::test::randomPieceSizes(random);
        const guide::GuideMap whole = scan(document, cut);
        EXPECT_EQ(asJson(scanInPieces(document, cut, sizes)), asJson(whole)) << "round " << round << ":\n" << document;
        withEntries += whole.isEmpty() ? 0 : 1;
        if (HasFailure())
            break;
    }
    EXPECT_GT(withEntries, 1000); // the documents hold programmes that are kept

    // One document cut in two at every place.
    guide::GuideCut cut;
    cut.now = kNow;
    const std::string document = programme("a", kNow - 60, kNow + 60, "One &amp;amp; &lt;")
                                 + "<programme channel=\"x\">no close <title>" + programme("b", kNow, kNow + 60, "Two")
                                 + programme("a", kNow + 60, kNow + 120, "Three");
    const guide::GuideMap whole = scan(document, cut);
    ASSERT_EQ(titles(whole, "a"), (QStringList{"One &amp; <", "Three"}));
    for (std::size_t edge = 0; edge <= document.size(); ++edge)
        EXPECT_EQ(asJson(scanInPieces(document, cut, {edge, document.size()})), asJson(whole)) << edge;
}

TEST(GuideScan, CutOnItsOwnThreadGivesTheSameGuide)
{
    // The same differential run through the cutting thread, with queues from one byte
    // (the feeder waits on nearly every piece) up to larger than the document.
    std::mt19937 random(20261218);
    for (int round = 0; round < 400; ++round) {
        const std::string document = randomDocument(random);
        guide::GuideCut cut;
        cut.now = kNow;
        cut.maxPerChannel = 1 + random() % 8;
        if (random() % 2)
            cut.archive.insert("b", 1 + qint64(random() % 3));
        const qsizetype bounds[] = {1, 64, 1 << 20};
        guide::GuideCutThread thread(cut, bounds[random() % 3]);
        guide::GuideScanner scanner(cut);
        lunor::test::feedInPieces(document, lunor::test::randomPieceSizes(random), [&](QByteArrayView piece) {
            thread.feed(piece);
            scanner.feed(piece);
        });
        EXPECT_EQ(asJson(thread.finish()), asJson(scanner.finish())) << "round " << round << ":\n" << document;
        EXPECT_EQ(thread.dropped(), scanner.dropped()) << "round " << round;
        if (HasFailure())
            break;
    }

    // Given up before the end (a transfer that failed): pieces still queued are dropped
    // and the thread ends with it.
    std::string document;
    for (int i = 0; i < 2000; ++i)
        document += programme("a", kNow + i * 60, kNow + i * 60 + 60, "T");
    guide::GuideCut cut;
    cut.now = kNow;
    auto abandoned = std::make_unique<guide::GuideCutThread>(cut, 256);
    lunor::test::feedInPieces(document, {100}, [&](QByteArrayView piece) { abandoned->feed(piece); });
    abandoned.reset();
}

TEST(GuideScan, ChannelsToldLaterGiveTheSameGuide)
{
    // The document read before the channel list is in: what some window may keep is
    // held, and cut once the channels are told. Told before the first piece, between
    // any two, or after the last, the guide equals the whole document's cut with those
    // channels, entries, order, bounds and drops included.
    std::mt19937 random(20261219);
    int withEntries = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string document = randomDocument(random);
        guide::GuideCut told;
        told.now = kNow;
        told.maxPerChannel = 1 + random() % 6;
        told.maxEntries = 1 + random() % 12;
        if (random() % 2)
            told.archive.insert("b", 1 + qint64(random() % 3));
        if (random() % 3 == 0)
            told.wanted = QSet<QString>{"a", ""};
        guide::GuideCut later;
        later.now = kNow;
        later.maxPerChannel = told.maxPerChannel;
        later.maxEntries = told.maxEntries;
        later.channelsLater = true;

        const std::vector<std::size_t> sizes = lunor::test::randomPieceSizes(random);
        std::size_t pieces = 0;
        lunor::test::feedInPieces(document, sizes, [&](QByteArrayView) { ++pieces; });
        const std::size_t tellAt = random() % (pieces + 1); // before piece number tellAt

        guide::GuideScanner scanner(later);
        std::size_t fed = 0;
        lunor::test::feedInPieces(document, sizes, [&](QByteArrayView piece) {
            if (fed++ == tellAt)
                scanner.tell(told.archive, told.wanted);
            scanner.feed(piece);
        });
        if (!scanner.told())
            scanner.tell(told.archive, told.wanted);
        scanner.tell({}, QSet<QString>()); // a second word is not heard
        EXPECT_EQ(scanner.held(), 0u);

        guide::GuideScanner whole(told);
        whole.feed(QByteArrayView(document.data(), qsizetype(document.size())));
        const guide::GuideMap expected = whole.finish();
        EXPECT_EQ(asJson(scanner.finish()), asJson(expected)) << "round " << round << ", told before piece "
                                                               << tellAt << ":\n" << document;
        EXPECT_EQ(scanner.dropped(), whole.dropped()) << "round " << round;
        withEntries += expected.isEmpty() ? 0 : 1;
        if (HasFailure())
            break;
    }
    EXPECT_GT(withEntries, 1000);

    // Never told: nothing is kept.
    guide::GuideCut later;
    later.now = kNow;
    later.channelsLater = true;
    guide::GuideScanner untold(later);
    const std::string document = programme("a", kNow, kNow + 60, "A");
    untold.feed(QByteArrayView(document.data(), qsizetype(document.size())));
    EXPECT_EQ(untold.held(), 1u);
    EXPECT_TRUE(untold.finish().isEmpty());
}

TEST(GuideScan, CutThreadWaitsForTheChannelsWhenItHoldsEnough)
{
    // The cutting thread holding its most takes no more pieces, so the feeder waits on
    // a full queue until the channels are told (from another thread, at any moment);
    // the guide is still the whole document's. Told "nothing", it keeps nothing and
    // never waits again.
    std::mt19937 random(20261220);
    for (int round = 0; round < 300; ++round) {
        const std::string document = randomDocument(random);
        guide::GuideCut told;
        told.now = kNow;
        if (random() % 2)
            told.archive.insert("b", 1 + qint64(random() % 3));
        guide::GuideCut later = told;
        later.archive.clear();
        later.channelsLater = true;
        later.maxHeld = 1 + random() % 3;
        const qsizetype bounds[] = {1, 64, 1 << 20};
        guide::GuideCutThread thread(later, bounds[random() % 3]);
        std::thread feeder([&] {
            lunor::test::feedInPieces(document, lunor::test::randomPieceSizes(random),
                                      [&](QByteArrayView piece) { thread.feed(piece); });
        });
        thread.tell(told.archive, std::nullopt);
        feeder.join();
        EXPECT_EQ(asJson(thread.finish()), asJson(scan(document, told))) << "round " << round << ":\n" << document;
        if (HasFailure())
            break;
    }

    std::string document;
    for (int i = 0; i < 2000; ++i)
        document += programme("a", kNow + i * 60, kNow + i * 60 + 60, "T");
    guide::GuideCut later;
    later.now = kNow;
    later.channelsLater = true;
    later.maxHeld = 1;
    guide::GuideCutThread nothing(later, 256);
    std::thread feeder(
        [&] { lunor::test::feedInPieces(document, {100}, [&](QByteArrayView piece) { nothing.feed(piece); }); });
    nothing.tell({}, QSet<QString>());
    feeder.join();
    EXPECT_TRUE(nothing.finish().isEmpty());
}

TEST(GuideScan, EntriesAreCompactAndShareTheirTitles)
{
    // Times are held as instants (their texts written from them), one text per title.
    guide::GuideCut cut;
    cut.now = kNow;
    std::string doc;
    for (int i = 0; i < 4; ++i)
        doc += programme(i % 2 ? "a" : "b", kNow + i * 60, kNow + i * 60 + 60, i < 2 ? "News" : "Film");
    const guide::GuideMap map = scan(doc, cut);
    ASSERT_EQ(map.value("a")->size(), 2u);
    const lunor::EPG &first = map.value("b")->at(0);
    EXPECT_EQ(first.startMs(), kNow * 1000);
    EXPECT_EQ(first.stopMs(), (kNow + 60) * 1000);
    EXPECT_EQ(first.start(), QString::number(kNow));
    EXPECT_EQ(first.title().constData(), map.value("a")->at(0).title().constData()); // "News", one text
    EXPECT_EQ(map.value("b")->at(1).title().constData(), map.value("a")->at(1).title().constData()); // "Film"
    EXPECT_LE(sizeof(lunor::EPG), 100u);
}

TEST(GuideScan, KeptProgrammesAreBounded)
{
    // Past the bound of a channel its later programmes are dropped, other channels go
    // on; past the bound of the whole guide every later programme is dropped. Cut in
    // pieces or whole, the same programmes are kept and the same number dropped.
    guide::GuideCut cut;
    cut.now = kNow;
    cut.maxPerChannel = 3;
    cut.maxEntries = 7;
    std::string doc;
    for (int i = 0; i < 5; ++i)
        doc += programme("a", kNow + i * 60, kNow + i * 60 + 60, "A" + std::to_string(i));
    for (int i = 0; i < 5; ++i)
        doc += programme("b", kNow + i * 60, kNow + i * 60 + 60, "B" + std::to_string(i));
    doc += programme("a", kNow + 600, kNow + 660, "A late");
    doc += programme("c", kNow, kNow + 60, "C0") + programme("c", kNow + 60, kNow + 120, "C1")
           + programme("d", kNow, kNow + 60, "D0");
    doc += programme("e", kNow - 86400 * 2, kNow - 86400, "out of the window, not counted");
    for (const std::vector<std::size_t> &sizes : {std::vector<std::size_t>{doc.size()}, std::vector<std::size_t>{7}}) {
        guide::GuideScanner scanner(cut);
        lunor::test::feedInPieces(doc, sizes, [&](QByteArrayView piece) { scanner.feed(piece); });
        const guide::GuideMap map = scanner.finish();
        EXPECT_EQ(titles(map, "a"), (QStringList{"A0", "A1", "A2"}));
        EXPECT_EQ(titles(map, "b"), (QStringList{"B0", "B1", "B2"}));
        EXPECT_EQ(titles(map, "c"), QStringList{"C0"});
        EXPECT_FALSE(map.contains("d"));
        EXPECT_EQ(scanner.dropped(), 2u + 2u + 1u + 1u + 1u);
    }
}

TEST(GuideScan, ALongTitleIsCutOnACharacterEdge)
{
    const std::string a1023(1023, 'a'), a1022(1022, 'a');
    const struct {
        const char *name;
        std::string title;
        QString kept;
    } cases[] = {
        {"ASCII", std::string(3000, 'a'), QString(1024, u'a')},
        {"two-byte characters", [] { std::string t; for (int i = 0; i < 600; ++i) t += "\xC3\xA9"; return t; }(),
         QString(512, QChar(0xE9))},
        {"a three-byte character across the edge", a1023 + "\xE2\x82\xAC" + "tail", QString(1023, u'a')},
        {"a pair across the edge", a1022 + "\xF0\x9F\x98\x80", QString(1022, u'a')},
        {"a pair that ends on the edge", a1022.substr(2) + "\xF0\x9F\x98\x80" + "zz",
         QString(1020, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"white space before", std::string(5000, ' ') + "News", QStringLiteral("News")},
        {"entities", [] { std::string t; for (int i = 0; i < 2000; ++i) t += "&amp;lt;"; return t; }(),
         QString(1024, u'<')},
        {"exactly the most", std::string(1024, 'b'), QString(1024, u'b')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        guide::GuideCut cut;
        cut.now = kNow;
        const guide::GuideMap map = scan(programme("a", kNow, kNow + 60, c.title), cut);
        EXPECT_EQ(titles(map, "a"), QStringList{c.kept});
        EXPECT_LE(titles(map, "a").value(0).toUtf8().size(), guide::kMaxTitleBytes);
    }
}

TEST(GuideScan, HeldTitleTextIsBoundedAndWhatFindsNoRoomIsDropped)
{
    // Titles of 100 bytes take 200 as text and 100 as the raw bytes that find them
    // again: three fit in 1,000. A fourth new title is dropped, a held one is still kept.
    const auto titled = [](int i) { return std::string(99, char('A' + i)) + std::to_string(i); };
    std::string doc;
    for (int i = 0; i < 6; ++i)
        doc += programme("a", kNow + i * 60, kNow + i * 60 + 60, titled(i));
    doc += programme("b", kNow, kNow + 60, titled(1)) + programme("b", kNow + 60, kNow + 120, "");
    guide::GuideCut told;
    told.now = kNow;
    told.maxTextBytes = 1000;
    guide::GuideCut later = told;
    later.channelsLater = true;
    for (const guide::GuideCut &cut : {told, later}) {
        SCOPED_TRACE(cut.channelsLater ? "told later" : "told first");
        guide::GuideScanner scanner(cut);
        lunor::test::feedInPieces(doc, {13}, [&](QByteArrayView piece) { scanner.feed(piece); });
        if (cut.channelsLater)
            scanner.tell({}, std::nullopt);
        const guide::GuideMap map = scanner.finish();
        EXPECT_EQ(titles(map, "a"),
                  (QStringList{QString::fromStdString(titled(0)), QString::fromStdString(titled(1)),
                               QString::fromStdString(titled(2))}));
        EXPECT_EQ(titles(map, "b"), (QStringList{QString::fromStdString(titled(1)), QString()}));
        EXPECT_EQ(scanner.dropped(), 3u);
    }
}

TEST(GuideScan, AGuideOfLongDistinctTitlesStaysWithinItsTextBudget)
{
    // The hostile shape at a small scale: every programme its own title of 1.5 KB, far
    // more than the budget holds. What is kept holds at most the budget, each title cut
    // to the most a title may be; the rest is dropped and counted.
    const int channels = 20, perChannel = 300;
    std::string doc;
    doc.reserve(std::size_t(channels * perChannel) * 1700);
    for (int c = 0; c < channels; ++c) {
        const std::string id = "ch" + std::to_string(c);
        for (int p = 0; p < perChannel; ++p) {
            std::string title = id + "-" + std::to_string(p) + " ";
            title.resize(1536, 'x');
            doc += programme(id, kNow - 3000 + p * 120, kNow - 3000 + p * 120 + 120, title);
        }
    }
    guide::GuideCut cut;
    cut.now = kNow;
    cut.maxTextBytes = 2u << 20;
    guide::GuideScanner scanner(cut);
    lunor::test::feedInPieces(doc, {64 * 1024}, [&](QByteArrayView piece) { scanner.feed(piece); });
    const guide::GuideMap map = scanner.finish();
    std::size_t kept = 0, textBytes = 0;
    QSet<const QChar *> seen;
    for (const lunor::EpgList &list : map) {
        for (const lunor::EPG &entry : *list) {
            ++kept;
            EXPECT_EQ(entry.title().toUtf8().size(), guide::kMaxTitleBytes);
            if (!seen.contains(entry.title().constData())) {
                seen.insert(entry.title().constData());
                textBytes += std::size_t(entry.title().size()) * sizeof(QChar);
            }
        }
    }
    EXPECT_LE(textBytes, cut.maxTextBytes);
    EXPECT_GT(textBytes, cut.maxTextBytes / 2);
    EXPECT_EQ(kept + scanner.dropped(), std::size_t(channels * perChannel));
    EXPECT_GT(scanner.dropped(), 0u);
}
