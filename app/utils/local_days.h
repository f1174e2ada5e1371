#pragma once
// Calendar days and the time texts of the guide, the reminders, the watch history and
// search, in the viewer's local time zone.
//
// A day is a local calendar date; it runs from the start of that date to the start of
// the next one, whatever the length (23 or 25 hours on the days the clocks change), so
// a programme is never in two days or in none. Texts use the default locale (en_US in
// the application) with the forms fixed here; the hour-and-minute text uses a plain
// space before AM/PM.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace lunor::local_days {

// The local date of an instant in epoch milliseconds.
QDate dateOf(qint64 epochMs);
// The instant at which a local date starts (local midnight, or the first valid time of
// the date when midnight itself is skipped).
qint64 dayStartMs(QDate day);
// [start of `day`, start of the next day).
bool containsMs(QDate day, qint64 epochMs);

// Today's local date by lunor::Clock.
QDate today();

// Whole calendar days from `from` to `to` (negative when `to` lies before).
qint64 daysBetween(QDate from, QDate to);

// "HH:mm" (24-hour clock, two digits each) of an instant; empty for none.
QString hourMinute24(std::optional<qint64> epochMs);
// "h:mm AP" of a local date-time (9:30 PM).
QString hourMinute12(const QDateTime &local);
// "MMM d, HH:mm" (Mar 4, 20:30).
QString monthDayTime(const QDateTime &local);

// An ISO 8601 date-time text; without a zone designator it is local time. None when it
// does not parse.
std::optional<QDateTime> parseIso(const QString &text);
// "YYYY-MM-DDTHH:MM:SS.mmm" of an instant in local time (the reminders' start form).
QString isoLocalMs(qint64 epochMs);

} // namespace lunor::local_days
