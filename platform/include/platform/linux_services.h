#pragma once
// The Linux implementations of the platform services, and the one routine that
// registers them in their fixed order.

#include "platform/registry.h"

#include <memory>

namespace lunor::platform {

// Which services a program registers: a program without a window or a player
// (Headless) opens no sound server.
enum class Plugins { All, Headless };

// Registers every platform service (Headless: all but the system volume), each step
// guarded so that a failing one is reported and the others still register.
void registerPlugins(Registry &registry, Plugins which = Plugins::All);

class WakeLock;
class ScreenBrightness;
class SystemVolume;
// The wake lock over the session bus's ScreenSaver interface (counted by owner).
std::shared_ptr<WakeLock> createDbusWakeLock();
// The application's own brightness (a dim layer the views draw).
std::shared_ptr<ScreenBrightness> createOverlayBrightness();
// The default sink's volume through the sound server; nothing when none answers.
std::shared_ptr<SystemVolume> createPulseSystemVolume();

// Creates `path` (and its parents) if needed and restricts it to its owner (0700).
// Every folder it creates is 0700 from the start whatever the umask; parents that
// already exist are left as they are.
bool ensurePrivateDir(const QString &path);
// Creates the missing folders of `path`, each 0700 whatever the umask; folders that
// exist are left as they are. False when one cannot be made.
bool makePrivateFolders(const QString &path);

} // namespace lunor::platform
