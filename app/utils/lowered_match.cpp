#include "utils/lowered_match.h"

namespace lunor {

namespace {

inline char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

} // namespace

LoweredMatch::LoweredMatch(QString query)
    : m_query(std::move(query))
{
    for (QChar c : std::as_const(m_query))
        m_ascii = m_ascii && c.unicode() < 0x80;
}

bool LoweredMatch::foundIn(QStringView text) const
{
    if (m_query.isEmpty())
        return true;
    if (!m_ascii)
        return text.toString().toLower().contains(m_query);
    const char16_t *t = text.utf16();
    const auto *q = reinterpret_cast<const char16_t *>(m_query.utf16());
    const qsizetype n = text.size();
    const qsizetype m = m_query.size();
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = t[i];
        ascii = ascii && c < 0x80;
        if (i + m > n || asciiLower(c) != q[0])
            continue;
        qsizetype k = 1;
        while (k < m && asciiLower(t[i + k]) == q[k])
            ++k;
        // A match is made of ASCII units only (no other unit equals an ASCII query's),
        // and they lower the same way whatever else the text holds.
        if (k == m)
            return true;
    }
    // No match in place; a text outside ASCII may still lower to one.
    return !ascii && text.toString().toLower().contains(m_query);
}

} // namespace lunor
