#pragma once
// The stream-quality policy: the viewer's quality setting ("Auto", "HD", "SD", "Low")
// turned into what the media engine needs.
//
// - mpvHlsBitrate(): the engine's "hls-bitrate" value, which steers the variant the
//   engine picks by itself when it is handed an HLS master playlist.
// - applyStreamQuality(): sets that value on an engine player; it holds for every
//   later open on that player.
// - resolveHlsVariant(): before an open, reads an HLS master playlist and answers the
//   address of the variant that suits the setting, so that the engine gets the variant
//   directly. Successful choices are kept for 10 minutes per (bit rate, address).
//
// None of them fails towards its caller: every failure falls back to the unchanged
// address (or the engine's own choice) with at most one debug line, which names the
// kind of error and never an address (stream addresses hold the panel credentials).
// Two cases answer the master on purpose: a chosen variant whose address is not
// http/https, and a variant whose audio comes from separate renditions (opening the
// variant alone would play without sound). Neither is cached.

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace lunor {
class MediaEngine;
}

namespace lunor::stream_quality {

// A successful choice is reused while younger than this.
inline constexpr std::chrono::milliseconds kVariantCacheAge{600'000};
// The whole answer of a master playlist.
inline constexpr std::chrono::milliseconds kMasterDeadline{4000};
// Master playlists are small; anything larger is not one.
inline constexpr qint64 kMasterMaxBytes = 1024 * 1024;

// "1000000" for a preview; else by the stored setting: "HD…" -> "max", "SD…" ->
// "3000000", "Low…" -> "1000000", anything else ("Auto") -> "max".
QString mpvHlsBitrate(bool preview = false);

// The quality label a stored setting stands for: a text beginning with "HD" gives "HD",
// else "SD" gives "SD", else "Low" gives "Low"; anything else "Auto" (letter case counts).
QString normalizeQualityLabel(const QString &stored);

// Sets "hls-bitrate" on `player` and waits for the engine's answer, unless the player
// already took that same value (the property holds for every later open on it, so a
// zap with an unchanged setting makes no round trip). Never fails; a refusal is logged
// and the value asked for again next time.
QCoro::Task<> applyStreamQuality(std::shared_ptr<MediaEngine> player, bool preview = false);

// The address to open for `address`: a variant of it when it is an HLS master (its
// path ends in ".m3u8", in any letter case) and a variant suits the setting, else the
// address itself. Never fails.
QCoro::Task<QString> resolveHlsVariant(QString address, bool preview = false);

// --- Building blocks, for tests and benchmarks ----------------------------------

struct Variant
{
    qint64 bw = 0;      // BANDWIDTH, 0 when absent or not a number
    QString uri;        // the URI line, trimmed
    QString audioGroup; // the AUDIO group it names, empty when none
    friend bool operator==(const Variant &, const Variant &) = default;
};

struct MasterPlaylist
{
    QList<Variant> variants;        // in playlist order
    QStringList audioGroupsWithUri; // groups of AUDIO renditions that are streams of their own
};

// Reads the variants of a master playlist's text.
MasterPlaylist parseMaster(const QString &text);

// The variant for `bitrate` ("max" or a whole number), from variants ordered by
// bandwidth (stable): "max" (any non-number) the highest, else the highest at or
// below the number, else the lowest. nullopt for an empty list.
std::optional<Variant> chooseVariant(QList<Variant> variants, const QString &bitrate);

// `uri` resolved against `master` (RFC 3986); nullopt when it does not parse or is
// not an http/https address.
std::optional<QString> resolveAgainst(const QString &master, const QString &uri);

// Forgets the cached choices and the HTTP client (tests: a new test CA or clock).
void resetForTests();

} // namespace lunor::stream_quality
