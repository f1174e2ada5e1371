// The external guide reader: any text is read or refused with its own error, and the
// same bytes read as they arrive (in two pieces) give exactly what the whole body gives.
#include "services/epg_service.h"
#include "utils/text_decoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

    // Whole against pieces, under a strict and a lenient charset.
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype edge = size ? qsizetype(data[0] % (size + 1)) : 0;
    for (const QByteArray contentType : {QByteArray("text/xml; charset=utf-8"), QByteArray("text/xml")}) {
        lunor::EpgReader reader(contentType, lunor::EpgService::kCacheBytes);
        reader.feed(QByteArrayView(body).first(edge));
        reader.feed(QByteArrayView(body).sliced(edge));
        const lunor::EpgReader::Result pieces = reader.finish();
        const std::optional<QString> decoded = lunor::decodeBody(body, contentType, lunor::TextRule::ExternalGuide);
        if (!decoded) {
            if (pieces.outcome != lunor::EpgReader::Outcome::Undecodable)
                std::abort();
            continue;
        }
        if (pieces.hasText != !decoded->isEmpty())
            std::abort();
        try {
            const std::vector<lunor::EPG> whole = lunor::EpgService::parseXmlIsolate(*decoded);
            if (pieces.outcome != lunor::EpgReader::Outcome::Entries || pieces.entries.size() != whole.size())
                std::abort();
            for (std::size_t i = 0; i < whole.size(); ++i) {
                if (whole[i].title() != pieces.entries[i].title() || whole[i].start() != pieces.entries[i].start()
                    || whole[i].stop() != pieces.entries[i].stop())
                    std::abort();
            }
        } catch (const lunor::EpgParseError &) {
            if (pieces.outcome != lunor::EpgReader::Outcome::Malformed)
                std::abort();
        }
    }
    return 0;
}
