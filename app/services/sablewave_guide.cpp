#include "services/sablewave_guide.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace lunor::sablewave_guide {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isWord(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Position of `needle` in `text` from `from`, or npos.
std::size_t find(std::string_view text, std::string_view needle, std::size_t from)
{
    // memchr of the first byte (vectorised), then a compare: markup is sparse enough
    // that this beats a general substring search.
    const char *const end = text.data() + text.size();
    const char *at = text.data() + std::min(from, text.size());
    while (std::size_t(end - at) >= needle.size()) {
        at = static_cast<const char *>(std::memchr(at, needle[0], std::size_t(end - at) - needle.size() + 1));
        if (!at)
            break;
        if (std::memcmp(at + 1, needle.data() + 1, needle.size() - 1) == 0)
            return std::size_t(at - text.data());
        ++at;
    }
    return std::string_view::npos;
}

int digits(std::string_view text, std::size_t at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (text[at + i] - '0');
    return value;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

bool validDate(int y, int m, int d)
{
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= lengths[m - 1] + (m == 2 && leap ? 1 : 0);
}

struct Attributes {
    std::string_view start;
    std::string_view stop;
    std::string_view channel;
};

// name="value" pairs of an attribute text; only the three the guide reads are kept.
Attributes readAttributes(std::string_view text)
{
    Attributes found;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isWord(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isWord(text[end]))
            ++end;
        if (end + 1 < text.size() && text[end] == '=' && text[end + 1] == '"') {
            const std::size_t close = text.find('"', end + 2);
            if (close != std::string_view::npos) {
                const std::string_view name = text.substr(i, end - i);
                const std::string_view value = text.substr(end + 2, close - end - 2);
                if (name == "start")
                    found.start = value;
                else if (name == "stop")
                    found.stop = value;
                else if (name == "channel")
                    found.channel = value;
                i = close + 1;
                continue;
            }
        }
        i = end;
    }
    return found;
}

QString titleOf(std::string_view body)
{
    const std::size_t open = find(body, "<title", 0);
    if (open == std::string_view::npos)
        return QString();
    const std::size_t textStart = body.find('>', open + 6);
    if (textStart == std::string_view::npos)
        return QString();
    const std::size_t close = find(body, "</title>", textStart + 1);
    if (close == std::string_view::npos)
        return QString();
    const std::string_view text = body.substr(textStart + 1, close - textStart - 1);
    return unescape(QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed());
}

QString entryTime(qint64 seconds)
{
    return QString::number(seconds);
}

} // namespace

std::optional<qint64> xmltvTime(QByteArrayView bytes)
{
    std::string_view text(bytes.data(), std::size_t(bytes.size()));
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    if (text.size() < 14)
        return std::nullopt;
    for (std::size_t i = 0; i < 14; ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
    }
    std::size_t at = 14;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    if (at + 5 > text.size() || (text[at] != '+' && text[at] != '-'))
        return std::nullopt;
    for (std::size_t i = at + 1; i < at + 5; ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
    }
    const int year = digits(text, 0, 4), month = digits(text, 4, 2), day = digits(text, 6, 2);
    const int hour = digits(text, 8, 2), minute = digits(text, 10, 2), second = digits(text, 12, 2);
    if (!validDate(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const qint64 offset = qint64(digits(text, at + 1, 2)) * 3600 + qint64(digits(text, at + 3, 2)) * 60;
    const qint64 local = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
    return text[at] == '+' ? local - offset : local + offset;
}

QString unescape(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const struct {
        QLatin1StringView entity;
        QChar replacement;
    } entities[] = {
        {QLatin1StringView("&amp;"), QLatin1Char('&')},   {QLatin1StringView("&lt;"), QLatin1Char('<')},
        {QLatin1StringView("&gt;"), QLatin1Char('>')},    {QLatin1StringView("&quot;"), QLatin1Char('"')},
        {QLatin1StringView("&apos;"), QLatin1Char('\'')}, {QLatin1StringView("&#39;"), QLatin1Char('\'')},
    };
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    qsizetype i = 0;
    while (i < view.size()) {
        bool replaced = false;
        if (view[i] == QLatin1Char('&')) {
            for (const auto &entry : entities) {
                if (view.sliced(i).startsWith(entry.entity)) {
                    out += entry.replacement;
                    i += entry.entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += view[i++];
    }
    return out;
}

GuideMap scan(QByteArrayView document, const GuideCut &cut)
{
    GuideMap guide;
    const std::string_view doc(document.data(), std::size_t(document.size()));
    const qint64 to = cut.now + kAfterNow;
    const qint64 from = cut.now - kBeforeNow;
    const QString keyStart = QStringLiteral("start"), keyStop = QStringLiteral("stop"),
                  keyTitle = QStringLiteral("title"), keyCategories = QStringLiteral("categories");

    // The last channel looked up, kept: programmes of one channel stand together.
    QByteArray lastChannelBytes;
    QString lastChannel;
    bool lastWanted = false;
    qint64 lastWindowStart = from;
    bool haveLast = false;

    std::size_t at = 0;
    while (true) {
        const std::size_t open = find(doc, "<programme", at);
        if (open == std::string_view::npos)
            break;
        std::size_t cursor = open + 10;
        if (cursor >= doc.size() || !isSpace(doc[cursor])) {
            at = open + 1;
            continue;
        }
        while (cursor < doc.size() && isSpace(doc[cursor]))
            ++cursor;
        const std::size_t tagEnd = doc.find('>', cursor);
        if (tagEnd == std::string_view::npos)
            break; // no later element can close either
        const std::size_t close = find(doc, "</programme>", tagEnd + 1);
        if (close == std::string_view::npos)
            break;
        at = close + 12;

        const Attributes attributes = readAttributes(doc.substr(cursor, tagEnd - cursor));
        // A programme without a readable start or starting after the window is skipped
        // whatever its stop says.
        const std::optional<qint64> start = xmltvTime(QByteArrayView(attributes.start.data(), qsizetype(attributes.start.size())));
        if (!start || *start > to)
            continue;
        const std::optional<qint64> stop = xmltvTime(QByteArrayView(attributes.stop.data(), qsizetype(attributes.stop.size())));
        if (!stop)
            continue;

        const QByteArrayView channelBytes(attributes.channel.data(), qsizetype(attributes.channel.size()));
        if (!haveLast || channelBytes != lastChannelBytes) {
            haveLast = true;
            lastChannelBytes = channelBytes.toByteArray();
            lastChannel = QString::fromUtf8(channelBytes);
            lastWanted = !cut.wanted || cut.wanted->contains(lastChannel);
            const qint64 days = cut.archive.value(lastChannel, 0);
            lastWindowStart = days >= 1 ? cut.now - days * 86400 : from;
        }
        if (!lastWanted || *stop < lastWindowStart)
            continue;

        const std::string_view body = doc.substr(tagEnd + 1, close - tagEnd - 1);
        Json entry = Json::object({{keyStart, entryTime(*start)},
                                   {keyStop, entryTime(*stop)},
                                   {keyTitle, titleOf(body)},
                                   {keyCategories, QString()}});
        auto slot = guide.find(lastChannel);
        if (slot == guide.end())
            slot = guide.insert(lastChannel, Json::array());
        slot->append(std::move(entry));
    }
    return guide;
}

} // namespace lunor::sablewave_guide
