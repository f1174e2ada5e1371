// The secure key store on Linux: qtkeychain over the Secret Service (gnome-keyring,
// KWallet). The insecure fallback stays off, so nothing is ever written in plain
// text; with no keyring every job fails and we say so with Kind::Unavailable.

#include "platform/secure_store.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

namespace lunor::platform {

namespace {

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

// Whether a Secret Service can be reached on the session bus: running now, or
// startable by the bus.
bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kSecretService).value())
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kSecretService);
}

// Throws for a finished job that failed. Messages are fixed words: the keyring's own
// text may name the service and the entry.
void throwIfFailed(const QKeychain::Job &job)
{
    using Kind = SecureStoreError::Kind;
    switch (job.error()) {
    case QKeychain::NoError:
        return;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        throw SecureStoreError(Kind::Unavailable, "no keyring");
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        throw SecureStoreError(Kind::Failed, "keyring access denied");
    default:
        // No bus, or a bus without a Secret Service, ends up here as "other error".
        if (!secretServiceReachable())
            throw SecureStoreError(Kind::Unavailable, "no keyring");
        throw SecureStoreError(Kind::Failed, "keyring error");
    }
}

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <class JobType>
std::unique_ptr<JobType, DeleteLater> makeJob(const QString &service, const QString &key)
{
    std::unique_ptr<JobType, DeleteLater> job(new JobType(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Runs `job` to its end. The wait for `finished` is set up before the job starts.
QCoro::Task<> run(QKeychain::Job &job)
{
    auto finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
}

class KeychainSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString service, QString key) override
    {
        auto job = makeJob<QKeychain::ReadPasswordJob>(service, key);
        co_await run(*job);
        if (job->error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        throwIfFailed(*job);
        co_return job->textData();
    }

    QCoro::Task<> write(QString service, QString key, QString value) override
    {
        auto job = makeJob<QKeychain::WritePasswordJob>(service, key);
        job->setTextData(value);
        co_await run(*job);
        throwIfFailed(*job);
    }

    QCoro::Task<> remove(QString service, QString key) override
    {
        auto job = makeJob<QKeychain::DeletePasswordJob>(service, key);
        co_await run(*job);
        if (job->error() == QKeychain::EntryNotFound)
            co_return;
        throwIfFailed(*job);
    }
};

} // namespace

std::shared_ptr<SecureStore> createKeychainSecureStore()
{
    return std::make_shared<KeychainSecureStore>();
}

} // namespace lunor::platform
