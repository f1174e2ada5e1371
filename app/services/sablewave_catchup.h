#pragma once
// Catch-up: the time-shift address of a programme and the panel's word on whether an
// ended programme was recorded.
//
// Both work from the channel's own live address (the credentials and stream id the
// playlist put into it), not from the stored token. Programme starts are written on
// the panel's wall clock: its time zone when the server notes name one the time-zone
// database knows, else UTC plus the noted clock offset, else UTC.

#include <QDateTime>
#include <QString>

#include <optional>

namespace lunor {

class Json;

// What a panel live address "…/live/<user>/<password>/<stream id>.<ext>" carries.
struct LiveAddress {
    QString user;     // decoded
    QString pass;     // decoded
    QString streamId; // digits
    friend bool operator==(const LiveAddress &, const LiveAddress &) = default;
};

namespace sablewave_logic {

// None unless the address ends in "/live/<user>/<password>/<digits>.<word>". %XX
// escapes are decoded as UTF-8 ("+" stays "+"); bytes that are not UTF-8 give none.
std::optional<LiveAddress> parseLiveUrl(const QString &address);

// Loads the time-zone database once per run; a failure is ignored (the start text
// then falls back to the offset).
void ensureTz();

// "YYYY-MM-DD:HH-MM": `start` on the panel's wall clock.
QString timeshiftStart(const QDateTime &start, std::optional<qint64> offset, const QString &timeZone);

// Whole minutes from start to end, rounded up, held to 1..1440.
int timeshiftMinutes(const QDateTime &start, const QDateTime &end);

// origin + "/timeshift/<user>/<password>/<minutes>/<start text>/<stream id>.<format>":
// format "ts" while the programme is on air (end after the clock's now), "m3u8" once it
// has ended. Empty when the build's panel origin was refused.
QString timeshiftUrl(std::optional<qint64> offset, const QString &password, const QDateTime &start,
                     const QDateTime &end, const QString &streamId, const QString &timeZone, const QString &user);

// The recorded check on a "get_simple_data_table" reply: the first listing whose
// "start_timestamp" lies less than 60 s from `startEpochSeconds` decides ("has_archive"
// "1" → true, anything else → false); without one, true.
bool archiveListed(const Json &reply, qint64 startEpochSeconds);

} // namespace sablewave_logic
} // namespace lunor
