#pragma once
// The lenient reading rules the catalogue records share.

#include "utils/json.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace lunor::records {

// "The text of" a value: absent or null read as the empty text, anything else as its
// text form (the number 101 reads "101", true reads "true"). Not trimmed.
inline QString textOf(const Json &value)
{
    if (value.isString())
        return value.string();
    return value.isNull() ? QString() : value.text();
}

// A whole decimal integer: an optional sign and at least one digit, nothing else (no
// blanks, no fraction). Nothing when the text is not one or does not fit in 64 bits.
std::optional<qint64> parseDecimalInteger(QStringView text);

// Catch-up days: the text as a whole decimal integer; 0 when it is not one (the text
// "7" gives 7, "7.0" gives 0) or does not fit.
int archiveDaysOf(QStringView text);

// An ISO 8601 date or date-time as Qt reads it (time after "T" or a blank, optional
// fraction, optional "Z" or numeric offset; without a zone the time is local). Parts
// below a millisecond are dropped, not rounded.
std::optional<QDateTime> parseIsoDateTime(QStringView text);

} // namespace lunor::records
