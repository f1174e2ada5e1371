#include "services/image_cache.h"

#include "platform/linux_services.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"
#include "utils/log.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <deque>
#include <map>

namespace lunor {

namespace {

constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;

QString defaultCacheRoot()
{
    if (const auto locations = platform::Registry::instance().get<platform::FileLocations>())
        return locations->cacheDir();
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    platform::ensurePrivateDir(dir);
    return dir;
}

QString keyFor(const QUrl &url)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toEncoded(QUrl::FullyEncoded), QCryptographicHash::Sha256).toHex());
}

bool looksLikeImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead();
}

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
std::optional<qint64> httpDateMs(const QByteArray &value)
{
    const QString text = QString::fromLatin1(value).trimmed();
    QDateTime dt = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!dt.isValid()) {
        QString plain = text;
        if (plain.endsWith(u" GMT"))
            plain.chop(4);
        dt = QLocale::c().toDateTime(plain, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
        dt.setTimeZone(QTimeZone::utc());
    }
    if (!dt.isValid())
        return std::nullopt;
    return dt.toMSecsSinceEpoch();
}

QByteArray headerOf(const QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool hasHeader(const QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace

std::chrono::seconds imageValidity(const QList<QPair<QByteArray, QByteArray>> &headers, qint64 nowMs,
                                   std::chrono::seconds fallback)
{
    using std::chrono::seconds;
    std::optional<qint64> maxAge;
    for (const auto &[key, value] : headers) {
        if (key.compare("cache-control", Qt::CaseInsensitive) != 0)
            continue;
        for (QByteArray directive : value.split(',')) {
            directive = directive.trimmed().toLower();
            if (directive == "no-store" || directive == "no-cache")
                return seconds(0);
            if (directive.startsWith("max-age=")) {
                QByteArray n = directive.mid(8);
                if (n.size() >= 2 && n.startsWith('"') && n.endsWith('"'))
                    n = n.mid(1, n.size() - 2);
                bool ok = false;
                const qint64 v = n.toLongLong(&ok);
                if (ok && v >= 0 && !n.startsWith('+'))
                    maxAge = v;
            }
        }
    }
    if (maxAge)
        return seconds(*maxAge);
    if (hasHeader(headers, "expires")) {
        // An unreadable date means "already expired".
        const auto at = httpDateMs(headerOf(headers, "expires"));
        return seconds(at ? std::max<qint64>(0, (*at - nowMs) / 1000) : 0);
    }
    return fallback;
}

struct AppImageCache::Impl
{
    struct Row
    {
        QString eTag;
        qint64 validTill = 0;
        qint64 fetchedAt = 0;
        qint64 touched = 0;
    };

    explicit Impl(ImageCacheConfig c);
    ~Impl();

    QString pathFor(const QString &key) const { return folder + u'/' + key; }

    bool openStore();
    std::optional<Row> lookup(const QString &key, qint64 now);
    void store(const QString &key, const Row &row);
    void touch(const QString &key, qint64 now);
    void remove(const QString &key);
    void cleanUp(qint64 now);
    void sweepOrphans();
    int count() const;
    bool exec(QSqlQuery &q) const;

    // Download slots: at most cfg.maxConcurrentDownloads at once, the rest wait in order.
    struct SlotWait
    {
        Impl *d;
        bool await_ready()
        {
            if (d->active < std::max(1, d->cfg.maxConcurrentDownloads)) {
                ++d->active;
                return true;
            }
            return false;
        }
        void await_suspend(std::coroutine_handle<> h) { d->waiting.push_back(h); }
        void await_resume() const noexcept {}
    };
    struct Slot
    {
        std::shared_ptr<Impl> d;
        ~Slot() { d->releaseSlot(); }
    };
    void releaseSlot();

    static QCoro::Task<CachedImageFile> refresh(std::shared_ptr<Impl> d, QUrl url, QString key,
                                                std::optional<Row> old);

    ImageCacheConfig cfg;
    QString folder;
    QString databasePath;
    QString connectionName;
    QSqlDatabase db;
    bool storeOk = false;

    HttpClient http;
    std::map<QString, SharedTask<CachedImageFile>> inflight;
    int active = 0;
    std::deque<std::coroutine_handle<>> waiting;
};

AppImageCache::Impl::Impl(ImageCacheConfig c)
    : cfg(std::move(c))
{
    static std::atomic<int> serial{0};
    connectionName = QStringLiteral("lunorImageCache-%1").arg(++serial);
    if (cfg.folder.isEmpty())
        cfg.folder = defaultCacheRoot() + u'/' + QLatin1StringView(kKey);
    if (cfg.databasePath.isEmpty())
        cfg.databasePath = QDir::cleanPath(cfg.folder) + QStringLiteral(".db");
    folder = QDir::cleanPath(cfg.folder);
    databasePath = cfg.databasePath;
    storeOk = openStore();
    if (storeOk) {
        sweepOrphans();
        cleanUp(Clock::instance().wallNowMs());
    }
}

AppImageCache::Impl::~Impl()
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}

bool AppImageCache::Impl::openStore()
{
    // A link planted in place of the folder is not followed.
    const QFileInfo info(folder);
    if (info.isSymLink() && !QFile::remove(folder))
        return false;
    if (!platform::ensurePrivateDir(folder)) {
        qCDebug(lcApp) << "image cache: folder unavailable";
        return false;
    }
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(databasePath);
    if (!db.open()) {
        qCDebug(lcApp) << "image cache: database unavailable:" << db.lastError().type();
        return false;
    }
    QFile::setPermissions(databasePath, kOwnerFile);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("CREATE TABLE IF NOT EXISTS cacheObject ("
                             "key TEXT PRIMARY KEY NOT NULL, eTag TEXT NOT NULL, validTill INTEGER NOT NULL, "
                             "fetchedAt INTEGER NOT NULL, touched INTEGER NOT NULL)"));
    return exec(q);
}

