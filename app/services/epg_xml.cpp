// Reading an XMLTV document into guide entries, and the guide's times: pure, so
// that they can be exercised on their own.

#include "services/epg_service.h"

#include "model/record_reading.h"
#include "utils/text_decoding.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QStringDecoder>
#include <QTime>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

namespace lunor {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int digitsValue(QStringView digits)
{
    int value = 0;
    for (QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// Entities a guide uses without declaring them. Guides are often written by tools that
// copy HTML texts: the common HTML entities read as their characters, and any other
// undeclared one stays as it was written, rather than making the whole document
// unreadable.
class HtmlEntities final : public QXmlStreamEntityResolver
{
public:
    QString resolveUndeclaredEntity(const QString &name) override
    {
        if (const std::optional<char32_t> code = codeOf(name))
            return QString::fromUcs4(&*code, 1);
        // The reader reads the answer as markup: "&amp;" gives back the "&".
        return QStringLiteral("&amp;") + name + QLatin1Char(';');
    }

private:
    static std::optional<char32_t> codeOf(const QString &name)
    {
        // U+00A0 to U+00FF, in order.
        static const char *const latin1[] = {
            "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
            "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
            "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
            "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
            "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
            "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
            "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
            "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
            "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
            "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
        };
        static const std::pair<const char *, char32_t> others[] = {
            {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},  {"scaron", 0x161}, {"Yuml", 0x178},
            {"ensp", 0x2002},   {"emsp", 0x2003},   {"thinsp", 0x2009}, {"ndash", 0x2013}, {"mdash", 0x2014},
            {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C}, {"rdquo", 0x201D},
            {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022},  {"hellip", 0x2026},
            {"permil", 0x2030}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"euro", 0x20AC},  {"trade", 0x2122},
        };
        for (std::size_t i = 0; i < std::size(latin1); ++i) {
            if (name == QLatin1StringView(latin1[i]))
                return char32_t(0xA0 + i);
        }
        for (const auto &[entity, code] : others) {
            if (name == QLatin1StringView(entity))
                return code;
        }
        return std::nullopt;
    }
};

} // namespace

// The XML reading of a guide, fed text piece by piece. Programmes become entries as
// soon as they and every programme begun before them have ended, so that what is held
// while reading is the entries and the programmes still open.
class EpgReader::Pass
{
public:
    explicit Pass(qint64 maxKeptBytes)
        : m_maxKeptBytes(maxKeptBytes)
    {
        m_xml.setEntityResolver(&m_entities);
    }

    void add(const QString &text)
    {
        if (failed())
            return;
        m_xml.addData(text);
        read();
    }

    // Reads what is left; the document ends here.
    EpgReader::Result finish()
    {
        EpgReader::Result result;
        if (!failed())
            read();
        if (m_xml.hasError()) {
            // Premature end included: there is no more to come.
            result.outcome = Outcome::Malformed;
            result.error = m_xml.errorString();
            return result;
        }
        result.outcome = Outcome::Entries;
        result.entries = std::move(m_entries);
        result.bytes = m_kept;
        result.dropped = m_dropped;
        return result;
    }

private:
    using Outcome = EpgReader::Outcome;

    struct Found
    {
        QString start;
        QString stop;
        QString title;
        bool titleSeen = false;
        bool ended = false;
    };
    // Per open element: the programme it is (its number in document order), or the
    // programme whose title it is; -1 for neither.
    struct Frame
    {
        qsizetype programme = -1;
        qsizetype titleOf = -1;
    };

    // An error other than running out of text so far.
    bool failed() const
    {
        return m_xml.hasError() && m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError;
    }

    Found &found(qsizetype programme) { return m_pending[std::size_t(programme - m_firstPending)]; }

