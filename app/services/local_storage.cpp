/*
 * Keeps preferences and two secrets in one State object that static functions read and change.
 * init() opens the preference table, loads its entries, awaits the secrets and only then publishes
 * everything in one step. Until that step getters answer with defaults or nothing, while writes
 * fail with std::logic_error. Preference writes reach the table before the memory copy, whereas
 * secrets change in memory first and then go to the secure store. The PIN is kept as a salted
 * PBKDF2 record, and a generation counter lets a suspended init() notice that it has been
 * overtaken.
 */
#include "services/local_storage.h"

#include "platform/linux_services.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"
#include "platform/services.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMap>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace lunor {

namespace {

using platform::PreferenceTable;
using platform::SecureStore;
using platform::SecureStoreError;

// ---------------------------------------------------------------------------------
// Parental PIN record: "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
// The check runs on the UI loop, so the iteration count keeps one derivation within a
// few tens of milliseconds (about 30 ms on a desktop core).

const QString kPinScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kPinIterations = 12'000;
constexpr int kPinMaxIterations = 500'000; // bounds a check even for a damaged record
constexpr int kPinSaltBytes = 16;
constexpr int kPinHashBytes = 32;

// Setting and checking a PIN both come through here, so hash, encoding and output length cannot
// drift apart. Changing any of them makes stored records stop matching.
QByteArray derivePin(const QString &pin, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin.toUtf8(), salt, iterations,
                                              kPinHashBytes);
}

QString makePinRecord(const QString &pin)
{
    QByteArray salt(kPinSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray hash = derivePin(pin, salt, kPinIterations);
    // Base64 never contains "$", so splitting the record gives back exactly four parts. The
    // 16-byte salt becomes 24 characters and the 32-byte hash 44. The iteration count is stored so
    // that the constant can change without invalidating older records.
    return QStringList{kPinScheme, QString::number(kPinIterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(hash.toBase64())}
        .join(QLatin1Char('$'));
}

// Every byte is compared even after a difference, so the time taken does not tell how many leading
// bytes agree. Each XOR is 0 only for equal bytes, and the OR keeps any bit that differed.
bool equalInConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A damaged record gives the same answer as a wrong PIN: false, without an exception. The
// derivation uses the record's own salt and iteration count, not the current constant.
bool pinMatches(const QString &record, const QString &entered)
{
    const QStringList parts = record.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kPinScheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The count is checked before any hashing because it sets how long the UI loop is held: 12,000
    // passes, 600,000 is refused.
    if (!ok || iterations < 1 || iterations > kPinMaxIterations)
        return false;
    const auto strict = QByteArray::AbortOnBase64DecodingErrors;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), strict);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), strict);
    // The derived hash has exactly kPinHashBytes, so a stored hash of another length could never
    // match and is refused before the costly derivation.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kPinHashBytes)
        return false;
    return equalInConstantTime(derivePin(entered, salt.decoded, iterations), hash.decoded);
}

// ---------------------------------------------------------------------------------
// State of the facade.

struct State {
    std::unique_ptr<PreferenceTable> prefs;
    QMap<QString, QVariant> values; // the preference store's entries, as on disk
    std::shared_ptr<SecureStore> secure;
    QString service; // the secure store's service name for this data folder
    QString dataDir;
    // Mirrors of the secure store, filled by init() and changed by the setters before the store is
    // written. For the PIN this is the record, not the digits.
    std::optional<QString> token;
    std::optional<QString> pin;
    bool ready = false;
    quint64 generation = 0; // a newer init or a reset supersedes a running init
    bool toldSessionNotKept = false;
};

// Leaves generation and toldSessionNotKept alone; init() and resetForTests() deal with those
// themselves. The history caches are dropped along with the values they were built from.
void closeStore(State &s)
{
    detail::dropHistoryCaches();
    s.prefs.reset();
    s.values.clear();
    s.secure.reset();
    s.service.clear();
    s.dataDir.clear();
    s.token.reset();
    s.pin.reset();
    s.ready = false;
}

