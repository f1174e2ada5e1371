// The guide service's pure parts: which texts are guide addresses, XMLTV times, and
// reading programmes out of a document.

#include "services/epg_service.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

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

} // namespace
