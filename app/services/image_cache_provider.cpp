/*
 * Serves pictures to QML views: an id is decoded to an address, and a picture already decoded for
 * that address and requested size is answered from memory. Otherwise requestImageResponse() posts
 * load() to the application's thread, where the file is awaited from AppImageCache, decoded on a
 * worker, remembered and handed to the response. The engine's thread and the application's thread
 * share the memory cache, so its accesses take its mutex. A response ends with finish(), whether
 * it carries a picture or an error word.
 */
#include "services/image_cache_provider.h"

#include "services/image_cache.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QQuickTextureFactory>
#include <QUrl>

#include <atomic>
#include <cmath>

namespace lunor {

namespace {

// QCache adds up costs given in KiB, so the limit is 98,304 KiB. An 800x450 picture at 4 bytes a
// pixel costs 1,406, so about 69 of them fit before the least recently used ones go.
constexpr int kMemoryCacheKiB = 96 * 1024;
constexpr int kDecodeLimitMiB = 128;

struct MemoryCache
{
    QMutex mutex;
    QCache<QString, QImage> images{kMemoryCacheKiB};
};

// The cache is created on first use and never deleted, so a thread still running at exit cannot
// meet a destroyed mutex.
MemoryCache &memory()
{
    static MemoryCache *const cache = new MemoryCache;
    return *cache;
}

// The size is part of the key because one address decoded for two views gives two different
// pictures. It stands in front and ends with a space, so the address needs no escaping.
QString memoryKey(const QString &address, QSize requested)
{
    return QStringLiteral("%1x%2 ").arg(requested.width()).arg(requested.height()) + address;
}

std::optional<QImage> remembered(const QString &key)
{
    MemoryCache &m = memory();
    const QMutexLocker lock(&m.mutex);
    // The copy must be made under the lock, since an insert on another thread may delete the
    // cached object. Copying a QImage only shares its pixels, so the lock is held briefly.
    if (const QImage *image = m.images.object(key))
        return *image;
    return std::nullopt;
}

void remember(const QString &key, const QImage &image)
{
    MemoryCache &m = memory();
    const QMutexLocker lock(&m.mutex);
    // The cache takes ownership of the new QImage. A picture under 1 KiB would divide to cost 0
    // and never count towards the limit, hence the minimum of 1.
    m.images.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

class CachedImageResponse final : public QQuickImageResponse
{
public:
    QQuickTextureFactory *textureFactory() const override
    {
        const QMutexLocker lock(&m_mutex);
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override
    {
        const QMutexLocker lock(&m_mutex);
        return m_error;
    }
    // Only sets a flag: load() looks at it once the file has arrived and then skips decoding, but
    // still calls finish().
    void cancel() override { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }

    // Called once, from any thread. The engine keeps the response until it has heard
    // finished(), so the response cannot go away before this.
    void finish(QImage image, QString error)
    {
        {
            // The inner block releases the mutex before finished() is emitted. A directly
            // connected slot that calls textureFactory() would otherwise wait for a lock its own
            // thread holds.
            const QMutexLocker lock(&m_mutex);
            m_image = std::move(image);
            m_error = std::move(error);
        }
        Q_EMIT finished();
    }

private:
    mutable QMutex m_mutex;
    QImage m_image;
    QString m_error;
    std::atomic<bool> m_cancelled{false};
};

QImage decode(const CachedImageFile &file, QSize requested)
{
    QBuffer buffer;
    QFile disk;
    QIODevice *device = nullptr;
    if (!file.bytes.isEmpty()) {
        buffer.setData(file.bytes);
        device = &buffer;
    } else {
        disk.setFileName(file.path);
        device = &disk;
    }
    if (!device->open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(device);
    reader.setAutoTransform(true);
    // Some formats decode in full before scaling: refuse pictures whose full size
    // would take more than the limit (a small file can claim a huge picture).
    const QSize original = reader.size();
    // At 4 bytes a pixel the limit is 134,217,728 bytes: 8000x4000 (128,000,000) passes, 8000x5000
    // (160,000,000) is refused. The qint64 casts keep the product from overflowing int.
    if (original.isValid()
        && qint64(original.width()) * original.height() * 4 > qint64(kDecodeLimitMiB) * 1024 * 1024)
        return {};
    const QSize target = CachedImageProvider::decodeSize(original, requested);
    if (target.isValid() && target != original)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (!target.isValid() && !image.isNull()) {
        // The format could not tell its size up front: bound it after reading.
        const QSize bounded = CachedImageProvider::decodeSize(image.size(), requested);
        if (bounded.isValid() && bounded != image.size())
            image = image.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

QCoro::Task<> load(AppImageCache *cache, CachedImageResponse *response, QString address, QSize requested)
{
    QImage image;
    QString error;
    if (address.isEmpty()) {
        error = QStringLiteral("empty url");
    } else {
        try {
            CachedImageFile file = co_await cache->getFile(QUrl(address));
            if (response->cancelled()) {
                error = QStringLiteral("cancelled");
            } else {
                // A named job rather than a temporary inside the co_await: g++ 12
                // destroys such temporaries' captures twice.
                auto job = [file, requested] { return decode(file, requested); };
                image = co_await runOnWorker(std::move(job));
                if (image.isNull())
                    error = QStringLiteral("not_an_image");
            }
        } catch (const ImageCacheError &e) {
            error = e.word;
        } catch (...) {
            // The engine waits for an answer whatever went wrong.
            error = QStringLiteral("failed");
        }
    }
    // Must precede finish(), which moves the image away. Failures are not remembered, so the next
    // request for the same picture tries again.
    if (!image.isNull())
        remember(memoryKey(address, requested), image);
    response->finish(std::move(image), std::move(error));
}

} // namespace

CachedImageProvider::CachedImageProvider(AppImageCache *cache)
    : m_cache(cache)
{
}

CachedImageProvider::~CachedImageProvider() = default;

QString CachedImageProvider::sourceFor(const QString &address)
{
    if (address.isEmpty())
        return {};
    return QStringLiteral("image://%1/").arg(QLatin1StringView(kProviderId))
        + QString::fromLatin1(address.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString CachedImageProvider::addressOf(const QString &id)
{
    // Aborting on a malformed id yields an empty address, which load() answers with "empty url".
    const auto decoded = QByteArray::fromBase64Encoding(
        id.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return QString::fromUtf8(*decoded);
}

QQuickImageResponse *CachedImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new CachedImageResponse;
    const QString address = addressOf(id);

    // finished() must come after the engine has connected to it: always post it.
    if (auto image = remembered(memoryKey(address, requestedSize))) {
        QMetaObject::invokeMethod(
            response, [response, image = std::move(*image)] { response->finish(image, {}); }, Qt::QueuedConnection);
        return response;
    }
    // The pointer is copied so that the posted job does not touch the provider, which may be gone
    // by then. The default instance is looked up inside the job, so its first use opens it on the
    // application's thread.
    AppImageCache *cache = m_cache;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [cache, response, address, requestedSize] {
            detach(load(cache ? cache : &AppImageCache::instance(), response, address, requestedSize),
                   "image load");
        },
        Qt::QueuedConnection);
    return response;
}

// For a 1920x1080 original, a request of 200x0 gives 200x113, 0x0 gives 800x450, and 200x300 lets
// the height decide and gives 533x300. The free side can therefore exceed what was asked.
QSize CachedImageProvider::decodeSize(QSize original, QSize requested)
{
    if (!original.isValid() || original.isEmpty())
        return {};
    const int w = std::max(0, requested.width());
    const int h = std::max(0, requested.height());
    const bool widthDecides = (w == 0 && h == 0) || (w > 0 && (h == 0 || h <= w));
    if (widthDecides) {
        const int width = std::min({w > 0 ? w : kMaxDecodedSide, kMaxDecodedSide, original.width()});
        // A very flat picture would round to no height: 2000x1 at width 100 gives 0.05, raised to
        // 1.
        const int height = std::max(1, int(std::lround(double(original.height()) * width / original.width())));
        return {width, height};
    }
    // Here h is above 0, because a request with h at 0 has already taken the width branch.
    const int height = std::min({h, kMaxDecodedSide, original.height()});
    const int width = std::max(1, int(std::lround(double(original.width()) * height / original.height())));
    return {width, height};
}

void CachedImageProvider::clearMemoryCache()
{
    MemoryCache &m = memory();
    const QMutexLocker lock(&m.mutex);
    // Pictures already handed to responses stay valid, since each holds its own share of the
    // pixels.
    m.images.clear();
}

int CachedImageProvider::memoryCacheCount()
{
    MemoryCache &m = memory();
    const QMutexLocker lock(&m.mutex);
    return int(m.images.count());
}

} // namespace lunor
