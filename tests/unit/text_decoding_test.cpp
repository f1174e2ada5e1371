// The three text rules for response bodies, as one table: each rule against each kind
// of declared charset, with bytes that the charset allows and bytes that it does not.

#include "utils/text_decoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

using namespace lunor;

namespace {

const QByteArray kUtf8 = "Caf\xC3\xA9 \xE2\x82\xAC";  // "Café €" in UTF-8
const QByteArray kLatin1 = "Caf\xE9";                 // "Café" in Latin-1 (not UTF-8)
const QByteArray kAscii = "{\"name\":\"News 24\"}";
const QString kUtf8Text = QStringLiteral("Caf\u00E9 \u20AC");
const QString kUtf8AsLatin1 = QString::fromLatin1(kUtf8);
const QString kLatin1Text = QStringLiteral("Caf\u00E9");
const QString kLenientLatin1 = QStringLiteral("Caf\uFFFD");

struct Row
{
    const char *name;
    TextRule rule;
    QByteArray contentType;
    QByteArray body;
    std::optional<QString> expected; // nullopt: the body must be refused
};

std::vector<Row> rows()
{
    using R = TextRule;
    const auto no = std::optional<QString>();
    const QString ascii = QString::fromLatin1(kAscii);
    return {
        // Panel JSON replies.
        {"panel utf-8 valid", R::PanelReply, "application/json; charset=utf-8", kUtf8, kUtf8Text},
        {"panel utf-8 invalid", R::PanelReply, "application/json; charset=UTF-8", kLatin1, no},
        {"panel latin-1 valid", R::PanelReply, "text/plain; charset=ISO-8859-1", kLatin1, kLatin1Text},
        {"panel latin-1 takes UTF-8 bytes as they are", R::PanelReply, "application/json;charset=latin1", kUtf8, kUtf8AsLatin1},
        {"panel ascii valid", R::PanelReply, "application/json; charset=us-ascii", kAscii, ascii},
        {"panel ascii invalid", R::PanelReply, "application/json; charset=\"US-ASCII\"", kUtf8, no},
        {"panel none json valid", R::PanelReply, "application/json", kUtf8, kUtf8Text},
        {"panel none json invalid", R::PanelReply, "application/json", kLatin1, no},
        {"panel none html is UTF-8 too", R::PanelReply, "text/html", kUtf8, kUtf8Text},
        {"panel none html invalid", R::PanelReply, "text/html", kLatin1, no},
        {"panel no content type", R::PanelReply, "", kUtf8, kUtf8Text},
        {"panel unknown is latin-1", R::PanelReply, "application/json; charset=windows-1252", kLatin1, kLatin1Text},
        {"panel unknown never fails", R::PanelReply, "text/plain; charset=x-made-up", kUtf8, kUtf8AsLatin1},
        {"panel utf-8 BOM dropped", R::PanelReply, "application/json", "\xEF\xBB\xBF" + kAscii, ascii},
        {"panel truncated sequence", R::PanelReply, "application/json", kUtf8.chopped(1), no},
        {"panel overlong encoding", R::PanelReply, "application/json", "\xC0\xAF", no},
        {"panel encoded surrogate", R::PanelReply, "application/json", "\xED\xA0\x80", no},

        // The panel's guide document: UTF-8 whatever is declared, never a failure.
        {"guide utf-8 valid", R::GuideDocument, "application/xml; charset=utf-8", kUtf8, kUtf8Text},
        {"guide utf-8 invalid replaced", R::GuideDocument, "application/xml; charset=utf-8", kLatin1, kLenientLatin1},
        {"guide latin-1 declared still UTF-8", R::GuideDocument, "text/xml; charset=iso-8859-1", kUtf8, kUtf8Text},
        {"guide latin-1 declared invalid replaced", R::GuideDocument, "text/xml; charset=iso-8859-1", kLatin1, kLenientLatin1},
        {"guide ascii declared", R::GuideDocument, "text/xml; charset=us-ascii", kUtf8, kUtf8Text},
        {"guide ascii declared invalid", R::GuideDocument, "text/xml; charset=us-ascii", kLatin1, kLenientLatin1},
        {"guide none", R::GuideDocument, "text/xml", kUtf8, kUtf8Text},
        {"guide none invalid", R::GuideDocument, "", kLatin1, kLenientLatin1},
        {"guide unknown", R::GuideDocument, "text/xml; charset=koi8-r", kUtf8, kUtf8Text},
        {"guide unknown invalid", R::GuideDocument, "text/xml; charset=koi8-r", kLatin1, kLenientLatin1},
        {"guide BOM dropped", R::GuideDocument, "", "\xEF\xBB\xBF<tv/>", QStringLiteral("<tv/>")},

        // External guide addresses.
        {"external utf-8 valid", R::ExternalGuide, "application/xml; charset=utf-8", kUtf8, kUtf8Text},
        {"external utf-8 invalid", R::ExternalGuide, "application/xml; charset=utf8", kLatin1, no},
        {"external latin-1 valid", R::ExternalGuide, "text/xml; charset=ISO8859-1", kLatin1, kLatin1Text},
        {"external latin-1 takes any bytes", R::ExternalGuide, "text/xml; charset=latin1", kUtf8, kUtf8AsLatin1},
        {"external ascii valid", R::ExternalGuide, "text/xml; charset=ascii", kAscii, ascii},
        {"external ascii invalid", R::ExternalGuide, "text/xml; charset=us-ascii", kLatin1, no},
        {"external none is latin-1", R::ExternalGuide, "text/xml", kLatin1, kLatin1Text},
        {"external none reads UTF-8 bytes as latin-1", R::ExternalGuide, "application/xml", kUtf8, kUtf8AsLatin1},
        {"external unknown is latin-1", R::ExternalGuide, "text/xml; charset=koi8-r", kLatin1, kLatin1Text},
        {"external unknown never fails", R::ExternalGuide, "text/xml; charset=koi8-r", kUtf8, kUtf8AsLatin1},
        {"external utf-8 BOM dropped", R::ExternalGuide, "text/xml; charset=utf-8", "\xEF\xBB\xBF<tv/>", QStringLiteral("<tv/>")},
    };
}

} // namespace

