#pragma once
// The secure key store: small secrets (the session token, the parental PIN record)
// kept by the desktop's keyring. There is no plain-text fallback: when no keyring is
// reachable every operation fails with SecureStoreError::Kind::Unavailable.

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace lunor::platform {

class SecureStoreError : public std::runtime_error {
public:
    enum class Kind {
        Unavailable, // no keyring on this machine or session
        Failed,      // the keyring answered with an error (denied, locked, ...)
    };
    SecureStoreError(Kind kind, const char *what)
        : std::runtime_error(what)
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class SecureStore {
public:
    static constexpr const char *kKey = "SecureStoragePlugin";
    virtual ~SecureStore() = default;
    // Entries are named by `key` under `service`; stores with different service names
    // never see each other's entries.
    // The entry, or none when it is absent. Throws SecureStoreError.
    virtual QCoro::Task<std::optional<QString>> read(QString service, QString key) = 0;
    // Stores `value`, replacing an earlier one. Throws SecureStoreError.
    virtual QCoro::Task<> write(QString service, QString key, QString value) = 0;
    // Removes the entry; removing an absent entry succeeds. Throws SecureStoreError.
    virtual QCoro::Task<> remove(QString service, QString key) = 0;
};

// The Linux implementation: qtkeychain over the Secret Service.
std::shared_ptr<SecureStore> createKeychainSecureStore();

} // namespace lunor::platform
