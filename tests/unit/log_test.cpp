// The log facility: category names and the address redaction that keeps credentials
// out of every log line.

#include "utils/log.h"

#include <gtest/gtest.h>

using namespace lunor;

TEST(Log, CategoryNames)
{
    const std::vector<std::pair<const QLoggingCategory *, const char *>> categories{
        {&lcApi(), "lunor.api"},       {&lcEpg(), "lunor.epg"},     {&lcFavourites(), "lunor.favourites"},
        {&lcPlaylist(), "lunor.playlist"}, {&lcPlayer(), "lunor.player"}, {&lcStore(), "lunor.store"},
        {&lcNet(), "lunor.net"},       {&lcApp(), "lunor.app"},
    };
    for (const auto &[category, name] : categories)
        EXPECT_STREQ(category->categoryName(), name);
}

// Debug lines are written at debug level and shown only when debug logging is on.
TEST(Log, DebugLinesOnlyWhenSwitchedOn)
{
    const QLoggingCategory *categories[] = {&lcApi(), &lcEpg(), &lcFavourites(), &lcPlaylist(),
                                            &lcPlayer(), &lcStore(), &lcNet(), &lcApp()};
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
        for (const QLoggingCategory *c : categories) {
            EXPECT_FALSE(c->isDebugEnabled()) << c->categoryName();
            EXPECT_TRUE(c->isInfoEnabled()) << c->categoryName();
        }
    }
    QLoggingCategory::setFilterRules(QStringLiteral("lunor.*.debug=true"));
    for (const QLoggingCategory *c : categories)
        EXPECT_TRUE(c->isDebugEnabled()) << c->categoryName();
    QLoggingCategory::setFilterRules(QString());
}

TEST(Log, RedactedAddressesKeepNoCredential)
{
    const std::vector<std::pair<QString, QString>> cases{
        // Stream paths: user name and password masked, whatever their case or encoding.
        {"https://p.tv/live/demo/lunor-demo/101.ts", "https://p.tv/live/***/***/101.ts"},
        {"https://p.tv/movie/demo/lunor-demo/2001.mkv", "https://p.tv/movie/***/***/2001.mkv"},
        {"https://p.tv/series/demo/lunor-demo/9001.mp4?token=abc#t=5", "https://p.tv/series/***/***/9001.mp4"},
        {"https://p.tv/timeshift/demo/lunor-demo/60/2026-01-01:10-00/101.ts",
         "https://p.tv/timeshift/***/***/60/2026-01-01:10-00/101.ts"},
        {"https://p.tv/live/j%C3%BCrgen/pa%2Fss%20w%25rd%2B%26/101.m3u8", "https://p.tv/live/***/***/101.m3u8"},
        {"https://p.tv/LIVE/demo/lunor-demo/101.ts", "https://p.tv/LIVE/***/***/101.ts"},
        {"https://p.tv/live/onlyuser", "https://p.tv/live/***"},
        {"https://p.tv/live/demo/secret", "https://p.tv/live/***/***"},
        {"http://127.0.0.1:8080/live//secret/7.ts", "http://127.0.0.1:8080/live/***/***/7.ts"},
        // Query and user info dropped; other paths kept.
        {"https://panel.tv/player_api.php?username=demo&password=lunor-demo&action=get_live_streams",
         "https://panel.tv/player_api.php"},
        {"https://demo:lunor-demo@panel.tv:8443/xmltv.php?username=demo&password=x", "https://panel.tv:8443/xmltv.php"},
        {"http://epg.example.org/guide.xml", "http://epg.example.org/guide.xml"},
        {"https://p.tv", "https://p.tv"},
        {"https://p.tv/lives/demo/secret/1.ts", "https://p.tv/lives/demo/secret/1.ts"},
        {"http://[::1]:9000/live/a/b/1.ts", "http://[::1]:9000/live/***/***/1.ts"},
        // Not an address.
        {"", "<invalid address>"},
        {"not an address", "<invalid address>"},
        {"http://exa mple.com/", "<invalid address>"},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(redactUrl(in), out) << in.toStdString();
        EXPECT_EQ(redactUrl(QUrl(in)), out) << in.toStdString();
    }
    EXPECT_EQ(redactUrl(QUrl()), "<invalid address>");
}

TEST(Log, NoFixtureSecretSurvivesRedaction)
{
    // Credentials with every awkward character, in both places they travel.
    const QString user = QStringLiteral("j\u00FCrgen 2");
    const QString pass = QStringLiteral("p/a%s+s&w'o\u00E9rd");
    QUrl stream(QStringLiteral("https://p.tv"));
    stream.setPath(QStringLiteral("/live/") + QString::fromLatin1(QUrl::toPercentEncoding(user)) + QLatin1Char('/')
                       + QString::fromLatin1(QUrl::toPercentEncoding(pass)) + QStringLiteral("/101.ts"),
                   QUrl::StrictMode);
    QUrl api(QStringLiteral("https://p.tv/player_api.php"));
    api.setQuery(QStringLiteral("username=%1&password=%2")
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(user)),
                          QString::fromLatin1(QUrl::toPercentEncoding(pass))));
    api.setUserName(user);
    api.setPassword(pass);
    for (const QUrl &url : {stream, api}) {
        const QString redacted = redactUrl(url);
        for (const QString &secret : {user, pass, QString::fromLatin1(QUrl::toPercentEncoding(user)),
                                      QString::fromLatin1(QUrl::toPercentEncoding(pass)), QStringLiteral("rgen"),
                                      QStringLiteral("w'o")}) {
            EXPECT_FALSE(redacted.contains(secret)) << redacted.toStdString();
        }
    }
    EXPECT_EQ(redactUrl(stream), "https://p.tv/live/***/***/101.ts");
}

TEST(Log, AddressesForPeopleShowEverythingButThePassword)
{
    const std::vector<std::pair<QString, QString>> cases{
        {"https://p.tv/live/demo/lunor-demo/101.ts", "https://p.tv/live/demo/***/101.ts"},
        {"https://p.tv/timeshift/demo/lunor-demo/60/2026-01-01:10-00/101.m3u8",
         "https://p.tv/timeshift/demo/***/60/2026-01-01:10-00/101.m3u8"},
        {"https://p.tv/series/j%C3%BCrgen/pa%2Fss%20w%25rd/9.mp4#t=5", "https://p.tv/series/j%C3%BCrgen/***/9.mp4#t=5"},
        {"https://p.tv/live/onlyuser", "https://p.tv/live/onlyuser"},
        {"https://panel.tv/xmltv.php?username=demo&password=lunor-demo&x=1",
         "https://panel.tv/xmltv.php?username=demo&password=***&x=1"},
        {"https://panel.tv/xmltv.php?PASSWORD=a&pass%77ord=b", "https://panel.tv/xmltv.php?PASSWORD=***&pass%77ord=***"},
        {"https://demo:lunor-demo@panel.tv:8443/x", "https://demo:***@panel.tv:8443/x"},
        {"https://panel.tv/lives/demo/secret/1.ts", "https://panel.tv/lives/demo/secret/1.ts"},
        {"http://epg.example.org/guide.xml", "http://epg.example.org/guide.xml"},
        {"not an address /live/demo/secret/1.ts", "not an address /live/demo/secret/1.ts"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(maskAddressPassword(in), out) << in.toStdString();
}
