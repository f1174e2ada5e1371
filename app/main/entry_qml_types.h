#pragma once
// Registers with QML (module "Lunor", version 1.0) what the entry routine provides to
// every screen: the application-wide change notifiers, the shared navigation state,
// the splash gate's state, the alert and the start-up failure page's quit. Call once,
// before the first view loads; later calls do nothing.

namespace lunor::main {

void registerEntryQmlTypes();

} // namespace lunor::main
