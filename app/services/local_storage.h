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
// Everything runs on the UI event loop.

#include <QCoroTask>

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

    // --- Player (written only) ---
    static QCoro::Task<> setPlayerVolume(double volume); // clamped to 0..1
    static QCoro::Task<> setPlayerMuted(bool muted);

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
