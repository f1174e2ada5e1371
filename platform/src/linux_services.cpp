#include "platform/linux_services.h"
#include "platform/notifications.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "platform/services.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <utility>

namespace lunor::platform {

bool makePrivateFolders(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // The missing folders, innermost first.
    QStringList missing;
    for (QString at = absolute; !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (at == QFileInfo(at).path())
            break;
    }
    for (const QString &folder : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(folder);
        // Made without any right for others (mkdir's mode only loses bits to the
        // umask), then set exactly, before anything is made inside it.
        if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
        if (::chmod(native.constData(), S_IRWXU) != 0)
            return false;
    }
    return QFileInfo(absolute).isDir();
}

bool ensurePrivateDir(const QString &path)
{
    if (!makePrivateFolders(path))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

namespace {

class LinuxDeviceInfo final : public DeviceInfo {
public:
    QString computerName() const override { return QSysInfo::machineHostName(); }
};

class LinuxPackageInfo final : public PackageInfo {
public:
    QString appName() const override { return QStringLiteral("Lunor Live"); }
    QString version() const override { return QStringLiteral(LUNOR_VERSION); }
    QString buildNumber() const override { return QStringLiteral(LUNOR_BUILD_NUMBER); }
};

class LinuxFileLocations final : public FileLocations {
public:
    QString dataDir() const override
    {
        return privateDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    }
    QString cacheDir() const override
    {
        return privateDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    }

private:
    static QString privateDir(const QString &path)
    {
        ensurePrivateDir(path);
        return path;
    }
};

class LinuxUrlLauncher final : public UrlLauncher {
public:
    bool canLaunch(const QString &url) const override
    {
        const QUrl u(url);
        return u.isValid() && (u.scheme() == u"mailto" || u.scheme() == u"https" || u.scheme() == u"http");
    }
    bool launch(const QString &url) override
    {
        return canLaunch(url) && QDesktopServices::openUrl(QUrl(url));
    }
};

} // namespace

void registerPlugins(Registry &registry, Plugins which)
{
    registry.registerGuarded(DeviceInfo::kKey, [](Registry &r) {
        r.provide<DeviceInfo>(std::make_shared<LinuxDeviceInfo>());
    });
    registry.registerGuarded(LocalNotifications::kKey, [](Registry &r) {
        r.provide<LocalNotifications>(createDbusNotifications());
    });
    registry.registerGuarded(SecureStore::kKey, [](Registry &r) {
        r.provide<SecureStore>(createKeychainSecureStore());
    });
    registry.registerGuarded(PackageInfo::kKey, [](Registry &r) {
        r.provide<PackageInfo>(std::make_shared<LinuxPackageInfo>());
    });
    registry.registerGuarded(FileLocations::kKey, [](Registry &r) {
        r.provide<FileLocations>(std::make_shared<LinuxFileLocations>());
    });
    registry.registerGuarded(Preferences::kKey, [](Registry &r) {
        r.provide<Preferences>(createSqlitePreferences());
    });
    registry.registerGuarded(UrlLauncher::kKey, [](Registry &r) {
        r.provide<UrlLauncher>(std::make_shared<LinuxUrlLauncher>());
    });
    registry.registerGuarded(WakeLock::kKey, [](Registry &r) {
        r.provide<WakeLock>(createDbusWakeLock());
    });
    registry.registerGuarded(ScreenBrightness::kKey, [](Registry &r) {
        r.provide<ScreenBrightness>(createOverlayBrightness());
    });
    // Without a sound server none is provided: the player then uses the engine's own.
    if (which == Plugins::Headless)
        return;
    registry.registerGuarded(SystemVolume::kKey, [](Registry &r) {
        if (auto volume = createPulseSystemVolume())
            r.provide<SystemVolume>(std::move(volume));
    });
}

} // namespace lunor::platform
