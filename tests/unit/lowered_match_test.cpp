// The in-place lowered match against lowering the text and searching it, on names with
// letters outside ASCII that Qt lowers to ASCII, and on random texts.

#include "utils/lowered_match.h"

#include <gtest/gtest.h>

#include <random>

using namespace lunor;

namespace {

bool byLowering(const QString &text, const QString &query)
{
    return text.toLower().contains(query.toLower());
}

} // namespace

TEST(LoweredMatch, AnswersAsLoweringTheTextDoes)
{
    const QString texts[] = {
        QStringLiteral("BBC One HD"), QStringLiteral("Sport 24"), QStringLiteral(""), QStringLiteral("sPoRt"),
        QStringLiteral("Eurosport\u00A0HD"),       // a no-break space inside
        QStringLiteral("\u212Aids TV"),            // Kelvin sign: lowers to "k"
        QStringLiteral("\u0130stanbul"),           // dotted capital I: lowers to "i"
        QStringLiteral("Stra\u00DFe \u00C9t\u00E9"), // sharp s, accented letters
        QStringLiteral("\U0001F600 Fun"),          // a surrogate pair
        QStringLiteral("[Z] @Home ^_^"),           // the letters' ASCII neighbours
    };
    const QString queries[] = {
        QStringLiteral("sport"), QStringLiteral("bbc one"), QStringLiteral("k"), QStringLiteral("kids"),
        QStringLiteral("ist"), QStringLiteral("\u00E9t\u00E9"), QStringLiteral("stra\u00DF"), QStringLiteral("fun"),
        QStringLiteral("[z]"), QStringLiteral("@home ^_^"), QStringLiteral("z"), QStringLiteral("hd"),
        QStringLiteral(" "), QStringLiteral("\u00A0hd"), QStringLiteral("sport 24 and more"),
    };
    for (const QString &text : texts)
        for (const QString &query : queries)
            EXPECT_EQ(LoweredMatch(query.toLower()).foundIn(text), byLowering(text, query))
                << qPrintable(text) << " / " << qPrintable(query);

    std::mt19937 rng(7);
    const char16_t alphabet[] = {u'a', u'B', u'z', u'Z', u'@', u'[', u' ', u'1', 0x212A, 0x130, 0xC9, 0xE9};
    auto randomText = [&](int most) {
        QString s;
        for (int n = int(rng() % most); n > 0; --n)
            s += QChar(alphabet[rng() % std::size(alphabet)]);
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const QString text = randomText(12);
        const QString query = randomText(4);
        ASSERT_EQ(LoweredMatch(query.toLower()).foundIn(text), byLowering(text, query))
            << qPrintable(text) << " / " << qPrintable(query);
    }
}
