#pragma once
// The one on-disk cache of pictures: channel logos, film posters, series covers.
//
// - Files live in the per-user cache folder ("lunorImageCache", mode 0700), each named
//   by a hash of its address; the object database "lunorImageCache" (SQLite, through
//   Qt Sql, parameterised statements) records for each file its entity tag, until
//   when it is valid, and when it was last requested. No address is stored.
// - A download is valid for as long as the server's caching headers allow, but never
//   longer than 6 hours, so a changed logo shows within 6 hours; a file stays on disk
//   until it has not been requested for 30 days, and at most 200 files are kept
//   (the least recently requested go first).
// - A file whose validity has ended is fetched again on its next request, revalidated
//   with its entity tag when it has one; when that fails, the stored file is served.
// - Only http and https addresses are fetched; downloads are capped in size; at most
//   10 run at once, and one address is downloaded once however many ask at once.
//
// Times on disk are wall-clock times from Clock::instance(); an entry stamped in the
// future (the clock went back) counts as expired. Everything runs on the UI thread.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace lunor {

struct ImageCacheConfig
{
    // Folder of the files; empty: "lunorImageCache" in the per-user cache folder.
    QString folder;
    // The object database file; empty: "lunorImageCache.db" beside the folder.
    QString databasePath;

    // Files not requested for this long are removed.
    std::chrono::seconds stalePeriod{30LL * 24 * 3600};
    // At most this many files are kept.
    int maxObjects = 200;
    // No download is valid for longer than this.
    std::chrono::seconds validityCap{6 * 3600};
    // Validity of a download that sends no caching headers (before the cap).
    std::chrono::seconds defaultValidity{7LL * 24 * 3600};
    int maxConcurrentDownloads = 10;
    // Largest picture accepted.
    qint64 maxBytes = 20LL * 1024 * 1024;
    // Whole download, redirects included.
    std::chrono::milliseconds deadline{30000};
};

// Why a picture could not be had: an HttpError word ("bad_address", "timeout",
// "too_large", ...) or one of "status_<code>" and "not_an_image".
struct ImageCacheError : std::runtime_error
{
    explicit ImageCacheError(const QString &word)
        : std::runtime_error(word.toStdString())
        , word(word)
    {
    }
    QString word;
};

struct CachedImageFile
{
    // The stored file; empty when the picture could not be stored (it is then only
    // in `bytes`).
    QString path;
    // The picture's bytes when they were just downloaded; empty when served from disk
    // (read `path`).
    QByteArray bytes;
    // Served without a new download: still valid, revalidated (304), or a stored copy
    // served because refreshing it failed.
    bool fromCache = false;
};

// How long a download may be used, from its response headers (lower-case names),
// before the cap: "Cache-Control" no-store or no-cache → 0, max-age=N → N seconds;
// otherwise "Expires" (an HTTP date) minus now; otherwise `fallback`. Never negative.
std::chrono::seconds imageValidity(const QList<QPair<QByteArray, QByteArray>> &headers, qint64 nowMs,
                                   std::chrono::seconds fallback);

class AppImageCache
{
public:
    // The name of the folder and of the object database.
    static constexpr const char *kKey = "lunorImageCache";

    // The application's cache, opened on first use with the default settings.
    static AppImageCache &instance();

    explicit AppImageCache(ImageCacheConfig config = {});
    ~AppImageCache();
    AppImageCache(const AppImageCache &) = delete;
    AppImageCache &operator=(const AppImageCache &) = delete;

    // The picture at `url`: from disk while valid, otherwise downloaded (or
    // revalidated). Throws ImageCacheError.
    QCoro::Task<CachedImageFile> getFile(QUrl url);

    // Removes every file and record.
    void emptyCache();

    // Files recorded.
    int objectCount() const;
    // Downloads running and waiting for a free slot.
    int activeDownloads() const;
    int queuedDownloads() const;

    const ImageCacheConfig &config() const;
    // Where the file of `url` is (or would be) stored.
    QString filePathFor(const QUrl &url) const;

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace lunor
