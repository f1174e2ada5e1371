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

// A few wanted keys, tested cheaply: a key is compared in full only when its print
// matches a wanted key's.
class WantedKeys
{
public:
    explicit WantedKeys(QSet<QString> keys)
        : m_keys(std::move(keys))
    {
        m_prints.reserve(size_t(m_keys.size()));
        for (const QString &key : m_keys)
            m_prints.push_back(detail::keyPrint(key));
        std::sort(m_prints.begin(), m_prints.end());
    }
    bool isEmpty() const { return m_keys.isEmpty(); }
    bool contains(const QString &key) const
    {
        return !m_keys.isEmpty() && std::binary_search(m_prints.begin(), m_prints.end(), detail::keyPrint(key))
            && m_keys.contains(key);
    }

private:
    QSet<QString> m_keys;
    std::vector<quint64> m_prints;
};

// The position of each wanted key among keyAt(0) .. keyAt(count - 1): its first or
// last position, as `duplicates` says; keys never met are absent. keyAt(i) returns
// the key (a QString or a reference to one).
template<class KeyAt>
QHash<QString, int> keyPositions(const QSet<QString> &wanted, int count, KeyAt keyAt, Duplicates duplicates)
{
    QHash<QString, int> out;
    if (wanted.isEmpty())
        return out;
    out.reserve(wanted.size());
    const WantedKeys keys(wanted);
    for (int i = 0; i < count; ++i) {
        const QString &key = keyAt(i);
        if (!keys.contains(key))
            continue;
        if (duplicates == Duplicates::lastWins || !out.contains(key))
            out.insert(key, i);
    }
    return out;
}

} // namespace lunor
