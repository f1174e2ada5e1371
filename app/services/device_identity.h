#pragma once
// DeviceIdentity: how this device names itself to the service. A random device uid,
// created once and kept under "device_uid" (across sign-outs too), and a display name
// from the computer's name. Sign-in adds both to its request; the QR sign-in screen
// shows the name.

#include "utils/json.h"

#include <QCoroTask>

#include <QString>

namespace lunor {

class DeviceIdentity {
public:
    DeviceIdentity() = delete;

    // The name when the computer has none.
    static constexpr const char *kFallbackName = "LUNOR device";

    // {"device": name(), "uid": uid()}, in that order.
    static QCoro::Task<Json> fields();
    // The stored uid; on first use a new one, stored before it is returned. A failed
    // write fails the task (platform::PreferenceError).
    static QCoro::Task<QString> uid();
    // The computer's name, trimmed, or kFallbackName; worked out once per run.
    static QCoro::Task<QString> name();

    // A random version-4 UUID in lower case (36 characters), from the system's secure
    // random source.
    static QString newUid();

#ifdef LUNOR_TESTING
    // Forgets the name worked out in this run.
    static void resetForTests();
#endif
};

} // namespace lunor
