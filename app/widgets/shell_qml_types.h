#pragma once
// Registers the shell kit's C++ types with QML (module "Lunor", version 1.0): the
// platform UI layer (navigator, route frames, input mode, lifecycle, painted items) and
// the kit's own state objects and singletons. Call once, before the first view loads
// (the entry routine and test hosts do); later calls do nothing.

namespace lunor {

void registerShellQmlTypes();

} // namespace lunor
