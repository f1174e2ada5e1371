#pragma once
// LocalStorage: the static facade over everything the client keeps on the device.
//
// - Preferences: typed values under exact keys in the preference store, read into
//   memory by init() so that every getter answers at once. A setter writes through
//   and its task completes when the value is on disk; a failed write fails the task
//   and leaves the value in memory as it is on disk.
// - Secrets: the session token ("auth_token") and the parental PIN record
//   ("parental_pin") live only in the secure key store, mirrored in memory. Their
//   setters change memory at once, then write through; a failed write fails the task
//   but memory keeps the new value. With no keyring at all the token lasts for the
//   run only.
//
// - Histories and user lists (local_storage_history.cpp): recently watched items,
//   channel open counts, resume points, reminders, data usage, the last channel,
//   favourites. Stream addresses among them are kept without their password (see
//   services/local_storage_history.h).
//
// Everything runs on the UI event loop.

#include "services/local_storage_history.h"

#include <QCoroTask>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace lunor {

class LocalStorage {
public:
    LocalStorage() = delete;

    // Preference keys.
    static constexpr const char *kDeviceUid = "device_uid";
    static constexpr const char *kSeenOnboarding = "seen_onboarding";
    static constexpr const char *kLockedChannels = "locked_channels";
    static constexpr const char *kPlayerVolume = "player_volume";
    static constexpr const char *kPlayerMuted = "player_muted";
    static constexpr const char *kStreamQuality = "stream_quality";
    static constexpr const char *kLiveFormat = "sw_live_format";
    static constexpr const char *kLanguage = "language";
    static constexpr const char *kReduceMotion = "a11y_reduce_motion";
    static constexpr const char *kLargerTvText = "a11y_larger_tv_text";
    static constexpr const char *kHighContrastFocus = "a11y_high_contrast_focus";
    static constexpr const char *kAutoPlayNext = "auto_play_next";
    static constexpr const char *kSubtitlesEnabled = "subtitles_enabled";
    // Secure-store entries.
    static constexpr const char *kAuthToken = "auth_token";
    static constexpr const char *kParentalPin = "parental_pin";
    // History and user-list keys.
    static constexpr const char *kRecentlyWatched = "recently_watched";
    static constexpr const char *kChannelOpensPrefix = "ch_opens_";
    static constexpr const char *kVodPositionPrefix = "vod_pos_";
    static constexpr const char *kReminders = "epg_reminders";
    static constexpr const char *kDataUsagePrefix = "data_usage_";
    static constexpr const char *kLastChannelUrl = "last_channel_url";
    static constexpr const char *kLastChannelName = "last_channel_name";
    static constexpr const char *kExpiryShown = "sw_expiry_shown";
    static constexpr const char *kFavouritesPrefix = "fav_";
    static constexpr const char *kFavouritesSynced = "fav_synced";

    static constexpr int kRecentlyWatchedLimit = 20;
    static constexpr int kTopChannelCount = 4;

    // Opens the preference store and reads the two secrets into memory.
    // dataDirOverride: a throw-away folder (tests, lunorctl --data-dir), whose secrets
    // are kept apart from every other folder's; empty = the per-user data folder.
    // Throws platform::PreferenceError when the preference store cannot be opened.
    // Calling it again closes the store in use and opens the one asked for.
    static QCoro::Task<> init(QString dataDirOverride = {});
    static bool isReady();
    // Forgets everything in memory and closes the store (tests only).
    static void resetForTests();

    // --- Session token (secure store) ---
    static std::optional<QString> getToken();
    static QCoro::Task<> setToken(QString token);
    static QCoro::Task<> removeToken();

    // --- Parental PIN (secure store; only a salted hash is kept) ---
    // The stored PIN record, or none when parental control is off.
    static std::optional<QString> getParentalPin();
    // A PIN is stored as a new record with a fresh salt; none removes it.
    static QCoro::Task<> setParentalPin(std::optional<QString> pin);
    static bool isParentalEnabled();
    // The one comparison of an entered PIN with the stored record.
    static bool checkParentalPin(const QString &entered);

    // --- Device, onboarding, locked channels ---
    static std::optional<QString> getDeviceUid();
    static QCoro::Task<> setDeviceUid(QString uid);
    static bool hasSeenOnboarding();
    static QCoro::Task<> setSeenOnboarding();
    static QStringList getLockedChannels();
    static bool isChannelLocked(const QString &channelId);
    // Removes the first occurrence of the id, or appends it when it is not listed.
    static QCoro::Task<> toggleLockedChannel(QString channelId);

    // --- Player ---
    static QCoro::Task<> setPlayerVolume(double volume); // clamped to 0..1
    static QCoro::Task<> setPlayerMuted(bool muted);
    // Read only where no system volume answers (the engine's own volume stands in).
    static std::optional<double> getPlayerVolume();
    static bool getPlayerMuted();

