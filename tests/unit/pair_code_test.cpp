// The pair-code helpers of QR sign-in.

#include "utils/pair_code.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace lunor;

namespace {

// Already in normal form: 32 lower-case hex digits without separators. The other cases are derived
// from it.
const QString kCode = QStringLiteral("0123456789abcdef0123456789abcdef");

TEST(PairCodeTest, NormaliseAcceptsTypedFormsAndRefusesEverythingElse)
{
    // Case, white space and hyphens are forgiven; length and alphabet are not. 31 and 33 digits
    // both fail, and a full-width letter is refused instead of being folded to its ASCII twin.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {kCode, kCode},
        {kCode.toUpper(), kCode},
        {QStringLiteral("  0123 4567 89AB CDEF\t0123 4567 89ab cdef \n"), kCode},
        {QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"), kCode},
        {QStringLiteral("0123-4567 - 89ab\u00a0cdef\u20030123456789abcdef"), kCode}, // no-break and em spaces
        {kCode.left(31), std::nullopt},
        {kCode + QStringLiteral("0"), std::nullopt},
        {kCode.left(31) + QStringLiteral("g"), std::nullopt},
        {kCode.left(31) + QStringLiteral("_"), std::nullopt},
        {kCode.left(31) + QStringLiteral("\uff41"), std::nullopt}, // a full-width "a"
        {QString(), std::nullopt},
        {QStringLiteral("----"), std::nullopt},
    };
    for (const auto &[typed, expected] : cases)
        EXPECT_EQ(pair_code::normalizePairCode(typed), expected) << qPrintable(typed);
}

TEST(PairCodeTest, GroupCutsFromTheLeftIntoUpperCaseFours)
{
    // Grouping does not validate: a short code is trimmed, upper-cased and cut as it stands, so "
    // abc123 " becomes "ABC1 23". The five emoji take ten UTF-16 units, yet four of them fill a
    // group, so whole characters are counted.
    const std::vector<std::pair<QString, QString>> cases = {
        {kCode, QStringLiteral("0123 4567 89AB CDEF 0123 4567 89AB CDEF")},
        {QStringLiteral(" abc123 "), QStringLiteral("ABC1 23")},
        {QStringLiteral("abcd"), QStringLiteral("ABCD")},
        {QStringLiteral("a"), QStringLiteral("A")},
        {QString(), QString()},
        // Characters outside the basic plane are never cut in two.
        {QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"),
         QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600 \U0001F600")},
    };
    for (const auto &[code, shown] : cases)
        EXPECT_EQ(pair_code::groupPairCode(code), shown) << qPrintable(code);
    // 32 digits plus the 7 spaces between 8 groups.
    EXPECT_EQ(pair_code::groupPairCode(kCode).size(), 39);
}

TEST(PairCodeTest, ThePatternsAreTheDocumentedOnes)
{
    // The pattern knows lower case only, so typed text has to be lower-cased before it is matched.
    EXPECT_EQ(pair_code::pairCodePattern().pattern(), QStringLiteral("^[0-9a-f]{32}$"));
    EXPECT_EQ(pair_code::separators().pattern(), QStringLiteral("[\\s\\-]"));
    EXPECT_TRUE(pair_code::pairCodePattern().match(kCode).hasMatch());
    EXPECT_FALSE(pair_code::pairCodePattern().match(kCode.toUpper()).hasMatch());
}

} // namespace
