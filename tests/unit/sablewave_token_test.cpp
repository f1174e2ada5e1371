// The panel client's pure parts: the session token, the two address encodings, the
// origin rule and the addresses built from them.

#include "services/sablewave_backend.h"
#include "services/sablewave_logic.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

using lunor::Json;
using lunor::PanelCredentials;
using lunor::SablewaveBackend;

namespace {

std::optional<PanelCredentials> decode(const QString &token)
{
    return SablewaveBackend::creds(Json::object({{"token", token}}));
}

QString base64Url(const QByteArray &bytes, bool padded = true)
{
    return QString::fromLatin1(bytes.toBase64(padded ? QByteArray::Base64UrlEncoding
                                                     : QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

class OriginOverride : public ::testing::Test {
protected:
    void TearDown() override { SablewaveBackend::setOriginForTests(QUrl()); }
};

} // namespace

TEST(SablewaveToken, RoundTripKeepsEveryCharacter)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"demo", "lunor-demo"},
        {QString::fromUtf8("jürgen dö/%+&"), QString::fromUtf8("s3cr/t %+& 'é")},
        {"quote\"back\\slash", "tab\tnew\nline\x01"},
        {QString::fromUtf8("日本語 ✓"), ""},
        {"", ""},
    };
    for (const auto &[user, password] : cases) {
        const QString token = SablewaveBackend::token(user, password);
        const auto credentials = decode(token);
        ASSERT_TRUE(credentials.has_value()) << token.toStdString();
        EXPECT_EQ(credentials->user, user);
        EXPECT_EQ(credentials->pass, password);
        // The JSON inside: "u" first, compact, non-ASCII unescaped.
        const QByteArray json = QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding);
        EXPECT_EQ(json, Json::object({{"u", user}, {"p", password}}).serialize());
        EXPECT_TRUE(json.startsWith("{\"u\":"));
        EXPECT_EQ(token.size(), 4 * qsizetype(std::ceil(json.size() / 3.0)));
        EXPECT_FALSE(token.contains('+') || token.contains('/'));
    }
    EXPECT_EQ(SablewaveBackend::token("", ""), "eyJ1IjoiIiwicCI6IiJ9"); // 15 bytes of JSON, 20 characters
    EXPECT_EQ(SablewaveBackend::token("ab", "c").size(), 24);          // {"u":"ab","p":"c"}: 18 bytes
}

TEST(SablewaveToken, PaddingIsOptionalAndEitherAlphabetReads)
{
    const QByteArray json = R"({"u":"jö>?","p":"~~~"})"; // encodes with '-' / '_' and padding
    const QString padded = base64Url(json);
    ASSERT_TRUE(padded.endsWith('='));
    ASSERT_TRUE(padded.contains('-') || padded.contains('_'));
    for (const QString &token : {padded, base64Url(json, false), QString::fromLatin1(json.toBase64())}) {
        const auto credentials = decode(token);
        ASSERT_TRUE(credentials.has_value()) << token.toStdString();
        EXPECT_EQ(credentials->user, QString::fromUtf8("jö>?"));
        EXPECT_EQ(credentials->pass, "~~~");
    }
}

TEST(SablewaveToken, WhatDoesNotDecodeGivesNoCredentials)
{
    const QString good = SablewaveBackend::token("u", "p");
    const std::vector<std::pair<const char *, Json>> cases = {
        {"no token", Json::object()},
        {"token null", Json::object({{"token", nullptr}})},
        {"token a number", Json::object({{"token", 5}})},
        {"empty token", Json::object({{"token", ""}})},
        {"bad base64 character", Json::object({{"token", good.left(4) + "*" + good.mid(5)}})},
        {"white space inside", Json::object({{"token", good.left(4) + " " + good.mid(4)}})},
        {"impossible length", Json::object({{"token", good + "A"}})},
        {"non-ASCII", Json::object({{"token", QString::fromUtf8("é") + good}})},
        {"JSON array", Json::object({{"token", base64Url(R"(["u","p"])")}})},
        {"JSON text", Json::object({{"token", base64Url(R"("up")")}})},
        {"not JSON", Json::object({{"token", base64Url("u:p")}})},
        {"not UTF-8", Json::object({{"token", base64Url("{\"u\":\"\xff\xfe\",\"p\":\"x\"}")}})},
        {"overlong UTF-8", Json::object({{"token", base64Url("{\"u\":\"\xc0\xaf\",\"p\":\"x\"}")}})},
    };
    for (const auto &[what, body] : cases)
        EXPECT_FALSE(SablewaveBackend::creds(body).has_value()) << what;
    // A body whose other fields are odd still reads its token.
    EXPECT_TRUE(SablewaveBackend::creds(Json::object({{"x", Json::array()}, {"token", good}})).has_value());
}

