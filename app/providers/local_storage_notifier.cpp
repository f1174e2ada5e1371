#include "providers/local_storage_notifier.h"

namespace lunor {

LocalStorageNotifier &LocalStorageNotifier::instance()
{
    // Never destroyed: listeners may still be connected when the run ends.
    static LocalStorageNotifier *const notifier = new LocalStorageNotifier;
    return *notifier;
}

} // namespace lunor
