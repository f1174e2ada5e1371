#pragma once
// The image provider through which QML's network image views load pictures:
// "image://cached/<id>" where <id> is sourceFor()'s encoding of the picture's address.
//
// Pictures come from AppImageCache (on disk, with its age limits) and are decoded on a
// worker no larger than asked and never more than 800 pixels on the side that decides.
// Decoded pictures are kept in a small in-memory cache of our own, which the
// catalogue's six-hourly check empties (clearMemoryCache); the on-disk cache stays.

#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>

namespace lunor {

class AppImageCache;

class CachedImageProvider final : public QQuickAsyncImageProvider
{
public:
    // The provider id the engine registers it under.
    static constexpr const char *kProviderId = "cached";
    // The longest decoded side.
    static constexpr int kMaxDecodedSide = 800;

    // `cache`: where pictures come from; null means AppImageCache::instance(). It must
    // outlive the provider.
    explicit CachedImageProvider(AppImageCache *cache = nullptr);
    ~CachedImageProvider() override;

    // The image source for a picture address: "image://cached/" + the address's UTF-8
    // in base64url. An empty address gives an empty source.
    static QString sourceFor(const QString &address);
    // The address an id names; empty when the id is not one sourceFor() made.
    static QString addressOf(const QString &id);

    // Called by the engine on its image-loading thread.
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // The size to decode a picture of `original` size at, for a view that asks for
    // `requested` (either side may be 0 for "free"): with neither side given the width
    // decides; with only the width, or a width at least the height, the width decides;
    // otherwise the height. The deciding side is at most 800 and never larger than
    // the picture; the other side follows the aspect ratio. An invalid `original`
    // gives an invalid size (decode as is).
    static QSize decodeSize(QSize original, QSize requested);

    // Empties the in-memory cache of decoded pictures.
    static void clearMemoryCache();
    // Decoded pictures held in memory.
    static int memoryCacheCount();

private:
    AppImageCache *m_cache;
};

} // namespace lunor
