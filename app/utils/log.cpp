#include "utils/log.h"

#include <QByteArrayList>

namespace lunor {

Q_LOGGING_CATEGORY(lcApi, "lunor.api", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEpg, "lunor.epg", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFavourites, "lunor.favourites", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlaylist, "lunor.playlist", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlayer, "lunor.player", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "lunor.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNet, "lunor.net", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "lunor.app", QtInfoMsg)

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

QString maskAddressPassword(const QString &text)
{
    const bool http = text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                      || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (!http)
        return text;
    const qsizetype authorityStart = text.indexOf(QLatin1String("://")) + 3;
    qsizetype pathStart = authorityStart;
    while (pathStart < text.size() && !QStringLiteral("/?#").contains(text.at(pathStart)))
        ++pathStart;
    qsizetype queryStart = pathStart;
    while (queryStart < text.size() && text.at(queryStart) != u'?' && text.at(queryStart) != u'#')
        ++queryStart;
    qsizetype fragmentStart = text.indexOf(u'#', queryStart);
    if (fragmentStart < 0)
        fragmentStart = text.size();

    QString authority = text.mid(authorityStart, pathStart - authorityStart);
    const qsizetype at = authority.lastIndexOf(u'@');
    const qsizetype colon = at < 0 ? -1 : authority.indexOf(u':');
    if (colon >= 0 && colon < at)
        authority = authority.left(colon + 1) + QStringLiteral("***") + authority.mid(at);

    QStringList segments = text.mid(pathStart, queryStart - pathStart).split(u'/');
    if (segments.size() >= 4 && segments[0].isEmpty() && isStreamKind(segments[1].toLatin1()))
        segments[3] = QStringLiteral("***");

    QString query = text.mid(queryStart, fragmentStart - queryStart);
    if (query.startsWith(u'?')) {
        QStringList fields = query.mid(1).split(u'&');
        for (QString &field : fields) {
            const qsizetype equals = field.indexOf(u'=');
            const QString name = QUrl::fromPercentEncoding(field.left(equals < 0 ? field.size() : equals).toUtf8());
            if (equals >= 0 && name.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
                field = field.left(equals + 1) + QStringLiteral("***");
        }
        query = u'?' + fields.join(u'&');
    }
    return text.left(authorityStart) + authority + segments.join(u'/') + query + text.mid(fragmentStart);
}

QString redactUrl(const QString &url)
{
    if (url.trimmed().isEmpty())
        return kInvalid;
    return redactUrl(QUrl(url));
}

} // namespace lunor