State &state()
{
    // The State is never deleted; the post routine, run when the application object is destroyed,
    // only empties it. A call that comes later finds a valid object that is not ready.
    static State *s = [] {
        // The SQLite connection must close while Qt is still up.
        qAddPostRoutine([] { closeStore(state()); });
        return new State;
    }();
    return *s;
}

// Used by the write paths, so that nothing is changed without an open store. Getters use state()
// instead and fall back to their defaults, so getAutoPlayNext() answers true before init().
State &readyState()
{
    State &s = state();
    if (!s.ready)
        throw std::logic_error("LocalStorage used before init");
    return s;
}

template <class T>
std::shared_ptr<T> service()
{
    return platform::Registry::instance().get<T>();
}

QString defaultDataDir()
{
    // A registered FileLocations decides the folder; Qt's standard path is only the fallback, and
    // is then prepared by ensurePrivateDir() first.
    if (auto locations = service<platform::FileLocations>())
        return locations->dataDir();
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    platform::ensurePrivateDir(dir);
    return dir;
}

// The application's service name in the keyring; a data-folder override gets one of
// its own so that throw-away runs never touch each other's or the real sign-in.
QString secureServiceName(const QString &overrideDir)
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("lunor-live");
    // With the application name "lunor" and the folder /tmp/a, the service is "lunor:/tmp/a".
    if (!overrideDir.isEmpty())
        name += QLatin1Char(':') + overrideDir;
    return name;
}

void sayNoKeyring()
{
    qCDebug(lcStore) << "[Storage] no keyring: the session will not be kept after this run";
}

// Reads one secret at start-up. A store that cannot answer leaves the secret unset for
// this run (one debug line); `unavailable` is set when there is no keyring at all.
QCoro::Task<std::optional<QString>> readSecret(SecureStore &store, QString service, QString key, bool &unavailable)
{
    // The caller must keep the store and the flag alive across the suspension, as both are
    // references; init() holds them in its own frame. Errors other than SecureStoreError pass
    // through and fail init().
    try {
        co_return co_await store.read(service, key);
    } catch (const SecureStoreError &e) {
        if (e.kind() == SecureStoreError::Kind::Unavailable) {
            unavailable = true;
            sayNoKeyring();
        } else {
            qCDebug(lcStore) << "[Storage] secure store read failed:" << e.what();
        }
    }
    co_return std::nullopt;
}

// ---------------------------------------------------------------------------------
// Typed reads with the defaults of the table.

QVariant stored(const char *key)
{
    return state().values.value(QLatin1String(key));
}

