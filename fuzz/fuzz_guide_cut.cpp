// The guide cut: any document, with the first bytes choosing the clock, the channels
// with catch-up and the size of the pieces it arrives in. Every kept entry starts
// inside the window, and the cut of the pieces is the cut of the whole.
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
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        for (const lunor::Json &entry : it.value().items()) {
            bool ok = false;
            const qint64 start = entry[u"start"].string().toLongLong(&ok);
            if (!ok || start > cut.now + guide::kAfterNow)
                std::abort();
            (void)entry[u"stop"].string().toLongLong(&ok);
            if (!ok)
                std::abort();
        }
    }
    // The same document arriving in pieces gives the same guide.
    guide::GuideScanner scanner(cut);
    const qsizetype step = 1 + (days % 61);
    for (qsizetype at = 0; at < document.size(); at += step)
        scanner.feed(document.sliced(at, std::min(step, document.size() - at)));
    if (scanner.finish() != map)
        std::abort();
    (void)guide::unescape(QString::fromUtf8(document));
    return 0;
}
