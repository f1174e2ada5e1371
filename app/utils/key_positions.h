#pragma once
// Where a handful of keys sit in a long list, in one pass: a rail that joins a few
// history entries with a catalogue of 100,000 records looks each record's key up in
// the small set of wanted keys, instead of indexing the whole catalogue first.

#include <QHash>
#include <QSet>
#include <QString>

#include <algorithm>
#include <vector>

namespace lunor {

enum class Duplicates { firstWins, lastWins };

namespace detail {

// A cheap stand-in for a key: its length and its last four characters (where catalogue
// keys differ most). Equal keys have equal prints; most different keys do not.
inline quint64 keyPrint(const QString &key)
{
    quint64 print = quint64(key.size()) << 48;
    const QChar *data = key.constData();
    for (qsizetype i = std::max<qsizetype>(0, key.size() - 4); i < key.size(); ++i)
        print = (print << 12) ^ (print >> 52) ^ data[i].unicode();
    return print;
}

} // namespace detail

// The position of each wanted key among keyAt(0) .. keyAt(count - 1): its first or
// last position, as `duplicates` says; keys never met are absent. keyAt(i) returns
// the key (a QString or a reference to one). A key is compared in full only when its
// print matches a wanted key's.
template<class KeyAt>
QHash<QString, int> keyPositions(const QSet<QString> &wanted, int count, KeyAt keyAt, Duplicates duplicates)
{
    QHash<QString, int> out;
    if (wanted.isEmpty())
        return out;
    out.reserve(wanted.size());
    std::vector<quint64> prints;
    prints.reserve(size_t(wanted.size()));
    for (const QString &key : wanted)
        prints.push_back(detail::keyPrint(key));
    std::sort(prints.begin(), prints.end());
    for (int i = 0; i < count; ++i) {
        const QString &key = keyAt(i);
        if (!std::binary_search(prints.begin(), prints.end(), detail::keyPrint(key)) || !wanted.contains(key))
            continue;
        if (duplicates == Duplicates::lastWins || !out.contains(key))
            out.insert(key, i);
    }
    return out;
}

} // namespace lunor
