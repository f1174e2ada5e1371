#pragma once

namespace lunor {

// The state objects of the guide, reminders, watch history and search screens and of
// the reminder watcher, for QML.
void registerGuideQmlTypes();

} // namespace lunor
