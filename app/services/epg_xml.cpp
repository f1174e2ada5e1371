// Reading an XMLTV document into guide entries, and the guide's times: pure, so
// that they can be exercised on their own.

#include "services/epg_service.h"

#include "model/record_reading.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <algorithm>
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

std::vector<EPG> EpgService::parseXmlIsolate(const QString &text)
{
    struct Found
    {
        QString start;
        QString stop;
        QString title;
        bool titleSeen = false;
    };
    // Per open element: the programme it is (an index into `found`), or the
    // programme whose title it is; -1 for neither.
    struct Frame
    {
        qsizetype programme = -1;
        qsizetype titleOf = -1;
    };

    QXmlStreamReader xml(text);
    HtmlEntities entities;
    xml.setEntityResolver(&entities);
    std::vector<Found> found; // in document order of the start tags
    std::vector<Frame> open;
    std::vector<qsizetype> collecting; // programmes whose title element is open

    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            Frame frame;
            const qsizetype parent = open.empty() ? -1 : open.back().programme;
            if (xml.name() == u"programme") {
                frame.programme = qsizetype(found.size());
                const QXmlStreamAttributes attributes = xml.attributes();
                found.push_back(Found{attributes.value(QLatin1StringView("start")).toString(), attributes.value(QLatin1StringView("stop")).toString(),
                                      QString(), false});
            } else if (xml.name() == u"title" && parent >= 0 && !found[std::size_t(parent)].titleSeen) {
                found[std::size_t(parent)].titleSeen = true;
                frame.titleOf = parent;
                collecting.push_back(parent);
            }
            open.push_back(frame);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) {
                if (open.back().titleOf >= 0)
                    std::erase(collecting, open.back().titleOf);
                open.pop_back();
            }
            break;
        case QXmlStreamReader::Characters:
            for (const qsizetype index : collecting)
                found[std::size_t(index)].title += xml.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        throw EpgParseError(xml.errorString().toStdString());

    std::vector<EPG> entries;
    entries.reserve(found.size());
    // One text per distinct title of the document, shared by its entries.
    QSet<QString> titles;
    for (Found &programme : found) {
        if (programme.title.isEmpty())
            continue;
        entries.emplace_back(normalizeTimestamp(programme.start), normalizeTimestamp(programme.stop),
                             *titles.insert(std::move(programme.title)));
    }
    return entries;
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
