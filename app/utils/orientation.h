#pragma once
// Preferred screen orientations. A desktop window has no orientation to lock, so each
// request only records what was asked (for diagnostics and tests) and completes at once;
// callers may still wait for it, as they would on a device.

#include <QCoroTask>
#include <QStringList>

namespace lunor::orientation_helper {

// Portrait up, portrait down, landscape left, landscape right.
QCoro::Task<> unlockAllOrientations();
// Landscape left, landscape right.
QCoro::Task<> lockLandscape();
// Portrait up.
QCoro::Task<> lockPortrait();

// The orientations of the last request, in the order asked.
QStringList preferredOrientations();

} // namespace lunor::orientation_helper
