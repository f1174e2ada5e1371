// The session-token decoder: any text decodes or is refused; credentials that are
// encoded decode back to themselves.
#include "services/sablewave_backend.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)lunor::SablewaveBackend::credsFromToken(text);

    const qsizetype half = text.size() / 2;
    const QString user = text.left(half), password = text.mid(half);
    const std::optional<lunor::PanelCredentials> back =
        lunor::SablewaveBackend::credsFromToken(lunor::SablewaveBackend::token(user, password));
    // Text that is not valid UTF-16 (a lone surrogate, also where the text was split)
    // cannot survive UTF-8, and is never typed.
    const auto survives = [](const QString &part) { return QString::fromUtf8(part.toUtf8()) == part; };
    if (survives(user) && survives(password) && (!back || back->user != user || back->pass != password))
        std::abort();
    return 0;
}
