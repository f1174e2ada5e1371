#pragma once
// The application's answer to a revoked session: sign the device out locally (the
// service is not told), make the sign-in screen the only route and tell the viewer
// why with the "Signed out" alert. A revocation while no token is stored changes
// nothing on screen.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace lunor::ui {
class Navigator;
}

namespace lunor::main {

inline constexpr const char *kSignedOutTitle = "Signed out";
inline constexpr const char *kSignedOutMessage =
    "This device was signed out of your LUNOR account. Please sign in again.";

// What the handler reads and calls; the defaults are the application's own.
struct RevocationHooks
{
    std::function<std::optional<QString>()> readToken;  // the stored session token
    std::function<QCoro::Task<>()> signOutQuietly;       // logout clean-up, service not told
    std::function<ui::Navigator *()> navigator;          // null while none is shown
};
RevocationHooks applicationRevocationHooks();

// One revocation.
QCoro::Task<> onSessionRevoked(RevocationHooks hooks);

// Answers every revocation of the session guard for the rest of the run (once; later
// calls do nothing).
void watchSessionRevocation();

} // namespace lunor::main
