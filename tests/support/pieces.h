#pragma once
// Feeding a document to a reader that takes it as it arrives, in pieces: for the
// differential checks of a whole-document reading against the same reading in pieces.

#include <QByteArrayView>

#include <algorithm>
#include <random>
#include <string_view>
#include <vector>

namespace lunor::test {

// Gives `document` to `feed` in pieces of the given sizes, cycled (0 gives an empty
// piece; at least one size must be above 0).
template<class Feed>
void feedInPieces(std::string_view document, const std::vector<std::size_t> &sizes, Feed &&feed)
{
    std::size_t at = 0;
    for (std::size_t i = 0; at < document.size(); ++i) {
        const std::size_t size = std::min(document.size() - at, sizes[i % sizes.size()]);
        feed(QByteArrayView(document.data() + at, qsizetype(size)));
        at += size;
    }
}

// Sixteen random piece sizes: one byte up to a few or up to a few hundred, now and
// then an empty piece.
inline std::vector<std::size_t> randomPieceSizes(std::mt19937 &random)
{
    std::vector<std::size_t> sizes;
    const std::size_t largest = 1 + random() % (random() % 2 ? 8 : 300);
    for (int i = 0; i < 16; ++i)
        sizes.push_back(random() % 10 == 0 ? 0 : 1 + random() % largest);
    if (std::all_of(sizes.begin(), sizes.end(), [](std::size_t s) { return s == 0; }))
        sizes.push_back(1);
    return sizes;
}

} // namespace lunor::test