    void read()
    {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement: {
                Frame frame;
                const qsizetype parent = m_open.empty() ? -1 : m_open.back().programme;
                if (m_xml.name() == u"programme") {
                    frame.programme = m_firstPending + qsizetype(m_pending.size());
                    const QXmlStreamAttributes attributes = m_xml.attributes();
                    m_pending.push_back(Found{attributes.value(QLatin1StringView("start")).toString(),
                                              attributes.value(QLatin1StringView("stop")).toString(), QString(),
                                              false, false});
                } else if (m_xml.name() == u"title" && parent >= 0 && !found(parent).titleSeen) {
                    found(parent).titleSeen = true;
                    frame.titleOf = parent;
                    m_collecting.push_back(parent);
                }
                m_open.push_back(frame);
                break;
            }
            case QXmlStreamReader::EndElement:
                if (!m_open.empty()) {
                    const Frame frame = m_open.back();
                    m_open.pop_back();
                    if (frame.titleOf >= 0)
                        std::erase(m_collecting, frame.titleOf);
                    if (frame.programme >= 0) {
                        found(frame.programme).ended = true;
                        emitEnded();
                    }
                }
                break;
            case QXmlStreamReader::Characters:
                for (const qsizetype programme : m_collecting)
                    found(programme).title += m_xml.text();
                break;
            default:
                break;
            }
        }
    }

    // The programmes at the head of the document order that have ended become entries.
    void emitEnded()
    {
        while (!m_pending.empty() && m_pending.front().ended) {
            keep(std::move(m_pending.front()));
            m_pending.pop_front();
            ++m_firstPending;
        }
    }

    void keep(Found &&programme)
    {
        if (programme.title.isEmpty())
            return;
        if (m_dropped > 0) {
            ++m_dropped;
            return;
        }
        // One text per distinct title of the document, shared by its entries.
        qint64 cost = qint64(sizeof(EPG));
        auto title = m_titles.constFind(programme.title);
        if (title == m_titles.constEnd())
            cost += 32 + qint64(programme.title.size()) * 2;
        if (m_kept + cost > m_maxKeptBytes) {
            ++m_dropped;
            return;
        }
        if (title == m_titles.constEnd())
            title = m_titles.insert(std::move(programme.title));
        m_kept += cost;
        m_entries.emplace_back(EpgService::normalizeTimestamp(programme.start),
                               EpgService::normalizeTimestamp(programme.stop), *title);
    }

    QXmlStreamReader m_xml;
    HtmlEntities m_entities;
    const qint64 m_maxKeptBytes;
    std::deque<Found> m_pending; // begun, not yet made entries, in document order
    qsizetype m_firstPending = 0; // the number of m_pending.front()
    std::vector<Frame> m_open;
    std::vector<qsizetype> m_collecting; // programmes whose title element is open
    std::vector<EPG> m_entries;
    QSet<QString> m_titles;
    qint64 m_kept = 0;
    std::size_t m_dropped = 0;
};

