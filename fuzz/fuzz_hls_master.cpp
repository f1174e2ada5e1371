// The HLS master reader: any playlist text gives variants whose URI lines are
// non-empty and not tags.
#include "utils/stream_quality.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const lunor::stream_quality::MasterPlaylist master = lunor::stream_quality::parseMaster(text);
    for (const lunor::stream_quality::Variant &variant : master.variants) {
        if (variant.uri.isEmpty() || variant.uri.startsWith(u'#') || variant.bw < 0)
            std::abort();
    }
    return 0;
}
