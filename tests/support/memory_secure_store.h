#pragma once
// A secure store that keeps its entries in memory, for unit tests that open the local
// store in a throw-away folder. The real keyring is tested in the integration tests.

#include "platform/secure_store.h"

#include <QMap>
#include <QString>

namespace lunor::test {

class MemorySecureStore final : public platform::SecureStore {
public:
    QMap<QString, QString> entries; // entry key -> secret (one service per test)
    bool failRemovals = false;      // removals fail as a locked keyring's do

    QCoro::Task<std::optional<QString>> read(QString, QString key) override
    {
        const auto it = entries.constFind(key);
        co_return it == entries.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(QString, QString key, QString value) override
    {
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString, QString key) override
    {
        if (failRemovals)
            throw platform::SecureStoreError(platform::SecureStoreError::Kind::Failed, "locked");
        entries.remove(key);
        co_return;
    }
};

} // namespace lunor::test
