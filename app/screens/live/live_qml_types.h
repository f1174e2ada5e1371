#pragma once
// Registers the live channels screen's state objects with QML (module "Lunor", version
// 1.0). Call once, before the first view loads (the entry routine and test hosts do);
// later calls do nothing.

namespace lunor {

void registerLiveQmlTypes();

} // namespace lunor
