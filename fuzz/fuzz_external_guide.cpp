// The external guide reader: any text is read or refused with its own error.
#include "services/epg_service.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const std::vector<lunor::EPG> entries = lunor::EpgService::parseXmlIsolate(text);
        for (const lunor::EPG &entry : entries)
            (void)entry.startMs();
    } catch (const lunor::EpgParseError &) {
    }
    (void)lunor::EpgService::normalizeTimestamp(text.left(64));
    return 0;
}
