// Stream addresses as they are kept on disk: the password segment of a stream path
// is never written; it is put back for the account signed in when read.

#include "services/local_storage_history.h"

#include "services/sablewave_backend.h"

#include <algorithm>
#include <optional>

namespace lunor {

namespace stored_address {

namespace {

// Where the user-name and password segments of a stream path sit in an address.
struct CredentialSegments {
    qsizetype userStart = 0;
    qsizetype userLength = 0;
    qsizetype passwordStart = 0;
    qsizetype passwordLength = 0;
};

bool isSchemeText(QStringView text)
{
    if (text.isEmpty() || !text.front().isLetter())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x80
               && (c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.');
    });
}

bool isStreamKind(QStringView segment)
{
    for (const QStringView kind : {u"live", u"movie", u"series", u"timeshift"}) {
        if (segment.compare(kind, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Finds "/<kind>/<user>/<password>/<more>" at the start of the address's path. The
// address is "scheme://authority/path..." or a bare path beginning with "/".
std::optional<CredentialSegments> locate(QStringView address)
{
    qsizetype pathStart = 0;
    if (!address.startsWith(u'/')) {
        const qsizetype schemeEnd = address.indexOf(u"://");
        if (schemeEnd <= 0 || !isSchemeText(address.first(schemeEnd)))
            return std::nullopt;
        pathStart = address.indexOf(u'/', schemeEnd + 3);
        if (pathStart < 0)
            return std::nullopt;
        // A '?' or '#' before that '/' ends the authority without any path.
        const QStringView authority = address.sliced(schemeEnd + 3, pathStart - schemeEnd - 3);
        if (authority.contains(u'?') || authority.contains(u'#'))
            return std::nullopt;
    }
    qsizetype pathEnd = address.size();
    for (const QChar end : {QChar(u'?'), QChar(u'#')}) {
        const qsizetype at = address.indexOf(end, pathStart);
        if (at >= 0)
            pathEnd = std::min(pathEnd, at);
    }
    const QStringView path = address.sliced(pathStart, pathEnd - pathStart);

    // "", kind, user, password, and at least one more segment.
    qsizetype bounds[4];
    qsizetype from = 0;
    for (qsizetype &bound : bounds) {
        bound = path.indexOf(u'/', from);
        if (bound < 0)
            return std::nullopt;
        from = bound + 1;
    }
    if (bounds[0] != 0 || !isStreamKind(path.sliced(1, bounds[1] - 1)))
        return std::nullopt;
    CredentialSegments at;
    at.userStart = pathStart + bounds[1] + 1;
    at.userLength = bounds[2] - bounds[1] - 1;
    at.passwordStart = pathStart + bounds[2] + 1;
    at.passwordLength = bounds[3] - bounds[2] - 1;
    return at;
}

} // namespace

QString toStored(const QString &address)
{
    const std::optional<CredentialSegments> at = locate(address);
    if (!at)
        return address;
    QString stored = address;
    stored.replace(at->passwordStart, at->passwordLength, kStoredPasswordMarker.toString());
    return stored;
}

QString fromStored(const QString &stored, const PanelCredentials *signedIn)
{
    if (!signedIn)
        return stored;
    const std::optional<CredentialSegments> at = locate(stored);
    if (!at || QStringView(stored).sliced(at->passwordStart, at->passwordLength) != kStoredPasswordMarker)
        return stored;
    const QByteArray user = QByteArray::fromPercentEncoding(stored.sliced(at->userStart, at->userLength).toUtf8());
    if (user != signedIn->user.toUtf8())
        return stored;
    QString restored = stored;
    restored.replace(at->passwordStart, at->passwordLength,
                     QString::fromLatin1(SablewaveBackend::encodePathComponent(signedIn->pass)));
    return restored;
}

} // namespace stored_address

} // namespace lunor
