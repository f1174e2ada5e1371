// The panel's text encodings and the session token: pure, so that they can be
// exercised on their own.

#include "services/sablewave_backend.h"

#include "utils/json.h"

#include <QByteArray>
#include <QStringDecoder>

namespace lunor {

namespace {

bool isUnreservedAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

QByteArray percentEncode(const QString &text, QByteArrayView keep, bool spaceAsPlus)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (isUnreservedAscii(c) || keep.contains(ch)) {
            out += ch;
        } else if (spaceAsPlus && c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    return out;
}

} // namespace

QByteArray SablewaveBackend::encodePathComponent(const QString &text)
{
    return percentEncode(text, "-_.!~*'()", false);
}

QByteArray SablewaveBackend::encodeQueryField(const QString &text)
{
    return percentEncode(text, "-._~", true);
}

// --- Session token ------------------------------------------------------------------------

QString SablewaveBackend::token(const QString &user, const QString &password)
{
    const Json credentials = Json::object({{QStringLiteral("u"), user}, {QStringLiteral("p"), password}});
    return QString::fromLatin1(credentials.serialize().toBase64(QByteArray::Base64UrlEncoding));
}

std::optional<PanelCredentials> SablewaveBackend::credsFromToken(const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    // Normalise to base64url with padding: either alphabet, padding optional.
    QByteArray text;
    text.reserve(token.size() + 3);
    for (const QChar c : token) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        const char ch = char(c.unicode());
        text += ch == '+' ? '-' : ch == '/' ? '_' : ch;
    }
    while (text.endsWith('='))
        text.chop(1);
    if (text.size() % 4 == 1)
        return std::nullopt;
    while (text.size() % 4 != 0)
        text += '=';
    const auto decoded = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString json = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    const std::optional<Json> value = Json::parse(QStringView(json));
    if (!value || !value->isObject())
        return std::nullopt;
    return PanelCredentials{value->textOf(u"u"), value->textOf(u"p")};
}

} // namespace lunor
