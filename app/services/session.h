#pragma once
// The end of a session: the logout clean-up.

#include <QCoroTask>

#include <chrono>

namespace lunor::session {

// How long the sign-out notice may take before the clean-up goes on without it.
inline constexpr std::chrono::milliseconds kLogoutNoticeLimit{4000};

// Removes the stored token (and waits for the removal), tells the service about the
// sign-out unless `notifyServer` is false or there was no token, then resets the
// channel and film lists, the catalogue, the guide cache and the session guard's
// flag, and clears the selection of the shared navigation state. Favourites, history,
// resume points, reminders, the PIN, the device uid and the settings stay.
// Never fails: a failed removal or notice is logged and the clean-up goes on.
QCoro::Task<> logoutCleanup(bool notifyServer = true);

} // namespace lunor::session
