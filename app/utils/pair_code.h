#pragma once
// The pair code of QR sign-in: the phone turns what was typed or scanned into the
// canonical form before approving; the television shows its code in groups of four.

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace lunor::pair_code {

// A canonical pair code: exactly 32 lower-case hexadecimal digits.
const QRegularExpression &pairCodePattern();
// What is removed from typed codes: white space and "-".
const QRegularExpression &separators();

// Trimmed, lower-cased, without white space or "-": the result when it is a canonical
// pair code, otherwise none.
std::optional<QString> normalizePairCode(const QString &text);

// Trimmed, upper-cased and cut into groups of four characters from the left (the last
// may be shorter), joined by single spaces: 32 digits give eight groups.
QString groupPairCode(const QString &code);

} // namespace lunor::pair_code
