#pragma once
// Pure routines of the backend adapter: reading the panel's loosely typed values,
// its clock, and its category, series and episode answers.

#include "services/sablewave_records.h"
#include "utils/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace lunor::sablewave_logic {

// Whole-number reading: the value's text (empty when absent or null), up to its first
// ".", read as a decimal integer with an optional sign (white space around it is
// allowed). readInt gives none when that fails, toInt gives 0.
std::optional<qint64> readInt(const Json &value);
qint64 toInt(const Json &value);

// Panel numbers read where they take part in arithmetic, so that none can overflow it.
// Instants the calendar holds: years 1 to 9999 (UTC).
inline constexpr qint64 kMinEpochSeconds = -62135596800LL;
inline constexpr qint64 kMaxEpochSeconds = 253402300799LL;
// Epoch seconds (readInt) inside the calendar's range; none otherwise.
std::optional<qint64> readEpochSeconds(const Json &value);
// Catch-up days beyond this are taken as this many.
inline constexpr qint64 kMaxArchiveDays = 3650;
// A programme or episode lasting longer than this has no duration that can be used.
inline constexpr qint64 kMaxDurationSeconds = 366LL * 86400;
// Season and episode numbers beyond this are not read.
inline constexpr qint64 kMaxSeasonOrEpisode = 1000000;

// How far the panel's wall clock runs ahead of UTC, in whole quarter hours (seconds,
// a multiple of 900): from the panel's wall-clock text ("YYYY-MM-DD hh:mm:ss", a "T"
// allowed between date and time, anything after the seconds ignored) and its epoch
// seconds. None when either is missing or unreadable.
std::optional<qint64> offsetFromServerClock(const QString &wallClock, std::optional<qint64> epochSeconds);

// Records of the panel's answers. None of them fails on odd input.
QList<SwCategory> parseCategories(const Json &value);
QList<SwSeries> parseSeriesList(const Json &value);
SwSeriesInfo parseSeriesInfo(const Json &value);
// The ten most recently changed series, newest first.
QList<SwSeries> newestSeries(const QList<SwSeries> &series);

// The sort key of a channel without a (readable, non-zero) number: 2 to the power 30.
inline constexpr qint64 kUnnumbered = qint64(1) << 30;

// The rows of one Discover rail (service codes: 1 rated films, 2 newest films,
// 3 recommended, 4 live channels), at most `limit`, from the panel's live and film
// lists.
Json homeSectionRows(qint64 type, qint64 limit, const Json &live, const Json &films);
// The panel list a Discover rail is made from ("get_live_streams" for live channels,
// "get_vod_streams" for the film rails); none for a rail that reads no list.
std::optional<QString> homeSectionAction(qint64 type);

// origin + "/<kind>/<user>/<password>/<id>.<extension>", every segment after the kind
// in the path-component encoding; empty when the origin is (a refused origin).
QString streamAddress(const QByteArray &origin, QByteArrayView kind, const QString &user, const QString &password,
                      const QString &id, const QString &extension);
// The panel origin as encoded text, empty when refused.
QByteArray encodedOrigin();

// origin + "/series/<user>/<password>/<episode id>.<extension>", every segment in the
// path-component encoding.
QString episodeUrl(const QString &user, const QString &password, const SwEpisode &episode);

} // namespace lunor::sablewave_logic