TEST(TextDecoding, RulesTable)
{
    for (const Row &row : rows()) {
        const std::optional<QString> got = decodeBody(row.body, row.contentType, row.rule);
        ASSERT_EQ(got.has_value(), row.expected.has_value()) << row.name;
        if (got) {
            EXPECT_EQ(*got, *row.expected) << row.name;
        }
    }
}

TEST(TextDecoding, EmptyBodyIsEmptyTextUnderEveryRule)
{
    for (TextRule rule : {TextRule::PanelReply, TextRule::GuideDocument, TextRule::ExternalGuide}) {
        for (const char *type : {"", "application/json", "text/xml; charset=us-ascii", "text/xml; charset=utf-8"}) {
            const auto got = decodeBody(QByteArray(), type, rule);
            ASSERT_TRUE(got.has_value()) << type;
            EXPECT_TRUE(got->isEmpty()) << type;
        }
    }
}

TEST(TextDecoding, InvalidByteDeepInsideALargeBodyIsFound)
{
    QByteArray body(3 * 1024 * 1024 + 5, 'a');
    EXPECT_TRUE(decodeBody(body, "application/json; charset=us-ascii", TextRule::PanelReply));
    EXPECT_TRUE(decodeBody(body, "application/json", TextRule::PanelReply));
    body[body.size() - 2] = char(0xE9);
    EXPECT_FALSE(decodeBody(body, "application/json; charset=us-ascii", TextRule::PanelReply));
    EXPECT_FALSE(decodeBody(body, "application/json", TextRule::PanelReply));
    EXPECT_FALSE(decodeBody(body, "text/xml; charset=us-ascii", TextRule::ExternalGuide));
}

TEST(TextDecoding, CharsetParameter)
{
    const std::vector<std::pair<QByteArray, QByteArray>> cases{
        {"application/json; charset=UTF-8", "utf-8"},
        {"application/json;charset=utf-8", "utf-8"},
        {"text/html; CHARSET = \"ISO-8859-1\" ", "iso-8859-1"},
        {"text/plain; format=flowed; charset=us-ascii; x=y", "us-ascii"},
        {"text/plain; charsetx=utf-8", ""},
        {"text/plain; xcharset=utf-8", ""},
        {"application/json", ""},
        {"", ""},
        {"charset=utf-8", ""}, // the media type itself is not a parameter
        {"text/plain; charset=", ""},
    };
    for (const auto &[type, charset] : cases)
        EXPECT_EQ(charsetOf(type), charset) << type.constData();
}

TEST(TextDecoding, Utf8BytesAreTheTextWheneverGiven)
{
    // Whenever utf8Text gives bytes, decodeBody accepts the body and its text is exactly
    // their UTF-8 decoding; when decodeBody refuses a body, utf8Text gives nothing. Over
    // the table, odd sequences at the edges of UTF-8, and random bytes.
    std::vector<std::pair<QByteArray, QByteArray>> bodies; // content type, body
    for (const Row &row : rows())
        bodies.emplace_back(row.contentType, row.body);
    const QByteArray odd[] = {
        "\xEF\xBB\xBF\xEF\xBB\xBF[1]", // two byte-order marks: the decoder drops both
        "[\"\xEF\xBB\xBF\"]",          // a mark inside the text stays
        "\xEF\xBF\xBE \xEF\xBF\xBF \xEF\xB7\x90 \xF0\x9F\xBF\xBF", // noncharacters
        "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xE0\x80\xAF", "\xED\x9F\xBF",
        "\xEE\x80\x80", "\xC2", "\x80", "\xFF", QByteArray("a\0b", 3), "",
    };
    std::mt19937 random(7);
    std::vector<QByteArray> samples(std::begin(odd), std::end(odd));
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes;
        const int size = int(random() % 12);
        for (int j = 0; j < size; ++j)
            bytes += random() % 3 ? char(0x20 + random() % 0x5F) : char(0x80 + random() % 0x80);
        samples.push_back(bytes);
    }
    for (const QByteArray &sample : samples) {
        for (const char *type : {"application/json", "application/json; charset=utf-8", "text/plain; charset=us-ascii",
                                 "application/json; charset=latin1", "application/json; charset=x-made-up"})
            bodies.emplace_back(type, sample);
    }
    int given = 0;
    for (const auto &[type, body] : bodies) {
        for (TextRule rule : {TextRule::PanelReply, TextRule::GuideDocument, TextRule::ExternalGuide}) {
            const std::optional<QString> text = decodeBody(body, type, rule);
            const std::optional<QByteArrayView> utf8 = utf8Text(body, type, rule);
            if (!utf8)
                continue;
            ++given;
            ASSERT_TRUE(text.has_value()) << type.constData() << " " << body.toHex().constData();
            EXPECT_EQ(*text, QString::fromUtf8(*utf8)) << type.constData() << " " << body.toHex().constData();
        }
    }
    EXPECT_GT(given, 1000);

    // Valid UTF-8 without a charset is given as it stands, after one leading mark.
    const QByteArray withMark = "\xEF\xBB\xBF" + kUtf8;
    EXPECT_EQ(utf8Text(withMark, "application/json", TextRule::PanelReply), QByteArrayView(kUtf8));
    EXPECT_FALSE(utf8Text(kLatin1, "application/json", TextRule::PanelReply));
}
