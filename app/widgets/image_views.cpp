/*
 * Turns picture addresses and view sizes into what an image view requests. An address is filtered
 * by its scheme and passed to the cache provider; a size is reduced to its one deciding side. The
 * ImageViews methods offer both to QML, with the pixel ratio left at 1.
 */
#include "widgets/image_views.h"

#include "services/image_cache_provider.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace lunor {

namespace image_views {

namespace {
std::optional<qreal> present(qreal v)
{
    // The finite test keeps infinity out of lround; NaN, zero and negative values count as absent
    // too.
    return std::isfinite(v) && v > 0 ? std::optional<qreal>(v) : std::nullopt;
}

int scaled(qreal logical, qreal ratio)
{
    // Halves away from zero, as std::lround does; never beyond the cap.
    return int(std::min<long>(std::lround(logical * ratio), kMaxDecodedSide));
}
} // namespace

QSize decodeSize(std::optional<qreal> width, std::optional<qreal> height, qreal devicePixelRatio)
{
    const qreal r = devicePixelRatio > 0 ? devicePixelRatio : 1;
    if (width)
        width = present(*width);
    if (height)
        height = present(*height);
    if (!width && !height)
        return {kMaxDecodedSide, 0};
    // Equal sides go by the width. At ratio 2, 320 × 180 gives {640, 0}, while 100 × 200 gives {0,
    // 400}.
    if (width && (!height || *height <= *width))
        return {scaled(*width, r), 0};
    return {0, scaled(*height, r)};
}

QString sourceFor(const QString &address)
{
    if (address.isEmpty())
        return {};
    // An address without a scheme, such as a relative path, is turned away here too.
    const QString scheme = QUrl(address).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    return CachedImageProvider::sourceFor(address);
}

} // namespace image_views

ImageViews &ImageViews::instance()
{
    static ImageViews *const views = new ImageViews;
    return *views;
}

QString ImageViews::source(const QString &address) const
{
    return image_views::sourceFor(address);
}

QSize ImageViews::sourceSize(qreal width, qreal height) const
{
    const QSize s = image_views::decodeSize(image_views::present(width), image_views::present(height), 1);
    // Without a size the provider's own rule (800 wide) applies.
    if (!image_views::present(width) && !image_views::present(height))
        return {};
    return s;
}

} // namespace lunor
