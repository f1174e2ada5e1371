#pragma once
// The end of a session: the logout clean-up.

#include <QCoroTask>

#include <chrono>

namespace lunor::session {

// Preference mark: a sign-out could not remove the stored token. The next start removes
// it (finishPendingLogout) so that a signed-out device never signs itself back in; a
// sign-in in the same run clears the mark (noteSignedIn).
inline constexpr const char *kTokenRemovalPending = "auth_token_removal_pending";

// How long the sign-out notice may take before the clean-up goes on without it.
inline constexpr std::chrono::milliseconds kLogoutNoticeLimit{4000};

// Removes the stored token (and waits for the removal), tells the service about the
// sign-out unless `notifyServer` is false or there was no token, then resets the
// channel and film lists, the catalogue, the guide cache and the session guard's
// flag, and clears the selection of the shared navigation state. Favourites, history,
// resume points, reminders, the PIN, the device uid and the settings stay.
// Never fails: a failed removal or notice is logged and the clean-up goes on.
// When the removal fails, the token is gone from memory for this run and the removal
// is marked for the next start.
QCoro::Task<> logoutCleanup(bool notifyServer = true);

// At start, after the local store is open and before the stored token is looked at:
// retries a removal a sign-out could not finish. Never fails; the mark stays until the
// removal succeeds.
QCoro::Task<> finishPendingLogout();

// A new session was stored: a removal still marked from an earlier sign-out no longer
// applies. Never fails.
QCoro::Task<> noteSignedIn();

} // namespace lunor::session
