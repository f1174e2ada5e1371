#include "model/record_reading.h"

#include <limits>

namespace lunor::records {

std::optional<qint64> parseDecimalInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate negatively so that the most negative value fits too.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == kMin)
            return std::nullopt;
        value = -value;
    }
    return value;
}

int archiveDaysOf(QStringView text)
{
    const auto days = parseDecimalInteger(text);
    return days && *days >= std::numeric_limits<int>::min() && *days <= std::numeric_limits<int>::max()
        ? int(*days)
        : 0;
}

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<QDateTime> parseIsoDateTime(QStringView text)
{
    // The fraction, when there is one, follows the seconds (".fff" or ",fff"). Qt
    // rounds it, so .9999 would step into the next second: cut it to milliseconds.
    qsizetype cut = -1;
    qsizetype end = -1;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if ((c == u'.' || c == u',') && isAsciiDigit(text[i - 1])) {
            qsizetype j = i + 1;
            while (j < text.size() && isAsciiDigit(text[j]))
                ++j;
            if (j - (i + 1) > 3) {
                cut = i + 4;
                end = j;
            }
            break;
        }
    }
    QString owned = text.toString();
    if (cut >= 0)
        owned.remove(cut, end - cut);
    QDateTime dt = QDateTime::fromString(owned, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

} // namespace lunor::records
