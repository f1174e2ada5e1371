#pragma once
// What the network image views (CachedImage, AppNetworkImage) ask of C++: the image
// source for a picture address and the size to decode it at.
//
// Only http and https addresses are fetched; any other address (and an empty one)
// gives no source, so the view shows its fallback and nothing is requested. Pictures
// load through the image cache's "image://cached/" provider, which decodes on a worker.
//
// Decode size, from a drawn width w and height h in logical pixels (either may be
// absent) and the device pixel ratio r: neither → 800 wide; w and (no h or h ≤ w) →
// width round(w × r), at most 800; otherwise height round(h × r), at most 800. Only
// the deciding side is constrained; the picture keeps its aspect ratio.

#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

namespace lunor {

namespace image_views {

inline constexpr int kMaxDecodedSide = 800;

// The decode size in physical pixels: the deciding side set, the other 0.
QSize decodeSize(std::optional<qreal> width, std::optional<qreal> height, qreal devicePixelRatio);

// The provider source for `address`; empty for an empty address or a scheme other
// than http and https.
QString sourceFor(const QString &address);

} // namespace image_views

class ImageViews : public QObject
{
    Q_OBJECT
public:
    static ImageViews &instance();

    // "image://cached/..." for an http(s) address, else "".
    Q_INVOKABLE QString source(const QString &address) const;
    // The Image.sourceSize for a view drawn `width` × `height` logical pixels (values
    // that are not finite and positive count as absent). Qt Quick multiplies it by the
    // device pixel ratio and the provider caps the deciding side at 800.
    Q_INVOKABLE QSize sourceSize(qreal width, qreal height) const;
};

} // namespace lunor
