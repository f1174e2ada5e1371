#pragma once
// Registers the Discover screen's state and its rails with QML (module "Lunor", version
// 1.0). Call once, before the first view loads; later calls do nothing.

namespace lunor {

void registerDiscoverQmlTypes();

} // namespace lunor