namespace {

// Where a UTF-8 piece may be cut without splitting a character: before a sequence at
// its end that has not all its bytes yet. Malformed bytes are left where they are, for
// the decoder to find.
qsizetype wholeCharacters(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype back = 1; back <= 4 && back <= n; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[n - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        const qsizetype length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

} // namespace

// The body's bytes as text, piece by piece, by the external guide rule: UTF-8 and
// US-ASCII strictly when declared, Latin-1 otherwise (text_decoding.h). Exactly what
// decodeBody gives for the whole body: for UTF-8 a leading byte-order mark is dropped,
// and then one more (its decoder drops a mark at the start of what it decodes).
struct EpgReader::Decoder
{
    enum class Kind { Utf8, Ascii, Latin1 } kind = Kind::Latin1;
    QByteArray carry; // UTF-8: the first bytes until the marks can be told, or a cut character
    bool started = false;
    bool broken = false;

    explicit Decoder(const QByteArray &contentType)
    {
        // decodeBody is the rule: what it makes of two samples tells the charset.
        if (!decodeBody(QByteArrayLiteral("\xC3\xA9"), contentType, TextRule::ExternalGuide))
            kind = Kind::Ascii;
        else if (decodeBody(QByteArrayLiteral("\xE9"), contentType, TextRule::ExternalGuide))
            kind = Kind::Latin1;
        else
            kind = Kind::Utf8;
    }

    // The text of the next piece (of what is left, for the last); empty once the bytes
    // broke the charset.
    QString decode(QByteArrayView piece, bool last)
    {
        if (broken)
            return {};
        switch (kind) {
        case Kind::Latin1:
            return QString::fromLatin1(piece);
        case Kind::Ascii:
            for (const char c : piece) {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    broken = true;
                    return {};
                }
            }
            return QString::fromLatin1(piece);
        case Kind::Utf8:
            break;
        }
        QByteArrayView bytes = piece;
        if (!carry.isEmpty() || !started) {
            carry.append(piece);
            bytes = carry;
        }
        if (!started) {
            if (bytes.size() < 6 && !last)
                return {};
            started = true;
            for (int mark = 0; mark < 2 && bytes.startsWith("\xEF\xBB\xBF"); ++mark)
                bytes = bytes.sliced(3);
        }
        const qsizetype whole = last ? bytes.size() : wholeCharacters(bytes);
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QString text = decoder.decode(bytes.first(whole));
        broken = decoder.hasError();
        carry = bytes.sliced(whole).toByteArray();
        return broken ? QString() : text;
    }
};

EpgReader::EpgReader(const QByteArray &contentType, qint64 maxKeptBytes)
    : m_decoder(std::make_unique<Decoder>(contentType))
    , m_pass(std::make_unique<Pass>(maxKeptBytes))
{
}

EpgReader::~EpgReader() = default;

void EpgReader::feed(QByteArrayView piece)
{
    const QString text = m_decoder->decode(piece, false);
    if (text.isEmpty())
        return;
    m_sawText = true;
    m_pass->add(text);
}

EpgReader::Result EpgReader::finish()
{
    const QString rest = m_decoder->decode({}, true);
    if (m_decoder->broken) {
        Result result;
        result.outcome = Outcome::Undecodable;
        return result;
    }
    if (!rest.isEmpty()) {
        m_sawText = true;
        m_pass->add(rest);
    }
    Result result = m_pass->finish();
    result.hasText = m_sawText;
    return result;
}

std::vector<EPG> EpgService::parseXmlIsolate(const QString &text)
{
    EpgReader::Pass pass(kCacheBytes);
    pass.add(text);
    EpgReader::Result read = pass.finish();
    if (read.outcome == EpgReader::Outcome::Malformed)
        throw EpgParseError(read.error.toStdString());
    return std::move(read.entries);
}

QString EpgService::normalizeTimestamp(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Fourteen bare digits are an XMLTV time, not an epoch number.
    const bool xmltvDigits = text.size() == 14 && std::all_of(text.cbegin(), text.cend(), isAsciiDigit);
    if (!xmltvDigits && records::parseDecimalInteger(text))
        return text;

    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            compact.append(c);
    }
    if (compact.size() < 14 || !std::all_of(compact.cbegin(), compact.cbegin() + 14, isAsciiDigit))
        return text;
    const QStringView digits(compact);
    const QDate date(digitsValue(digits.mid(0, 4)), digitsValue(digits.mid(4, 2)), digitsValue(digits.mid(6, 2)));
    const QTime time(digitsValue(digits.mid(8, 2)), digitsValue(digits.mid(10, 2)), digitsValue(digits.mid(12, 2)));
    if (!date.isValid() || !time.isValid())
        return text;

    const QStringView rest = digits.mid(14);
    QDateTime instant;
    if (rest.compare(u"Z", Qt::CaseInsensitive) == 0) {
        instant = QDateTime(date, time, QTimeZone::utc());
    } else {
        QString offsetDigits;
        for (const QChar c : rest) {
            if (isAsciiDigit(c))
                offsetDigits.append(c);
        }
        if (offsetDigits.size() < 4) {
            instant = QDateTime(date, time, Qt::LocalTime);
        } else {
            const qint64 sign = rest.startsWith(u'-') ? -1 : 1;
            const qint64 offsetSeconds =
                sign * (qint64(digitsValue(QStringView(offsetDigits).mid(0, 2))) * 3600
                        + qint64(digitsValue(QStringView(offsetDigits).mid(2, 2))) * 60);
            instant = QDateTime(date, time, QTimeZone::utc()).addSecs(-offsetSeconds);
        }
    }
    if (!instant.isValid())
        return text;
    const qint64 ms = instant.toMSecsSinceEpoch();
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QString::number(seconds);
}

} // namespace lunor
