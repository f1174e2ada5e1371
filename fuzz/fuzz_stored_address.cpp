// Stored addresses: the password segment never reaches the disk form, and the
// signed-in account's address comes back exactly as it was.
#include "services/local_storage_history.h"
#include "services/sablewave_backend.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    namespace stored = lunor::stored_address;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString kept = stored::toStored(text);
    const lunor::PanelCredentials other{QStringLiteral("someone"), QStringLiteral("else")};
    (void)stored::fromStored(kept, &other);
    (void)stored::fromStored(text, nullptr);

    // An address built for an account, from fuzzed credentials.
    const qsizetype half = text.size() / 2;
    const lunor::PanelCredentials account{text.left(half), text.mid(half)};
    if (QString::fromUtf8(account.user.toUtf8()) != account.user || QString::fromUtf8(account.pass.toUtf8()) != account.pass)
        return 0;
    const QString address = QStringLiteral("https://p.tv/live/")
                            + QString::fromLatin1(lunor::SablewaveBackend::encodePathComponent(account.user)) + u'/'
                            + QString::fromLatin1(lunor::SablewaveBackend::encodePathComponent(account.pass))
                            + QStringLiteral("/101.ts");
    const QString disk = stored::toStored(address);
    if (!account.pass.isEmpty()
        && disk.contains(QString::fromLatin1(lunor::SablewaveBackend::encodePathComponent(account.pass)) + u'/'
                         + QStringLiteral("101.ts")))
        std::abort();
    if (stored::fromStored(disk, &account) != address)
        std::abort();
    return 0;
}
