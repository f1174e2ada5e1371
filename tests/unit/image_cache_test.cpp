// The image cache without a network: how long a download is valid, the decode size,
// the provider's image ids, refused addresses and the private on-disk layout.

#include "platform/registry.h"
#include "platform/services.h"
#include "services/image_cache.h"
#include "services/image_cache_provider.h"
#include "utils/clock.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lunor;
using namespace std::chrono_literals;

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The fixed present that the Expires cases are measured against, so they don't depend on the real
// clock.
constexpr qint64 kNow = 1'767'225'600'000LL; // 2026-01-01T00:00:00Z
// Owner, group and other bits (not Qt's "user" bits, which repeat the owner's for us).
constexpr QFile::Permissions kOwnerGroupOther = QFile::Permissions(0x7077);

} // namespace

TEST(ImageCache, ValidityFromCachingHeaders)
{
    // The answer when no header decides, 604800 s. A max-age that is negative or not a number
    // leads here as well.
    const std::chrono::seconds fallback = 7 * 24h;
    struct Case {
        const char *what;
        Headers headers;
        std::chrono::seconds validity;
    };
    // no-cache and no-store give 0 even beside a max-age, and a usable max-age goes before
    // Expires. Expires counts as its distance from kNow, never below 0: 01:00 is 3600 s ahead,
    // while 23:00 the day before would be -3600 and becomes 0. An Expires that can't be read gives
    // 0, not the fallback.
    const Case cases[] = {
        {"a week", {{"Cache-Control", "max-age=604800"}}, 604800s},
        {"ten minutes among other directives", {{"cache-control", "public, max-age=600, immutable"}}, 600s},
        {"upper case", {{"CACHE-CONTROL", "Max-Age=60"}}, 60s},
        {"quoted", {{"Cache-Control", "max-age=\"30\""}}, 30s},
        {"zero", {{"Cache-Control", "max-age=0"}}, 0s},
        {"no-cache wins", {{"Cache-Control", "max-age=600, no-cache"}}, 0s},
        {"no-store", {{"Cache-Control", "no-store"}}, 0s},
        {"garbage max-age is ignored", {{"Cache-Control", "max-age=soon"}}, fallback},
        {"negative max-age is ignored", {{"Cache-Control", "max-age=-5"}}, fallback},
        {"no headers", {}, fallback},
        {"unrelated headers", {{"ETag", "\"a\""}, {"Content-Type", "image/png"}}, fallback},
        {"expires in an hour", {{"Expires", "Thu, 01 Jan 2026 01:00:00 GMT"}}, 3600s},
        {"expired", {{"Expires", "Wed, 31 Dec 2025 23:00:00 GMT"}}, 0s},
        {"unreadable expires means expired", {{"Expires", "0"}}, 0s},
        {"max-age beats expires", {{"Expires", "Thu, 01 Jan 2026 01:00:00 GMT"}, {"Cache-Control", "max-age=60"}}, 60s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imageValidity(c.headers, kNow, fallback).count(), c.validity.count()) << c.what;
}

TEST(ImageCache, TheApplicationSettings)
{
    // Built without arguments, so the checks below pin the defaults that a cache gets when it is
    // given no configuration.
    const ImageCacheConfig config;
    EXPECT_EQ(config.stalePeriod, 2'592'000s); // 30 days
    EXPECT_EQ(config.maxObjects, 200);
    EXPECT_EQ(config.validityCap, 21'600s); // 6 hours
    EXPECT_EQ(config.maxConcurrentDownloads, 10);
    // The key names both the folder and the database file on disk, so changing it would make the
    // cache start empty in a new place.
    EXPECT_STREQ(AppImageCache::kKey, "lunorImageCache");
}

TEST(ImageCache, DecodeSizeIsBoundedByTheDecidingSide)
{
    struct Case {
        QSize original;
        QSize requested;
        QSize decoded;
    };
    // One side of the request decides and the other follows from the original's proportions. For
    // 3000x4000 asked as 100x300 the height decides, so the width is 3000 * 300 / 4000 = 225 and
    // the requested 100 is ignored. With no size asked, the width becomes 800 and the height 4000
    // * 800 / 3000, about 1066.7, rounded to 1067.
    const Case cases[] = {
        {{4000, 3000}, {0, 0}, {800, 600}},     // nothing asked: the width decides, at most 800
        {{400, 300}, {0, 0}, {400, 300}},       // never enlarged
        {{4000, 3000}, {240, 0}, {240, 180}},   // only a width
        {{4000, 3000}, {1000, 600}, {800, 600}}, // wider than high: the width decides, capped
        {{4000, 3000}, {300, 300}, {300, 225}}, // equal: the width decides
        {{3000, 4000}, {100, 300}, {225, 300}}, // higher than wide: the height decides
        {{3000, 4000}, {0, 1200}, {600, 800}},  // only a height, capped
        {{3000, 4000}, {-1, -1}, {800, 1067}},  // the engine's "no size"
        {{QSize()}, {100, 100}, QSize()},       // size unknown: decode as is
    };
    for (const Case &c : cases)
        EXPECT_EQ(CachedImageProvider::decodeSize(c.original, c.requested), c.decoded)
            << c.original.width() << 'x' << c.original.height() << " asked " << c.requested.width() << 'x'
            << c.requested.height();
}

TEST(ImageCache, ProviderIdsCarryAnyAddress)
{
    // Addresses with a space, an escaped slash, a query, a fragment and characters outside ASCII
    // must all come back unchanged from the round trip.
    const QString addresses[] = {
        QStringLiteral("https://img.example.tv/logos/101.png"),
        QStringLiteral("http://127.0.0.1:8080/img/a b.png?x=1&y=%2F#f"),
        QStringLiteral("https://bücher.example/ö/😀.png"),
    };
    for (const QString &a : addresses) {
        const QString source = CachedImageProvider::sourceFor(a);
        ASSERT_TRUE(source.startsWith(u"image://cached/")) << source.toStdString();
        const QString id = source.mid(int(qstrlen("image://cached/")));
        // The id travels inside a URL, where these characters have a meaning of their own and
        // could be decoded or split off on the way.
        EXPECT_FALSE(id.contains(u'%') || id.contains(u'/') || id.contains(u'?'));
        EXPECT_EQ(CachedImageProvider::addressOf(id), a);
    }
    EXPECT_TRUE(CachedImageProvider::sourceFor(QString()).isEmpty());
    // An asterisk is no base64 character. Such an id gives an empty address, not whatever could be
    // decoded from the rest.
    EXPECT_TRUE(CachedImageProvider::addressOf(QStringLiteral("not*base64")).isEmpty());
}

TEST(ImageCache, OnlyHttpAndHttpsAddressesAreFetched)
{
    QTemporaryDir tmp;
    AppImageCache cache(ImageCacheConfig{tmp.filePath(QStringLiteral("images")), {}});
    // Besides other schemes the list holds a path without a scheme, an empty address and an http
    // address without a host, so the right scheme alone isn't enough.
    const char *refused[] = {
        "file:///etc/hostname", "data:image/png;base64,iVBORw0KGgo=", "qrc:/logo.png", "ftp://127.0.0.1/a.png",
        "image://cached/aaa", "/etc/hostname", "", "http://",
    };
    for (const char *address : refused) {
        // Refused before anything is sent, so the fetch ends at once.
        QString failure = QStringLiteral("(still running)");
        // The URL is taken by value so that it lives in the coroutine's own frame. The result is
        // written to failure, which starts with a text of its own so that a fetch still waiting
        // can be told from one that ended.
        auto probe = [&](QUrl url) -> QCoro::Task<> {
            try {
                co_await cache.getFile(url);
                failure = QStringLiteral("(fetched)");
            } catch (const ImageCacheError &e) {
                failure = e.word;
            }
        };
        // A QCoro task starts running when it is called, so a refusal without suspension has set
        // the word by the time this returns. No event loop is needed.
        auto running = probe(QUrl(QString::fromUtf8(address)));
        EXPECT_EQ(failure, u"bad_address") << address;
    }
    // A refused address leaves neither a record nor a file behind.
    EXPECT_EQ(cache.objectCount(), 0);
    EXPECT_TRUE(QDir(tmp.filePath(QStringLiteral("images"))).isEmpty());
}

TEST(ImageCache, LivesInThePerUserCacheFolderPrivately)
{
    QTemporaryDir tmp;
    // Points the application's folders into the temporary directory, so the test never touches the
    // real user cache.
    struct Locations final : platform::FileLocations {
        QString root;
        QString dataDir() const override { return root + QStringLiteral("/data"); }
        QString cacheDir() const override { return root + QStringLiteral("/cache"); }
    };
    auto locations = std::make_shared<Locations>();
    locations->root = tmp.path();
    QDir().mkpath(locations->cacheDir());
    auto &registry = platform::Registry::instance();
    // The registry is shared by the whole process, so the earlier provider is kept and put back at
    // the end for the tests that follow.
    const auto previous = registry.get<platform::FileLocations>();
    registry.provide<platform::FileLocations>(locations);

    const QString folder = locations->cacheDir() + QStringLiteral("/lunorImageCache");
    // A file the cache has no record of (a run that stopped half-way) goes at start.
    QDir().mkpath(folder);
    QFile stray(folder + QStringLiteral("/leftover"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    {
        // Built with the default configuration, so it has to take its folder from the registered
        // locations; they must be in place before this line. The inner scope closes the cache
        // before the locations are restored and the temporary directory is deleted.
        AppImageCache cache;
        EXPECT_EQ(cache.config().folder, folder);
        EXPECT_TRUE(cache.filePathFor(QUrl(QStringLiteral("https://p.tv/a.png"))).startsWith(folder + u'/'));
        EXPECT_EQ(QFileInfo(folder).permissions() & kOwnerGroupOther,
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); // 0700
        // The database lies beside the image folder, not in it, so its permissions are checked
        // separately.
        const QFileInfo db(locations->cacheDir() + QStringLiteral("/lunorImageCache.db"));
        EXPECT_TRUE(db.exists());
        EXPECT_EQ(db.permissions() & kOwnerGroupOther, QFile::ReadOwner | QFile::WriteOwner); // 0600
        // Nothing has been fetched by now, so building the cache was enough to remove the stray
        // file.
        EXPECT_FALSE(QFileInfo::exists(stray.fileName()));
    }
    registry.provide<platform::FileLocations>(previous);
}