std::optional<QString> textOrNone(const char *key)
{
    // The type must match exactly, with no conversion: a number stored under a text key counts as
    // absent.
    const QVariant v = stored(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

QString textOr(const char *key, const char *fallback)
{
    return textOrNone(key).value_or(QString::fromLatin1(fallback));
}

bool boolOr(const char *key, bool fallback)
{
    // A stored integer 1 is not taken as true; it gives the fallback.
    const QVariant v = stored(key);
    return v.typeId() == QMetaType::Bool ? v.toBool() : fallback;
}

QStringList listOf(const char *key)
{
    const QVariant v = stored(key);
    return v.typeId() == QMetaType::QStringList ? v.toStringList() : QStringList();
}

// ---------------------------------------------------------------------------------
// Writes. Preference writes are synchronous and complete before the setter's task is
// returned, so two unawaited writes land in the order they were issued.

bool isSecretName(const QString &key)
{
    return key == QLatin1String(LocalStorage::kAuthToken) || key == QLatin1String(LocalStorage::kParentalPin);
}

// Because this is a coroutine, an exception from writePref() ends up in the returned task and
// appears when the task is awaited, not at the setter's call.
QCoro::Task<> set(const char *key, QVariant value)
{
    detail::writePref(QString::fromLatin1(key), value);
    co_return;
}

// Writes one secret through. `keepForRunWithoutKeyring`: with no keyring at all the
// write succeeds and the value lasts for this run only (said once in the log).
QCoro::Task<> writeSecret(const char *key, std::optional<QString> value, bool keepForRunWithoutKeyring)
{
    State &s = state();
    const std::shared_ptr<SecureStore> store = s.secure; // survives a reset while suspended
    const QString service = s.service;
    try {
        if (value)
            co_await store->write(service, QString::fromLatin1(key), *value);
        else
            co_await store->remove(service, QString::fromLatin1(key));
    } catch (const SecureStoreError &e) {
        // Only the combination of no keyring and a value allowed to last for the run is swallowed.
        // A locked store or any other failure is rethrown into the task.
        if (e.kind() != SecureStoreError::Kind::Unavailable || !keepForRunWithoutKeyring)
            throw;
        State &now = state();
        // Removing a secret without a keyring logs nothing, since there is no value that could be
        // lost.
        if (value && !now.toldSessionNotKept) {
            now.toldSessionNotKept = true;
            sayNoKeyring();
        }
    }
}

} // namespace

namespace detail {

void writePref(const QString &key, const QVariant &value)
{
    if (isSecretName(key))
        throw std::logic_error("secrets belong to the secure store");
    State &s = readyState();
    // Converting first keeps the same type in memory as goes to the table, which matters because
    // the typed getters compare types exactly.
    const QVariant typed = platform::toPreferenceValue(value);
    // The table comes first: if it throws, the memory copy is not touched and still agrees with
    // the disk.
    s.prefs->write(key, typed);
    s.values.insert(key, typed);
}

void removePref(const QString &key)
{
    State &s = readyState();
    s.prefs->remove(key);
    s.values.remove(key);
}

} // namespace detail

// ---------------------------------------------------------------------------------
// Start-up

QCoro::Task<> LocalStorage::init(QString dataDirOverride)
{
    State &s = state();
    // Must happen before the first suspension, so that an init() already waiting sees a different
    // number when it resumes. The old store is closed next, before the new one is opened.
    const quint64 generation = ++s.generation;
    closeStore(s);

    QString dir = dataDirOverride.isEmpty() ? defaultDataDir() : QFileInfo(dataDirOverride).absoluteFilePath();
    auto preferences = service<platform::Preferences>();
    if (!preferences)
        preferences = platform::createSqlitePreferences();
    std::unique_ptr<PreferenceTable> prefs = preferences->open(dir);
    QMap<QString, QVariant> values = prefs->readAll();
    // canonicalFilePath() is empty for a folder that does not exist, so this waits until the store
    // has been opened there. It resolves symbolic links, so two routes to one folder lead to the
    // same secrets.
    if (!dataDirOverride.isEmpty())
        dir = QFileInfo(dir).canonicalFilePath(); // one folder, one service name

    std::shared_ptr<SecureStore> secure = service<SecureStore>();
    if (!secure)
        secure = platform::createKeychainSecureStore();
    // The default folder passes an empty override, so the regular sign-in is filed under the plain
    // application name.
    const QString serviceName = secureServiceName(dataDirOverride.isEmpty() ? QString() : dir);
    bool unavailable = false;
    std::optional<QString> token = co_await readSecret(*secure, serviceName, QString::fromLatin1(kAuthToken), unavailable);
    std::optional<QString> pin;
    // Without a keyring the second read could only fail the same way and log the same line again.
    if (!unavailable)
        pin = co_await readSecret(*secure, serviceName, QString::fromLatin1(kParentalPin), unavailable);

    // If a first init() took generation 1 and a second took 2, the first resumes here, finds 2 and
    // drops the table it opened. Its task still completes normally, so completion alone does not
    // prove that its folder is in use.
    State &now = state();
    if (now.generation != generation)
        co_return; // superseded by a newer init or a reset
    now.prefs = std::move(prefs);
    now.values = std::move(values);
    now.secure = std::move(secure);
    now.service = serviceName;
    now.dataDir = dir;
    now.token = std::move(token);
    now.pin = std::move(pin);
    // readSecret() has already logged the missing keyring in that case, so writeSecret() must not
    // say it again.
    now.toldSessionNotKept = unavailable;
    // No suspension lies between the generation check and this line, so other code on the loop
    // never sees a half-filled State.
    now.ready = true;
}

bool LocalStorage::isReady()
{
    return state().ready;
}

void LocalStorage::resetForTests()
{
    State &s = state();
    // Makes an init() that is still waiting for the keyring give up instead of refilling the
    // emptied state.
    ++s.generation;
    closeStore(s);
    s.toldSessionNotKept = false;
}

// ---------------------------------------------------------------------------------
// Session token

std::optional<QString> LocalStorage::getToken()
{
    return state().token;
}

QCoro::Task<> LocalStorage::setToken(QString token)
{
    // Runs before the first suspension, so getToken() returns the new token as soon as setToken()
    // has been called, even if the task is not yet awaited.
    readyState().token = token;
    co_await writeSecret(kAuthToken, token, true);
}

QCoro::Task<> LocalStorage::removeToken()
{
    readyState().token.reset();
    co_await writeSecret(kAuthToken, std::nullopt, true);
}

// ---------------------------------------------------------------------------------
// Parental PIN

std::optional<QString> LocalStorage::getParentalPin()
{
    return state().pin;
}

QCoro::Task<> LocalStorage::setParentalPin(std::optional<QString> pin)
{
    State &s = readyState();
    // Each PIN set costs one full key derivation on the calling thread. Setting the same PIN twice
    // gives two different records, because the salt is drawn anew.
    s.pin = pin ? std::optional<QString>(makePinRecord(*pin)) : std::nullopt;
    // Without a keyring the PIN would silently be gone after a restart: the task fails
    // so that the settings screen can say so.
    co_await writeSecret(kParentalPin, s.pin, false);
}

bool LocalStorage::isParentalEnabled()
{
    return state().pin.has_value();
}

bool LocalStorage::checkParentalPin(const QString &entered)
{
    const std::optional<QString> &record = state().pin;
    // False also when no record exists, so this answer alone does not tell a wrong PIN from
    // parental control being off.
    return record && pinMatches(*record, entered);
}

// ---------------------------------------------------------------------------------
// Device, onboarding, locked channels

std::optional<QString> LocalStorage::getDeviceUid()
{
    return textOrNone(kDeviceUid);
}

QCoro::Task<> LocalStorage::setDeviceUid(QString uid)
{
    return set(kDeviceUid, uid);
}

bool LocalStorage::hasSeenOnboarding()
{
    return boolOr(kSeenOnboarding, false);
}

QCoro::Task<> LocalStorage::setSeenOnboarding()
{
    return set(kSeenOnboarding, true);
}

QStringList LocalStorage::getLockedChannels()
{
    return listOf(kLockedChannels);
}

bool LocalStorage::isChannelLocked(const QString &channelId)
{
    return listOf(kLockedChannels).contains(channelId);
}

QCoro::Task<> LocalStorage::toggleLockedChannel(QString channelId)
{
    // With "a" and "b" listed, toggling "b" leaves "a", and toggling "c" then gives "a", "c".
    // Nothing suspends between reading and writing the list, so two toggles issued back to back
    // both take effect.
    QStringList ids = listOf(kLockedChannels);
    if (!ids.removeOne(channelId))
        ids.append(channelId);
    return set(kLockedChannels, ids);
}

// ---------------------------------------------------------------------------------
// Player

QCoro::Task<> LocalStorage::setPlayerVolume(double volume)
{
    // NaN needs its own case, because all comparisons with it are false and std::clamp would let
    // it through.
    return set(kPlayerVolume, std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0));
}

