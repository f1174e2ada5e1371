#pragma once
// The Linux implementations of the platform services, and the one routine that
// registers them in their fixed order.

#include "platform/registry.h"

namespace lunor::platform {

// Registers every platform service, each step guarded so that a failing one is
// reported and the others still register.
void registerPlugins(Registry &registry);

// Creates `path` (and its parents) if needed and restricts it to its owner (0700).
bool ensurePrivateDir(const QString &path);

} // namespace lunor::platform