    // --- Settings ---
    static QString getStreamQuality(); // "Auto" by default
    static QCoro::Task<> setStreamQuality(QString quality);
    static std::optional<QString> getLiveFormat(); // none = automatic
    static QCoro::Task<> setLiveFormat(std::optional<QString> format); // none removes the key
    static QString getLanguage(); // "English" by default
    static QCoro::Task<> setLanguage(QString language);
    static bool getReduceMotion();
    static QCoro::Task<> setReduceMotion(bool on);
    static bool getLargerTvText();
    static QCoro::Task<> setLargerTvText(bool on);
    static bool getHighContrastFocus();
    static QCoro::Task<> setHighContrastFocus(bool on);
    static bool getAutoPlayNext(); // on by default
    static QCoro::Task<> setAutoPlayNext(bool on);
    static bool getSubtitlesEnabled();
    static QCoro::Task<> setSubtitlesEnabled(bool on);

    // --- Recently watched (newest first, at most 20, one entry per id) ---
    // Entries that are not a JSON object of texts are skipped (and dropped at the next
    // write). Each has "id", "name", "url", "img", "isLive" ("true"/"false") and
    // "timestamp" (local time, ISO 8601 with milliseconds, no zone).
    static QList<TextRecord> getRecentlyWatched();
    // Moves the id to the front with a new timestamp; notifies LocalStorageNotifier.
    static QCoro::Task<> addRecentlyWatched(RecentlyWatchedItem item);
    // Removes the entry at `index` and notifies; out of range does nothing.
    static QCoro::Task<> removeRecentlyWatchedAt(qsizetype index);
    static QCoro::Task<> clearRecentlyWatched();

    // --- Channel open counts ---
    // Adds one to "ch_opens_<id>", drops the ranking and notifies.
    static QCoro::Task<> incrementChannelOpenCount(QString channelId);
    // The (at most 4) most opened channel ids, most opened first; ids with no opens are
    // left out. The full ranking is cached until the next increment.
    static QStringList getTopChannelIds();

    // --- Film and episode resume points, keyed by the record's stream address ---
    // Removes the point near the start (pos < 10) or the end (pos >= dur - 15 with a
    // duration), else stores "<pos>|<dur>". Notifies unless silent.
    static QCoro::Task<> setVodPosition(QString url, qint64 pos, qint64 dur, bool silent = false);
    // The stored point whatever its ratio, or none when absent or unreadable.
    static std::optional<VodPosition> getVodPosition(const QString &url);
    // Every point with dur >= 1 and 5 % <= pos/dur <= 90 %; cached and kept in step.
    static QList<VodPosition> getAllVodPositions();
    // Removes the point, drops the cached list and notifies.
    static QCoro::Task<> clearVodPosition(QString url);

    // --- Programme reminders (creation order; no notification) ---
    // Records of "channelId", "channelName", "programTitle", "startTime", "id".
    static QList<TextRecord> getReminders();
    // Appends a record whose "id" is the creation time in epoch milliseconds, moved on
    // by one until no stored record has it. Returns that id.
    static QCoro::Task<QString> addReminder(QString channelId, QString channelName, QString programTitle,
                                            QString startTime);
    // Removes every record with that id.
    static QCoro::Task<> removeReminder(QString id);

    // --- Data usage per local day, in bytes ---
    static QCoro::Task<> addDataUsage(qint64 bytes);
    static qint64 getDataUsageToday();
    static qint64 getDataUsageTotal(); // every day ever kept

    // --- Last channel, expiry notice day ---
    // Writes "last_channel_url", then "last_channel_name" (which nothing reads).
    static QCoro::Task<> setLastChannel(QString url, QString name);
    static std::optional<QString> getLastChannelUrl();
    static std::optional<QString> getExpiryShownDay();
    static QCoro::Task<> setExpiryShownDay(QString day);

    // --- Favourites: kinds "live", "movie" and "series" ---
    // A fresh set on every call; empty when absent or for any other kind.
    static QSet<QString> getFavourites(const QString &kind);
    // Stores the ids sorted. Throws std::invalid_argument for any other kind.
    static QCoro::Task<> setFavourites(QString kind, QSet<QString> ids);
    static bool getFavouritesSynced();
    static QCoro::Task<> setFavouritesSynced(); // there is no way back

    // --- Genre of a channel by keywords in its name (reads nothing) ---
    // "sports", "news", "kids", "music", "movies", "documentary" or "entertainment".
    static QString getChannelCategory(const QString &channelName);

    // --- Generic preference access (histories and user lists) ---
    // The value under the exact key in its stored type (QString, bool, double,
    // qlonglong, QStringList), or a null QVariant when absent.
    static QVariant prefValue(const QString &key);
    // Stores a value of one of those types (any integer type becomes qlonglong, a
    // QVariantList of texts a QStringList). Throws platform::PreferenceError on a
    // failed write or an unsupported type, std::logic_error before init and for the
    // names of the two secrets.
    static QCoro::Task<> setPrefValue(const QString &key, QVariant value);
    static QCoro::Task<> removePref(const QString &key);
    // Every stored key, exactly as written, in sorted order.
    static QStringList prefKeys();
    // The folder in use (empty before init).
    static QString dataDir();
};

} // namespace lunor