QCoro::Task<> LocalStorage::setPlayerMuted(bool muted)
{
    return set(kPlayerMuted, muted);
}

std::optional<double> LocalStorage::getPlayerVolume()
{
    const QVariant v = stored(kPlayerVolume);
    bool ok = false;
    // Converts, unlike the other typed getters: an integer 1 or the text "0.5" is accepted as a
    // level. Clamping again on reading covers an out-of-range value already on disk, such as 3.0
    // read as 1.0.
    const double level = v.toDouble(&ok);
    if (!v.isValid() || !ok || std::isnan(level))
        return std::nullopt;
    return std::clamp(level, 0.0, 1.0);
}

bool LocalStorage::getPlayerMuted()
{
    return boolOr(kPlayerMuted, false);
}

// ---------------------------------------------------------------------------------
// Settings

QString LocalStorage::getStreamQuality()
{
    // The default is only returned, not stored, so prefKeys() does not list the key until a
    // quality has been set.
    return textOr(kStreamQuality, "Auto");
}

QCoro::Task<> LocalStorage::setStreamQuality(QString quality)
{
    return set(kStreamQuality, quality);
}

std::optional<QString> LocalStorage::getLiveFormat()
{
    return textOrNone(kLiveFormat);
}

QCoro::Task<> LocalStorage::setLiveFormat(std::optional<QString> format)
{
    if (format)
        return set(kLiveFormat, *format);
    // Removing the key is what lets getLiveFormat() answer none again; an empty text would come
    // back as a format.
    return LocalStorage::removePref(QString::fromLatin1(kLiveFormat));
}

