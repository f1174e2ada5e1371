// The guide cut: any document, with the first bytes choosing the clock, the channels
// with catch-up and the size of the pieces it arrives in. Every kept entry starts
// inside the window, no title is longer than a title may be, and the cut of the
// pieces is the cut of the whole.
#include "services/sablewave_guide.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    namespace guide = lunor::sablewave_guide;
    if (size < 9)
        return 0;
    guide::GuideCut cut;
    qint64 now = 0;
    std::memcpy(&now, data, 8);
    cut.now = 1700000000 + now % (400LL * 86400); // around a plausible now
    const int days = data[8];
    cut.archive.insert(QStringLiteral("a"), days % 8);
    cut.archive.insert(QStringLiteral("b"), qint64(days) << 40);
    if (days & 1)
        cut.wanted = QSet<QString>{QStringLiteral("a"), QString()};
    const QByteArrayView document(reinterpret_cast<const char *>(data + 9), qsizetype(size - 9));
    const guide::GuideMap map = guide::scan(document, cut);
    // Every kept entry: both times readable, the start inside the window; the texts
    // the channel list writes for them are their seconds.
    const auto sameEntries = [](const guide::GuideMap &a, const guide::GuideMap &b) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.cbegin(); it != a.cend(); ++it) {
            const lunor::EpgList other = b.value(it.key());
            if (!other || other->size() != it.value()->size())
                return false;
            for (std::size_t i = 0; i < other->size(); ++i) {
                const lunor::EPG &x = (*it.value())[i], &y = (*other)[i];
                if (x.startMs() != y.startMs() || x.stopMs() != y.stopMs() || x.title() != y.title())
                    return false;
            }
        }
        return true;
    };
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        for (const lunor::EPG &entry : *it.value()) {
            if (!entry.startMs() || !entry.stopMs() || *entry.startMs() > (cut.now + guide::kAfterNow) * 1000)
                std::abort();
            if (entry.start() != QString::number(*entry.startMs() / 1000)
                || entry.stop() != QString::number(*entry.stopMs() / 1000))
                std::abort();
            if (entry.title().toUtf8().size() > guide::kMaxTitleBytes)
                std::abort();
        }
    }
    // The same document arriving in pieces gives the same guide.
    guide::GuideScanner scanner(cut);
    const qsizetype step = 1 + (days % 61);
    for (qsizetype at = 0; at < document.size(); at += step)
        scanner.feed(document.sliced(at, std::min(step, document.size() - at)));
    if (!sameEntries(scanner.finish(), map))
        std::abort();
    (void)guide::unescape(QString::fromUtf8(document));
    return 0;
}
