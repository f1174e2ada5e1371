#pragma once
// Registers the account and settings screens' state objects (account, TV sign-in
// approval, settings, parental controls, data usage, hub) and the account watcher with
// QML (module "Lunor", version 1.0). Call once, before the first view loads; later calls
// do nothing.

namespace lunor {

void registerAccountQmlTypes();

} // namespace lunor
