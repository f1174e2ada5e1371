/*
 * Turns response bytes into text by first reducing the Content-Type to a charset class and then
 * letting the rule pick a strict, lenient or Latin-1 reading. decodeBody() builds a QString, while
 * utf8Text() is the shortcut that hands back a view of the same bytes when no conversion is
 * needed. The functions keep no state between calls.
 */
#include "utils/text_decoding.h"

#include <QByteArrayList>
#include <QStringDecoder>

#include <simdjson.h>

#include <algorithm>
#include <cstring>

namespace lunor {

namespace {

// None and Unknown are kept apart because panel replies read the first as UTF-8 and the second as
// Latin-1.
enum class Charset { None, Utf8, Latin1, Ascii, Unknown };

// Compares exactly, so the name must already be lower-cased, as charsetOf() returns it.
Charset classify(const QByteArray &charset)
{
    if (charset.isEmpty())
        return Charset::None;
    static const char *const utf8[] = {"utf-8", "utf8"};
    static const char *const latin1[] = {"iso-8859-1", "iso8859-1", "iso_8859-1", "iso_8859-1:1987",
                                         "latin1", "latin-1", "l1", "cp819", "ibm819"};
    static const char *const ascii[] = {"us-ascii", "ascii", "us", "iso646-us", "ansi_x3.4-1968"};
    auto in = [&](const auto &names) {
        return std::any_of(std::begin(names), std::end(names), [&](const char *n) { return charset == n; });
    };
    if (in(utf8))
        return Charset::Utf8;
    if (in(latin1))
        return Charset::Latin1;
    if (in(ascii))
        return Charset::Ascii;
    return Charset::Unknown;
}

// The view points into `body` and is valid only while that array lives unchanged. One mark is
// removed, not a run of them.
QByteArrayView withoutBom(const QByteArray &body)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return QByteArrayView(body).sliced(3);
    return body;
}

std::optional<QString> strictUtf8(const QByteArray &body)
{
    // Stateless makes a sequence cut off at the end of the body an error; a stateful decoder would
    // hold it back for a next chunk.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(withoutBom(body));
    // Meaningful only now: the decoding itself takes place when the result is converted to QString
    // above.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString lenientUtf8(const QByteArray &body)
{
    return QString::fromUtf8(withoutBom(body));
}

// A byte is ASCII when its top bit is clear, so one or-ed accumulator answers for the whole body.
// Of 11 bytes, 8 go in as a word and 3 singly into the lowest byte; a single 0xC3 leaves a masked
// bit set. An empty body counts as ASCII.
bool isAscii(const QByteArray &body)
{
    // Or-ing whole words lets the compiler vectorise the scan of large bodies.
    const char *p = body.constData();
    const qsizetype n = body.size();
    qsizetype i = 0;
    quint64 acc = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        // Copied because the address need not be aligned for a 64-bit read.
        std::memcpy(&word, p + i, 8);
        acc |= word;
    }
    for (; i < n; ++i)
        acc |= static_cast<unsigned char>(p[i]);
    return (acc & 0x8080808080808080ULL) == 0;
}

std::optional<QString> strictAscii(const QByteArray &body)
{
    if (!isAscii(body))
        return std::nullopt;
    return QString::fromLatin1(body);
}

} // namespace

// The view borrows from `body`, so the caller must keep that array alive while reading it.
std::optional<QByteArrayView> utf8Text(const QByteArray &body, const QByteArray &contentType, TextRule rule)
{
    if (rule != TextRule::PanelReply)
        return std::nullopt;
    switch (classify(charsetOf(contentType))) {
    case Charset::None:
    case Charset::Utf8: {
        const QByteArrayView bytes = withoutBom(body);
        // The decoder drops a second mark as well; such a body goes the long way.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            return std::nullopt;
        if (!simdjson::validate_utf8(bytes.data(), std::size_t(bytes.size())))
            return std::nullopt;
        return bytes;
    }
    case Charset::Ascii:
    case Charset::Latin1:
    case Charset::Unknown:
        // ASCII reads the same in all of them.
        if (!isAscii(body))
            return std::nullopt;
        return QByteArrayView(body);
    }
    return std::nullopt;
}

// For example, `text/plain; Charset="UTF-8"` gives "utf-8". The first charset parameter decides,
// and an empty value counts as none declared.
QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq <= 0)
            continue;
        if (param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        // The size check keeps a lone quote from being taken for a pair.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2).trimmed();
        return value.toLower();
    }
    return {};
}

std::optional<QString> decodeBody(const QByteArray &body, const QByteArray &contentType, TextRule rule)
{
    switch (rule) {
    case TextRule::GuideDocument:
        return lenientUtf8(body);

    case TextRule::PanelReply:
        switch (classify(charsetOf(contentType))) {
        case Charset::None:
        case Charset::Utf8:
            return strictUtf8(body);
        case Charset::Ascii:
            return strictAscii(body);
        case Charset::Latin1:
        case Charset::Unknown:
            return QString::fromLatin1(body);
        }
        break;

    case TextRule::ExternalGuide:
        // Unlike a panel reply, a missing charset means Latin-1 here: the bytes C3 A9 become two
        // characters, where PanelReply gives a single "é".
        switch (classify(charsetOf(contentType))) {
        case Charset::Utf8:
            return strictUtf8(body);
        case Charset::Ascii:
            return strictAscii(body);
        case Charset::None:
        case Charset::Latin1:
        case Charset::Unknown:
            return QString::fromLatin1(body);
        }
        break;
    }
    return std::nullopt;
}

} // namespace lunor
