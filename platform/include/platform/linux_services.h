#pragma once
// The Linux implementations of the platform services, and the one routine that
// registers them in their fixed order.

#include "platform/registry.h"

namespace lunor::platform {

// Registers every platform service, each step guarded so that a failing one is
// reported and the others still register.
void registerPlugins(Registry &registry);

// Creates `path` (and its parents) if needed and restricts it to its owner (0700).
// Every folder it creates is 0700 from the start whatever the umask; parents that
// already exist are left as they are.
bool ensurePrivateDir(const QString &path);
// Creates the missing folders of `path`, each 0700 whatever the umask; folders that
// exist are left as they are. False when one cannot be made.
bool makePrivateFolders(const QString &path);

} // namespace lunor::platform
