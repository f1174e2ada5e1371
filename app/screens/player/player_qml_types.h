#pragma once
// Registers the player screen and its state with QML (module "Lunor", version 1.0).
// Call once, before the first view loads (the entry routine and test hosts do); later calls do nothing.

namespace lunor {

void registerPlayerQmlTypes();

} // namespace lunor
