#pragma once
// Typed interfaces of the platform services the application expects of its host.
// Each has a Linux implementation registered by the runner (see linux_services.h).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace lunor::platform {

// The computer's name, for the device identity.
class DeviceInfo {
public:
    static constexpr const char *kKey = "DeviceInfoPlugin";
    virtual ~DeviceInfo() = default;
    virtual QString computerName() const = 0;
};

// Version and build number of the application package.
class PackageInfo {
public:
    static constexpr const char *kKey = "PackageInfoPlugin";
    virtual ~PackageInfo() = default;
    virtual QString appName() const = 0;
    virtual QString version() const = 0;
    virtual QString buildNumber() const = 0;
};

// Per-user folders. Each is created on first use with mode 0700.
class FileLocations {
public:
    static constexpr const char *kKey = "PathProviderPlugin";
    virtual ~FileLocations() = default;
    virtual QString dataDir() const = 0;  // durable application data (preferences)
    virtual QString cacheDir() const = 0; // caches that may be dropped (images)
};

// Opens mailto: and web links with the desktop's handler.
class UrlLauncher {
public:
    static constexpr const char *kKey = "UrlLauncherPlugin";
    virtual ~UrlLauncher() = default;
    virtual bool canLaunch(const QString &url) const = 0;
    virtual bool launch(const QString &url) = 0;
};

// Keeps the screen awake while held; holds are counted per owner.
class WakeLock {
public:
    static constexpr const char *kKey = "WakelockPlusPlugin";
    virtual ~WakeLock() = default;
    virtual void enable(const QString &owner) = 0;
    virtual void disable(const QString &owner) = 0;
    virtual bool enabled() const = 0;
};

// System output volume in [0, 1].
class SystemVolume {
public:
    static constexpr const char *kKey = "VolumeControllerPlugin";
    virtual ~SystemVolume() = default;
    virtual std::optional<double> volume() const = 0;
    virtual bool setVolume(double level) = 0;
    // One listener that is told about changes only.
    virtual void setListener(std::function<void(double)> listener) = 0;
};

// Application screen brightness in [0, 1]; a dimming layer of our own.
class ScreenBrightness {
public:
    static constexpr const char *kKey = "ScreenBrightnessPlugin";
    virtual ~ScreenBrightness() = default;
    virtual double brightness() const = 0;
    virtual void setBrightness(double level) = 0;
    virtual void reset() = 0;
};

} // namespace lunor::platform