QString LocalStorage::getLanguage()
{
    return textOr(kLanguage, "English");
}

QCoro::Task<> LocalStorage::setLanguage(QString language)
{
    return set(kLanguage, language);
}

bool LocalStorage::getReduceMotion()
{
    return boolOr(kReduceMotion, false);
}

QCoro::Task<> LocalStorage::setReduceMotion(bool on)
{
    return set(kReduceMotion, on);
}

bool LocalStorage::getLargerTvText()
{
    return boolOr(kLargerTvText, false);
}

QCoro::Task<> LocalStorage::setLargerTvText(bool on)
{
    return set(kLargerTvText, on);
}

bool LocalStorage::getHighContrastFocus()
{
    return boolOr(kHighContrastFocus, false);
}

QCoro::Task<> LocalStorage::setHighContrastFocus(bool on)
{
    return set(kHighContrastFocus, on);
}

bool LocalStorage::getAutoPlayNext()
{
    // The one switch here whose default is on, so only a stored false turns it off.
    return boolOr(kAutoPlayNext, true);
}

QCoro::Task<> LocalStorage::setAutoPlayNext(bool on)
{
    return set(kAutoPlayNext, on);
}

bool LocalStorage::getSubtitlesEnabled()
{
    return boolOr(kSubtitlesEnabled, false);
}

QCoro::Task<> LocalStorage::setSubtitlesEnabled(bool on)
{
    return set(kSubtitlesEnabled, on);
}

// ---------------------------------------------------------------------------------
// Generic preference access

QVariant LocalStorage::prefValue(const QString &key)
{
    return state().values.value(key);
}

namespace {

// A history key changed from outside the history operations: the caches built from
// those keys are rebuilt on the next read.
void dropCachesBuiltFrom(const QString &key)
{
    // A key such as "ch_opens_42" drops the caches, while "language" leaves them in place.
    if (key.startsWith(QLatin1String(LocalStorage::kChannelOpensPrefix))
        || key.startsWith(QLatin1String(LocalStorage::kVodPositionPrefix)))
        detail::dropHistoryCaches();
}

} // namespace

// The key is held by reference, which works because the body runs to its end before the call
// returns. A co_await placed before the last use of the key could leave it dangling when the
// caller passed a temporary.
QCoro::Task<> LocalStorage::setPrefValue(const QString &key, QVariant value)
{
    detail::writePref(key, value);
    dropCachesBuiltFrom(key);
    co_return;
}

QCoro::Task<> LocalStorage::removePref(const QString &key)
{
    detail::removePref(key);
    // Comes after the removal: if that throws, the entries are unchanged and the caches still
    // match them.
    dropCachesBuiltFrom(key);
    co_return;
}

QStringList LocalStorage::prefKeys()
{
    // The order comes from QMap, which keeps its keys sorted.
    return state().values.keys();
}

QString LocalStorage::dataDir()
{
    return state().dataDir;
}

} // namespace lunor
