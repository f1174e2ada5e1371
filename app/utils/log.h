#pragma once
// Logging: one Qt logging category per area, and the one helper that makes an address
// safe to name in a log line.
//
// Every category writes info and above by default; its debug lines (one per failure,
// the guide fetch's and the aspect-ratio detection's progress) show only when debug
// logging is switched on, e.g. QT_LOGGING_RULES="lunor.*.debug=true".
//
// Log lines name a path or an error word, never an address with its query, a user
// name, a password, a token or a PIN. When a line must name an address, it goes
// through redactUrl() first.

#include <QLoggingCategory>
#include <QString>
#include <QUrl>

namespace lunor {

Q_DECLARE_LOGGING_CATEGORY(lcApi)        // "lunor.api"
Q_DECLARE_LOGGING_CATEGORY(lcEpg)        // "lunor.epg"
Q_DECLARE_LOGGING_CATEGORY(lcFavourites) // "lunor.favourites"
Q_DECLARE_LOGGING_CATEGORY(lcPlaylist)   // "lunor.playlist"
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)     // "lunor.player"
Q_DECLARE_LOGGING_CATEGORY(lcStore)      // "lunor.store"
Q_DECLARE_LOGGING_CATEGORY(lcNet)        // "lunor.net"
Q_DECLARE_LOGGING_CATEGORY(lcApp)        // "lunor.app"

// scheme://host[:port]/path of `url`: no user info, no query, no fragment. In stream
// paths ("/live/", "/movie/", "/series/", "/timeshift/") the user-name and password
// segments become "***", e.g. "https://p.tv/live/***/***/101.ts". The path stays in
// its percent-encoded form, so an encoded "/" inside a password cannot shift the
// segments. An address that does not parse gives "<invalid address>".
QString redactUrl(const QUrl &url);
QString redactUrl(const QString &url);

// `text` with the password of an http or https address masked and all else as it
// stands, for output that a person reads: the password segment of a stream path, the
// value of a "password" query field and the password of user info become "***". Text
// that is not such an address is returned unchanged.
QString maskAddressPassword(const QString &text);

} // namespace lunor
