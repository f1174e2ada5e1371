#include "utils/pair_code.h"

#include <QStringList>

namespace lunor::pair_code {

const QRegularExpression &pairCodePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern;
}

const QRegularExpression &separators()
{
    // Unicode white space, as a phone keyboard or a scanner may insert it.
    static const QRegularExpression pattern(QStringLiteral("[\\s\\-]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

std::optional<QString> normalizePairCode(const QString &text)
{
    QString code = text.trimmed().toLower();
    code.remove(separators());
    if (!pairCodePattern().match(code).hasMatch())
        return std::nullopt;
    return code;
}

QString groupPairCode(const QString &code)
{
    // Groups count characters, not UTF-16 units, so no character is ever cut in two.
    const QList<uint> characters = code.trimmed().toUpper().toUcs4();
    QStringList groups;
    for (qsizetype at = 0; at < characters.size(); at += 4) {
        const QList<uint> group = characters.mid(at, 4);
        groups.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(group.constData()), group.size()));
    }
    return groups.join(QLatin1Char(' '));
}

} // namespace lunor::pair_code
