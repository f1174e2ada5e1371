#pragma once
// Registers the Home browser, the list models, the image views' helper and the state
// objects of the views Home hosts with QML (module "Lunor", version 1.0).
// Call once, before the first view loads (the entry routine and test hosts do); later
// calls do nothing.

namespace lunor {

void registerHomeQmlTypes();

} // namespace lunor
