// The guide service's pure parts: which texts are guide addresses, XMLTV times, and
// reading programmes out of a document.

#include "services/epg_service.h"
#include "utils/text_decoding.h"

#include "support/pieces.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace lunor;

namespace {

// Runs the test in a fixed local zone, 5 h 30 min ahead of UTC, so that local time
// and UTC give different instants.
class ScopedLocalZone {
public:
    explicit ScopedLocalZone(const char *posixZone)
    {
        if (const char *tz = std::getenv("TZ"))
            m_previous = tz;
        setenv("TZ", posixZone, 1);
        tzset();
    }
    ~ScopedLocalZone()
    {
        if (m_previous)
            setenv("TZ", m_previous->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_previous;
};

QString localSeconds(int y, int mo, int d, int h, int mi, int s)
{
    return QString::number(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch());
}

QString utcSeconds(int y, int mo, int d, int h, int mi, int s)
{
    return QString::number(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch());
}

TEST(EpgParsing, OnlyHttpAndHttpsAddressesWithAHostAreFetched)
{
    const struct {
        const char *text;
        bool fetchable;
    } cases[] = {
        {"http://guides.example/uk.xml", true},
        {"https://guides.example/uk.xml?key=1", true},
        {"  https://guides.example/uk.xml \n", true}, // trimmed for the test
        {"HTTP://guides.example/uk.xml", true},
        {"news24.uk", false}, // a panel guide channel id
        {"ftp://guides.example/uk.xml", false},
        {"file:///etc/hostname", false},
        {"http://", false},
        {"http:///path.xml", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EpgService::isFetchable(QString::fromUtf8(c.text)), c.fetchable) << c.text;
}

TEST(EpgParsing, XmltvTimesBecomeEpochSeconds)
{
    const ScopedLocalZone zone("IST-5:30");
    const QString plus = utcSeconds(2024, 3, 1, 19, 0, 0);
    const struct {
        const char *text;
        QString expected;
    } cases[] = {
        {"20240301200000 +0100", plus},
        {"20240301200000+0100", plus},
        {"20240301200000 +01:00", plus},
        {"20240301200000 -0530", utcSeconds(2024, 3, 2, 1, 30, 0)},
        {"20240301200000 +0000", utcSeconds(2024, 3, 1, 20, 0, 0)},
        // A trailing Z is UTC, as XMLTV means it.
        {"20240301200000 Z", utcSeconds(2024, 3, 1, 20, 0, 0)},
        {"20240301200000Z", utcSeconds(2024, 3, 1, 20, 0, 0)},
        // No offset, or fewer than four offset digits: local time.
        {"20240301200000", localSeconds(2024, 3, 1, 20, 0, 0)},
        {"20240301200000 +01", localSeconds(2024, 3, 1, 20, 0, 0)},
        {"20240301200000 EST", localSeconds(2024, 3, 1, 20, 0, 0)},
        // Unchanged: epoch numbers, other forms, impossible dates.
        {"1709323200", QStringLiteral("1709323200")},
        {"-5", QStringLiteral("-5")},
        {"202403012000001", QStringLiteral("202403012000001")},
        {"2024-03-01", QStringLiteral("2024-03-01")},
        {"20241301200000 +0000", QStringLiteral("20241301200000 +0000")},
        {"2024030120000", QStringLiteral("2024030120000")},
        {"", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EpgService::normalizeTimestamp(QString::fromUtf8(c.text)), c.expected) << c.text;
    // Local time really differs from UTC here.
    EXPECT_NE(localSeconds(2024, 3, 1, 20, 0, 0), utcSeconds(2024, 3, 1, 20, 0, 0));
}

TEST(EpgParsing, ProgrammesWithATitleAreReadInDocumentOrder)
{
    const QString document = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE tv SYSTEM "xmltv.dtd">
<tv>
  <channel id="a"><display-name>A</display-name></channel>
  <programme start="20240301200000 +0100" stop="20240301210000 +0100" channel="a">
    <category>News</category>
    <title lang="en">Tom &amp; <b>Jerry</b></title>
    <title lang="de">Tom und Jerry</title>
  </programme>
  <programme start="20240301210000 +0100" stop="20240301220000 +0100" channel="a"><title></title></programme>
  <programme channel="a"><title>   </title></programme>
  <programme start="1709323200" stop="1709326800"><desc>no title</desc></programme>
  <schedule><programme start="20240301230000Z"><title><![CDATA[Late <Show>]]></title></programme></schedule>
</tv>
)");
    const std::vector<EPG> entries = EpgService::parseXmlIsolate(document);
    ASSERT_EQ(entries.size(), 3u);

    EXPECT_EQ(entries[0].title(), QStringLiteral("Tom & Jerry")); // all text of the first title
    EXPECT_EQ(entries[0].start(), utcSeconds(2024, 3, 1, 19, 0, 0));
    EXPECT_EQ(entries[0].stopMs(), QDateTime(QDate(2024, 3, 1), QTime(20, 0), QTimeZone::utc()).toMSecsSinceEpoch());

    EXPECT_EQ(entries[1].title(), QStringLiteral("   ")); // blanks are a title, untrimmed
    EXPECT_EQ(entries[1].start(), QString());
    EXPECT_FALSE(entries[1].startMs().has_value());

    EXPECT_EQ(entries[2].title(), QStringLiteral("Late <Show>"));
    EXPECT_EQ(entries[2].start(), utcSeconds(2024, 3, 1, 23, 0, 0));
    EXPECT_EQ(entries[2].stop(), QString());
}

TEST(EpgParsing, UndeclaredEntitiesAreReadAsText)
{
    // The common HTML entities are their characters; any other undeclared entity stays
    // as written. Neither makes the document unreadable.
    const std::vector<std::pair<const char *, QString>> titles = {
        {"News&nbsp;24", QString::fromUtf8("News\u00A024")},
        {"Caf&eacute; &copy; &hellip; &mdash; &rsquo;s", QString::fromUtf8("Caf\u00E9 \u00A9 \u2026 \u2014 \u2019s")},
        {"&yuml;&Agrave;&iexcl;", QString::fromUtf8("\u00FF\u00C0\u00A1")},
        {"A &madeup; B &amp; &lt;C&gt; &#39;", QStringLiteral("A &madeup; B & <C> '")},
        {"&NBSP;", QStringLiteral("&NBSP;")}, // entity names are case-sensitive
        {"A &nbsp B", QString()},             // without its ";" it is no entity: not well-formed
    };
    for (const auto &[title, expected] : titles) {
        const QString document = QStringLiteral("<tv><programme start=\"1\"><title>%1</title></programme></tv>")
                                     .arg(QString::fromUtf8(title));
        if (expected.isNull()) {
            EXPECT_THROW(EpgService::parseXmlIsolate(document), EpgParseError) << title;
            continue;
        }
        const std::vector<EPG> entries = EpgService::parseXmlIsolate(document);
        ASSERT_EQ(entries.size(), 1u) << title;
        EXPECT_EQ(entries[0].title(), expected) << title;
    }
}

TEST(EpgParsing, ADocumentThatIsNotWellFormedIsAnError)
{
    const char *documents[] = {
        "",
        "<tv><programme start=\"1\"><title>A</title></tv>",
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Not a guide</title></head></html>",
        "moved\n",
        "<tv><programme><title>A &nbsp; B</title></tv>",
    };
    for (const char *document : documents)
        EXPECT_THROW(EpgService::parseXmlIsolate(QString::fromUtf8(document)), EpgParseError) << document;
    EXPECT_TRUE(EpgService::parseXmlIsolate(QStringLiteral("<tv/>")).empty());
}

// What a guide body comes to, in a form that compares entry by entry.
struct Reading
{
    EpgReader::Outcome outcome = EpgReader::Outcome::Malformed;
    bool hasText = false;
    std::vector<std::tuple<QString, QString, QString>> entries; // start, stop, title
    std::size_t dropped = 0;
    qint64 bytes = 0;

    bool operator==(const Reading &) const = default;
};

void PrintTo(const Reading &r, std::ostream *out)
{
    *out << "outcome " << int(r.outcome) << ", text " << r.hasText << ", " << r.entries.size() << " entries, "
         << r.dropped << " dropped, " << r.bytes << " bytes";
    for (const auto &[start, stop, title] : r.entries)
        *out << "\n  [" << start.toStdString() << " " << stop.toStdString() << " " << title.toStdString() << "]";
}

Reading reading(EpgReader::Result result)
{
    Reading r{result.outcome, result.hasText, {}, result.dropped, result.bytes};
    for (const EPG &e : result.entries)
        r.entries.emplace_back(e.start(), e.stop(), e.title());
    return r;
}

// The whole body as the guide service read it before it read bodies as they arrive:
// decoded whole, then parsed whole.
Reading readWhole(const std::string &body, const QByteArray &contentType)
{
    Reading r;
    const std::optional<QString> text =
        decodeBody(QByteArray::fromStdString(body), contentType, TextRule::ExternalGuide);
    if (!text) {
        r.outcome = EpgReader::Outcome::Undecodable;
        return r;
    }
    r.hasText = !text->isEmpty();
    try {
        for (const EPG &e : EpgService::parseXmlIsolate(*text))
            r.entries.emplace_back(e.start(), e.stop(), e.title());
        r.outcome = EpgReader::Outcome::Entries;
    } catch (const EpgParseError &) {
        r.outcome = EpgReader::Outcome::Malformed;
    }
    return r;
}

Reading readInPieces(const std::string &body, const QByteArray &contentType, const std::vector<std::size_t> &sizes,
                     qint64 maxKeptBytes = EpgService::kCacheBytes)
{
    EpgReader reader(contentType, maxKeptBytes);
    test::feedInPieces(body, sizes, [&](QByteArrayView piece) { reader.feed(piece); });
    return reading(reader.finish());
}

template<class List>
std::string pick(std::mt19937 &random, const List &list)
{
    return list[random() % std::size(list)];
}

// Random guide texts: titles with entities (declared, HTML, unknown), CDATA, comments,
// nested markup, characters of one to four UTF-8 bytes and a Latin-1 byte.
std::string randomText(std::mt19937 &random)
{
    static const char *const pieces[] = {
        "News",  "Tom &amp; Jerry", "Caf&eacute;", "&madeup;",      "&#233;&#x20AC;", "<![CDATA[<Late> & ]]>",
        "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x93\xBA", "\xE9", "   ", "<!-- c -->", "<b>bold</b>", "&lt;x&gt;"};
    std::string text;
    for (int n = int(random() % 4); n > 0; --n)
        text += pick(random, pieces);
    return text;
}

std::string randomProgramme(std::mt19937 &random, int depth)
{
    static const char *const times[] = {"20240301200000 +0100", "20240301200000", "20240301200000Z",
                                        "1709323200",           "",               "not a time",
                                        "2024 03 01 20 00 00 -0530"};
    std::string p = "<programme";
    if (random() % 5)
        p += " start=\"" + pick(random, times) + "\"";
    if (random() % 3)
        p += " stop=\"" + pick(random, times) + "\"";
    p += " channel=\"a\">";
    for (int n = int(random() % 4); n > 0; --n) {
        switch (random() % 6) {
        case 0:
        case 1:
            p += "<title lang=\"en\">" + randomText(random) + "</title>";
            break;
        case 2:
            p += "<category>News</category>";
            break;
        case 3:
            p += "<desc>" + randomText(random) + "</desc>";
            break;
        case 4:
            p += depth < 2 ? randomProgramme(random, depth + 1) : std::string("<title/>");
            break;
        default:
            p += "\n  ";
            break;
        }
    }
    return p + "</programme>\n";
}

std::string randomGuide(std::mt19937 &random)
{
    std::string d;
    if (random() % 6 == 0)
        d += random() % 2 ? "\xEF\xBB\xBF" : "\xEF\xBB\xBF\xEF\xBB\xBF";
    if (random() % 2)
        d += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (random() % 3 == 0)
        d += "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n";
    d += "<tv>\n";
    for (int n = int(random() % 30); n > 0; --n) {
        switch (random() % 8) {
        case 0:
            d += "<channel id=\"a\"><display-name>" + randomText(random) + "</display-name></channel>\n";
            break;
        case 1:
            d += "<schedule>" + randomProgramme(random, 1) + "</schedule>";
            break;
        default:
            d += randomProgramme(random, 0);
            break;
        }
    }
    d += "</tv>\n";
    switch (random() % 12) {
    case 0: // cut short
        d.resize(random() % (d.size() + 1));
        break;
    case 1: // a stray byte
        d.insert(random() % (d.size() + 1), 1, "<&\x80\xC3"[random() % 4]);
        break;
    case 2:
        d += "junk";
        break;
    default:
        break;
    }
    return d;
}

TEST(EpgParsing, AGuideReadAsItArrivesReadsAsTheWholeBody)
{
    // A differential run: random bodies under every charset rule, random piece sizes
    // (one byte included); reading the pieces as they come must give exactly what
    // decoding and parsing the whole body gives: the same outcome, the same entries in
    // the same order.
    const QByteArray contentTypes[] = {"application/xml; charset=utf-8", "text/xml", "text/xml; charset=latin1",
                                       "text/xml; charset=us-ascii", "text/xml; charset=koi8-r"};
    std::mt19937 random(20240301);
    std::map<EpgReader::Outcome, int> outcomes;
    for (int round = 0; round < 3000; ++round) {
        const std::string body = round == 0 ? std::string() : randomGuide(random);
        const QByteArray &contentType = contentTypes[random() % std::size(contentTypes)];
        const Reading whole = readWhole(body, contentType);
        const Reading pieces = readInPieces(body, contentType, test::randomPieceSizes(random));
        EXPECT_EQ(pieces.outcome, whole.outcome) << "round " << round << " (" << contentType.constData() << "):\n" << body;
        EXPECT_EQ(pieces.hasText, whole.hasText) << "round " << round;
        EXPECT_EQ(pieces.entries, whole.entries) << "round " << round << ":\n" << body;
        ++outcomes[whole.outcome];
        if (HasFailure())
            break;
    }
    // Every outcome is met often.
    EXPECT_GT(outcomes[EpgReader::Outcome::Entries], 1000);
    EXPECT_GT(outcomes[EpgReader::Outcome::Malformed], 100);
    EXPECT_GT(outcomes[EpgReader::Outcome::Undecodable], 100);

    // One body cut in two at every place: marks, a four-byte character, an entity.
    const std::string body = "\xEF\xBB\xBF\xEF\xBB\xBF<tv><programme start=\"20240301200000 +0100\"><title>"
                             "\xF0\x9F\x93\xBA &amp; Caf\xC3\xA9 &eacute;</title></programme></tv>";
    const Reading whole = readWhole(body, "text/xml; charset=utf-8");
    ASSERT_EQ(whole.entries.size(), 1u);
    for (std::size_t edge = 0; edge <= body.size(); ++edge)
        EXPECT_EQ(readInPieces(body, "text/xml; charset=utf-8", {edge, body.size()}), reading([&] {
                      EpgReader reader("text/xml; charset=utf-8", EpgService::kCacheBytes);
                      reader.feed(QByteArrayView(body.data(), qsizetype(body.size())));
                      return reader.finish();
                  }()))
            << edge;
    EXPECT_EQ(readInPieces(body, "text/xml; charset=utf-8", {1}).entries, whole.entries);
}

TEST(EpgParsing, AGuideKeepsAtMostItsBoundInBytes)
{
    // Each entry costs its size, each distinct title its text once: past the bound the
    // programme that does not fit and every later one are dropped, in pieces or whole.
    std::string body = "<tv>";
    for (int i = 0; i < 40; ++i)
        body += "<programme start=\"" + std::to_string(1709323200 + i * 60) + "\"><title>" +
                (i % 2 ? "Same" : "T" + std::to_string(i)) + "</title></programme>";
    body += "</tv>";
    const qint64 bound = 20 * qint64(sizeof(EPG)) + 10 * 40;
    const Reading whole = readInPieces(body, "text/xml", {body.size()}, bound);
    ASSERT_EQ(whole.outcome, EpgReader::Outcome::Entries);
    EXPECT_LE(whole.bytes, bound);
    EXPECT_GT(whole.bytes, bound - qint64(sizeof(EPG)) - 40);
    EXPECT_GT(whole.entries.size(), 10u);
    EXPECT_EQ(whole.entries.size() + whole.dropped, 40u);
    for (std::size_t i = 0; i < whole.entries.size(); ++i) // the head of the document is kept
        EXPECT_EQ(std::get<0>(whole.entries[i]), QString::number(1709323200 + qint64(i) * 60));
    for (const std::size_t size : {1u, 7u, 64u})
        EXPECT_EQ(readInPieces(body, "text/xml", {size}, bound), whole) << size;

    // Unbounded, the same titles are one text.
    EpgReader reader("text/xml", EpgService::kCacheBytes);
    reader.feed(QByteArrayView(body.data(), qsizetype(body.size())));
    const EpgReader::Result all = reader.finish();
    ASSERT_EQ(all.entries.size(), 40u);
    EXPECT_EQ(all.dropped, 0u);
    EXPECT_EQ(all.entries[1].title().constData(), all.entries[39].title().constData());
}

} // namespace
