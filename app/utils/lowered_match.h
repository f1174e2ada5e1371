#pragma once
// Whether a text lower-cased holds a lower-cased query: `text.toLower().contains(query)`
// without lowering a copy of every text. Typed filters run this over every channel name
// on each key; names are mostly ASCII, and for an ASCII query and an ASCII text the
// answer is found in place. Anything else (a letter Qt lowers to ASCII from outside it,
// such as the Kelvin sign, or a query outside ASCII) is answered by lowering the text.

#include <QString>
#include <QStringView>

namespace lunor {

class LoweredMatch
{
public:
    // `query` is used as it is: lower it first (as `QString::toLower` does).
    explicit LoweredMatch(QString query);

    bool foundIn(QStringView text) const;
    bool isEmpty() const { return m_query.isEmpty(); }
    const QString &query() const { return m_query; }

private:
    QString m_query;
    bool m_ascii = true;
};

} // namespace lunor