bool AppImageCache::Impl::exec(QSqlQuery &q) const
{
    if (q.exec())
        return true;
    qCDebug(lcApp) << "image cache: statement failed:" << q.lastError().nativeErrorCode();
    return false;
}

std::optional<AppImageCache::Impl::Row> AppImageCache::Impl::lookup(const QString &key, qint64 now)
{
    if (!storeOk)
        return std::nullopt;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT eTag, validTill, fetchedAt, touched FROM cacheObject WHERE key = ?"));
    q.addBindValue(key);
    if (!exec(q) || !q.next())
        return std::nullopt;
    Row row{q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong()};
    const qint64 staleMs = qint64(cfg.stalePeriod.count()) * 1000;
    if (!QFileInfo::exists(pathFor(key)) || now - row.touched > staleMs) {
        remove(key);
        return std::nullopt;
    }
    return row;
}

void AppImageCache::Impl::store(const QString &key, const Row &row)
{
    if (!storeOk)
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO cacheObject (key, eTag, validTill, fetchedAt, touched) "
                             "VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(key);
    q.addBindValue(row.eTag.isNull() ? QStringLiteral("") : row.eTag); // never NULL
    q.addBindValue(row.validTill);
    q.addBindValue(row.fetchedAt);
    q.addBindValue(row.touched);
    exec(q);
}

void AppImageCache::Impl::touch(const QString &key, qint64 now)
{
    if (!storeOk)
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE cacheObject SET touched = ? WHERE key = ?"));
    q.addBindValue(now);
    q.addBindValue(key);
    exec(q);
}

void AppImageCache::Impl::remove(const QString &key)
{
    QFile::remove(pathFor(key));
    if (!storeOk)
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM cacheObject WHERE key = ?"));
    q.addBindValue(key);
    exec(q);
}

int AppImageCache::Impl::count() const
{
    if (!storeOk)
        return 0;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM cacheObject"));
    return exec(q) && q.next() ? q.value(0).toInt() : 0;
}

void AppImageCache::Impl::cleanUp(qint64 now)
{
    if (!storeOk)
        return;
    QStringList doomed;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT key FROM cacheObject WHERE touched < ?"));
        q.addBindValue(now - qint64(cfg.stalePeriod.count()) * 1000);
        if (exec(q)) {
            while (q.next())
                doomed << q.value(0).toString();
        }
    }
    for (const QString &key : doomed)
        remove(key);

    const int excess = count() - std::max(0, cfg.maxObjects);
    if (excess <= 0)
        return;
    doomed.clear();
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT key FROM cacheObject ORDER BY touched ASC, fetchedAt ASC LIMIT ?"));
        q.addBindValue(excess);
        if (exec(q)) {
            while (q.next())
                doomed << q.value(0).toString();
        }
    }
    for (const QString &key : doomed)
        remove(key);
}

// Files without a record (a run that ended between writing a file and recording it,
// or half-written files) are removed at start.
void AppImageCache::Impl::sweepOrphans()
{
    QSet<QString> known;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT key FROM cacheObject"));
        if (!exec(q))
            return;
        while (q.next())
            known.insert(q.value(0).toString());
    }
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : files) {
        if (!known.contains(name))
            QFile::remove(folder + u'/' + name);
    }
}

void AppImageCache::Impl::releaseSlot()
{
    if (waiting.empty()) {
        --active;
        return;
    }
    // The slot passes to the next waiter, resumed from the event loop rather than from
    // inside the download that just ended.
    const std::coroutine_handle<> next = waiting.front();
    waiting.pop_front();
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    else
        next.resume();
}