TEST(SablewaveEncoding, PathComponentAndQueryFieldTables)
{
    struct Case {
        const char *text;
        const char *path;
        const char *query;
    };
    const Case cases[] = {
        {"plain-Text_9.~", "plain-Text_9.~", "plain-Text_9.~"},
        {"a b", "a%20b", "a+b"},
        {"a/b", "a%2Fb", "a%2Fb"},
        {"50%+", "50%25%2B", "50%25%2B"},
        {"&=?#", "%26%3D%3F%23", "%26%3D%3F%23"},
        {"!*'()", "!*'()", "%21%2A%27%28%29"},
        {"é", "%C3%A9", "%C3%A9"},
        {"✓", "%E2%9C%93", "%E2%9C%93"},
        {"", "", ""},
        {"\n", "%0A", "%0A"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SablewaveBackend::encodePathComponent(QString::fromUtf8(c.text)), QByteArray(c.path)) << c.text;
        EXPECT_EQ(SablewaveBackend::encodeQueryField(QString::fromUtf8(c.text)), QByteArray(c.query)) << c.text;
    }
}

TEST_F(OriginOverride, OnlyHttpsOrLoopbackHttpOrigins)
{
    const std::vector<std::pair<const char *, bool>> cases = {
        {"https://panel.example", true},
        {"https://panel.example:8443/", true},
        {"HTTPS://Panel.Example", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.5.6.7", true},
        {"http://[::1]:9000", true},
        {"http://localhost:1234", true},
        {"http://panel.example", false},
        {"http://10.0.0.1", false},
        {"ftp://127.0.0.1", false},
        {"file:///etc/passwd", false},
        {"https://user:pass@panel.example", false},
        {"https://panel.example/base", false},
        {"https://panel.example/?q=1", false},
        {"https://panel.example/#f", false},
        {"panel.example", false},
        {"", false},
    };
    for (const auto &[text, accepted] : cases)
        EXPECT_EQ(SablewaveBackend::isAcceptableOrigin(QUrl(QString::fromLatin1(text))), accepted) << text;

    EXPECT_FALSE(SablewaveBackend::setOriginForTests(QUrl("http://panel.example")));
    ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl("HTTPS://Panel.Example:8443/")));
    EXPECT_EQ(SablewaveBackend::origin().toString(), "https://panel.example:8443");
}

TEST_F(OriginOverride, AddressesCarryEncodedCredentialsAndIds)
{
    ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl("https://p.example")));
    const QString user = QString::fromUtf8("jürgen dö/%+&");
    const QString password = QString::fromUtf8("s3cr/t %+& 'é");

    const QUrl api = SablewaveBackend::api(user, password, {{"action", "get_series_info"}, {"series_id", "7 /&"}});
    EXPECT_EQ(api.toEncoded(),
              "https://p.example/player_api.php?username=j%C3%BCrgen+d%C3%B6%2F%25%2B%26"
              "&password=s3cr%2Ft+%25%2B%26+%27%C3%A9&action=get_series_info&series_id=7+%2F%26");

    lunor::SwEpisode episode;
    episode.id = "9/0?1";
    episode.extension = "m#v";
    EXPECT_EQ(lunor::sablewave_logic::episodeUrl(user, password, episode),
              "https://p.example/series/j%C3%BCrgen%20d%C3%B6%2F%25%2B%26/s3cr%2Ft%20%25%2B%26%20'%C3%A9/"
              "9%2F0%3F1.m%23v");
    // Five path segments whatever the credentials hold.
    const QUrl parsed(lunor::sablewave_logic::episodeUrl(user, password, episode));
    EXPECT_EQ(parsed.path(QUrl::FullyEncoded).count('/'), 4);
    EXPECT_FALSE(parsed.hasQuery());
    EXPECT_FALSE(parsed.hasFragment());
}
