#pragma once
// Records of the local store's histories and user lists (the LocalStorage members that
// read and write them are declared in services/local_storage.h), and the rule that
// keeps panel passwords out of stored stream addresses.
//
// Stream addresses carry the panel user name and password as path segments:
// "/live/<user>/<password>/<id>.<ext>", the same for "/movie/" and "/series/", and
// "/timeshift/<user>/<password>/<minutes>/<start>/<id>.<ext>". Wherever the store keeps
// such an address (resume-point keys, the last channel, recently watched entries) the
// password segment is replaced by kStoredPasswordMarker; the user name stays, so two
// accounts' entries never collide. On the way out the signed-in user's password is put
// back into that user's addresses; any other account's address keeps the marker and
// does not play. Callers always see and compare full addresses.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>
#include <QVariant>

namespace lunor {

struct PanelCredentials;

// A stored record read back: every member a text ("id", "name", "url", ...).
using TextRecord = QMap<QString, QString>;

// What the player or a screen adds to the recently watched list.
struct RecentlyWatchedItem {
    QString id;
    QString name;
    QString url;
    QString img;
    bool isLive = false;
};

// A film or episode resume point, in whole seconds. `id` is the stream address.
struct VodPosition {
    qint64 dur = 0;
    QString id;
    qint64 pos = 0;
    friend bool operator==(const VodPosition &, const VodPosition &) = default;
};

namespace stored_address {

// Stands in for the password segment on disk. A raw "%" that is not followed by two
// hexadecimal digits never appears in an encoded path, so no real password can look
// like it.
inline constexpr QStringView kStoredPasswordMarker = u"%{password}";

// The address as it is kept on disk: in a stream path the password segment becomes the
// marker. Any other text comes back unchanged.
QString toStored(const QString &address);

// The address as callers see it: a marker in a stream path of `signedIn`'s user name
// becomes that account's password (encoded as a path component). Without credentials,
// or for another user name, the text comes back as stored.
QString fromStored(const QString &stored, const PanelCredentials *signedIn);

} // namespace stored_address

namespace detail {
// The store's own write and removal of one preference, for the facade's files: done
// when they return, throwing platform::PreferenceError on failure (std::logic_error
// before init). They leave the history caches alone.
void writePref(const QString &key, const QVariant &value);
void removePref(const QString &key);
// Forgets the history caches (the resume list and the channel ranking); the store calls
// it whenever it opens, closes, or a history key is changed behind the facade's back.
void dropHistoryCaches();
} // namespace detail

} // namespace lunor
