// The panel JSON reader: any bytes either parse or are refused; a parsed value
// serialises and parses back to itself.
#include "utils/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<lunor::Json> value = lunor::Json::parse(bytes);
    if (!value)
        return 0;
    const QByteArray text = value->serialize();
    const std::optional<lunor::Json> again = lunor::Json::parse(QByteArrayView(text));
    if (!again || again->serialize() != text)
        std::abort();
    (void)value->text();
    return 0;
}