QCoro::Task<CachedImageFile> AppImageCache::Impl::refresh(std::shared_ptr<Impl> d, QUrl url, QString key,
                                                          std::optional<Row> old)
{
    co_await SlotWait{d.get()};
    const Slot slot{d};

    const QString path = d->pathFor(key);
    const bool haveOld = old && QFileInfo::exists(path);

    HttpOptions opts;
    opts.deadline = d->cfg.deadline;
    opts.maxBytes = d->cfg.maxBytes;
    opts.redirects = Redirects::HttpOnly;
    if (haveOld && !old->eTag.isEmpty())
        opts.headers.append({QByteArrayLiteral("If-None-Match"), old->eTag.toLatin1()});

    HttpResponse response;
    QString failure;
    try {
        response = co_await d->http.get(url, opts);
    } catch (const HttpError &e) {
        failure = e.word;
    }

    const qint64 now = Clock::instance().wallNowMs();
    const auto validTill = [&] {
        const auto validity = std::min(imageValidity(response.headers, now, d->cfg.defaultValidity),
                                       d->cfg.validityCap);
        return now + qint64(validity.count()) * 1000;
    };

    if (failure.isEmpty() && response.status == 304 && haveOld) {
        const QByteArray eTag = response.header("etag");
        d->store(key, Row{eTag.isEmpty() ? old->eTag : QString::fromLatin1(eTag), validTill(), now, now});
        co_return CachedImageFile{path, {}, true};
    }
    if (failure.isEmpty() && response.status != 200)
        failure = QStringLiteral("status_%1").arg(response.status);
    if (failure.isEmpty() && !looksLikeImage(response.body))
        failure = QStringLiteral("not_an_image");

    if (!failure.isEmpty()) {
        if (haveOld) {
            // Keep showing what we have; it is tried again on the next request.
            d->touch(key, now);
            co_return CachedImageFile{path, {}, true};
        }
        throw ImageCacheError(failure);
    }

    CachedImageFile result{QString(), response.body, false};
    if (d->storeOk) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(response.body) == response.body.size() && file.commit()) {
            QFile::setPermissions(path, kOwnerFile);
            d->store(key, Row{QString::fromLatin1(response.header("etag")), validTill(), now, now});
            d->cleanUp(now);
            if (QFileInfo::exists(path))
                result.path = path;
        } else {
            qCDebug(lcApp) << "image cache: file not written";
        }
    }
    co_return result;
}

AppImageCache &AppImageCache::instance()
{
    // Kept for the whole run.
    static AppImageCache *const cache = new AppImageCache;
    return *cache;
}

AppImageCache::AppImageCache(ImageCacheConfig config)
    : d(std::make_shared<Impl>(std::move(config)))
{
}

AppImageCache::~AppImageCache() = default;

QCoro::Task<CachedImageFile> AppImageCache::getFile(QUrl url)
{
    const std::shared_ptr<Impl> d = this->d; // downloads keep the cache alive
    if (!isHttpUrl(url))
        throw ImageCacheError(QStringLiteral("bad_address"));

    const QString key = keyFor(url);
    const qint64 now = Clock::instance().wallNowMs();
    const std::optional<Impl::Row> row = d->lookup(key, now);
    // Stamped in the future means the clock went back: not valid.
    if (row && row->fetchedAt <= now && now < row->validTill) {
        d->touch(key, now);
        co_return CachedImageFile{d->pathFor(key), {}, true};
    }

    SharedTask<CachedImageFile> task;
    if (const auto it = d->inflight.find(key); it != d->inflight.end()) {
        task = it->second;
    } else {
        task = SharedTask<CachedImageFile>::start(Impl::refresh(d, url, key, row));
        if (!task.isFinished())
            d->inflight[key] = task;
    }
    std::optional<CachedImageFile> result;
    std::exception_ptr error;
    try {
        result = co_await task.wait();
    } catch (...) {
        error = std::current_exception();
    }
    eraseIfSame(d->inflight, key, task);
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*result);
}

void AppImageCache::emptyCache()
{
    if (d->storeOk) {
        QSqlQuery q(d->db);
        q.prepare(QStringLiteral("DELETE FROM cacheObject"));
        d->exec(q);
    }
    const QStringList files = QDir(d->folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : files)
        QFile::remove(d->folder + u'/' + name);
}

int AppImageCache::objectCount() const
{
    return d->count();
}

int AppImageCache::activeDownloads() const
{
    return d->active;
}

int AppImageCache::queuedDownloads() const
{
    return int(d->waiting.size());
}

const ImageCacheConfig &AppImageCache::config() const
{
    return d->cfg;
}

QString AppImageCache::filePathFor(const QUrl &url) const
{
    return d->pathFor(keyFor(url));
}

} // namespace lunor
