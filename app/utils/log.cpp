#include "utils/log.h"

#include <QByteArrayList>

namespace lunor {

Q_LOGGING_CATEGORY(lcApi, "lunor.api")
Q_LOGGING_CATEGORY(lcEpg, "lunor.epg")
Q_LOGGING_CATEGORY(lcFavourites, "lunor.favourites")
Q_LOGGING_CATEGORY(lcPlaylist, "lunor.playlist")
Q_LOGGING_CATEGORY(lcPlayer, "lunor.player")
Q_LOGGING_CATEGORY(lcStore, "lunor.store")
Q_LOGGING_CATEGORY(lcNet, "lunor.net")
Q_LOGGING_CATEGORY(lcApp, "lunor.app")

namespace {

const QString kInvalid = QStringLiteral("<invalid address>");

// Stream paths carry the user name and the password as the two segments after the
// kind: /live/<user>/<password>/<id>.<ext>, /timeshift/<user>/<password>/...
bool isStreamKind(const QByteArray &segment)
{
    static const char *const kinds[] = {"live", "movie", "series", "timeshift"};
    for (const char *kind : kinds) {
        if (segment.compare(kind, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray maskStreamCredentials(const QByteArray &encodedPath)
{
    // "/live/u/p/1.ts" splits into "", "live", "u", "p", "1.ts".
    QByteArrayList segments = encodedPath.split('/');
    if (segments.size() < 3 || !segments[0].isEmpty() || !isStreamKind(segments[1]))
        return encodedPath;
    for (int i = 2; i <= 3 && i < segments.size(); ++i)
        segments[i] = QByteArrayLiteral("***");
    return segments.join('/');
}

} // namespace

QString redactUrl(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return kInvalid;
    QString out = url.scheme();
    out += QStringLiteral("://");
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        out += QLatin1Char('[') + host + QLatin1Char(']');
    else
        out += host;
    if (url.port() != -1)
        out += QLatin1Char(':') + QString::number(url.port());
    out += QString::fromLatin1(maskStreamCredentials(url.path(QUrl::FullyEncoded).toLatin1()));
    return out;
}

QString redactUrl(const QString &url)
{
    if (url.trimmed().isEmpty())
        return kInvalid;
    return redactUrl(QUrl(url));
}

} // namespace lunor
