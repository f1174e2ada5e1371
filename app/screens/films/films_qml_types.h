#pragma once
// Registers the film browser and the series screens' state objects with QML (module
// "Lunor", version 1.0). Call once before the first view loads; later calls do nothing.

namespace lunor {

void registerFilmsQmlTypes();

} // namespace lunor
