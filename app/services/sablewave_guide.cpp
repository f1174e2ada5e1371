#include "services/sablewave_guide.h"

#include <QByteArray>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <pthread.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace lunor::sablewave_guide {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isWord(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same search as below, thirty-two places at a time, on processors that have
// AVX2. Returns whether the needle was found (then `at` is its place); otherwise `at`
// is where fewer than thirty-two places are left.
__attribute__((target("avx2"))) bool findWide(const char *base, std::size_t last, std::string_view needle,
                                              std::size_t &at)
{
    const std::size_t length = needle.size();
    const __m256i firstByte = _mm256_set1_epi8(needle.front());
    const __m256i lastByte = _mm256_set1_epi8(needle.back());
    while (at <= last && last - at >= 31) {
        const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(base + at));
        const __m256i tails = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(base + at + length - 1));
        unsigned mask = unsigned(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(heads, firstByte), _mm256_cmpeq_epi8(tails, lastByte))));
        while (mask) {
            const std::size_t candidate = at + std::size_t(__builtin_ctz(mask));
            if (std::memcmp(base + candidate + 1, needle.data() + 1, length - 2) == 0) {
                at = candidate;
                return true;
            }
            mask &= mask - 1;
        }
        at += 32;
    }
    return false;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

// Position of `needle` (two bytes or more) in `text` from `from`, or npos.
std::size_t find(std::string_view text, std::string_view needle, std::size_t from)
{
    const std::size_t length = needle.size();
    if (from > text.size() || text.size() - from < length)
        return std::string_view::npos;
    const char *const base = text.data();
    const std::size_t last = text.size() - length; // the last place the needle can start
    std::size_t at = from;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHaveAvx2 && findWide(base, last, needle, at))
        return at;
#endif
#ifdef __SSE2__
    // Sixteen places at a time: a place is a candidate when it holds the needle's first
    // byte and the needle's last byte sits where it would end; only candidates are
    // compared in full. Markup is sparse in the text between tags, so almost every
    // block is passed over with two compares.
    const __m128i firstByte = _mm_set1_epi8(needle.front());
    const __m128i lastByte = _mm_set1_epi8(needle.back());
    while (at <= last && last - at >= 15) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i *>(base + at));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i *>(base + at + length - 1));
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, firstByte), _mm_cmpeq_epi8(tails, lastByte))));
        while (mask) {
            const std::size_t candidate = at + std::size_t(__builtin_ctz(mask));
            if (std::memcmp(base + candidate + 1, needle.data() + 1, length - 2) == 0)
                return candidate;
            mask &= mask - 1;
        }
        at += 16;
    }
#endif
    for (; at <= last; ++at) {
        if (base[at] == needle.front() && std::memcmp(base + at + 1, needle.data() + 1, length - 1) == 0)
            return at;
    }
    return std::string_view::npos;
}

// First `byte` in [at, end), or null. Inline: the distances inside a tag are short.
const char *findByte(const char *at, const char *end, char byte)
{
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(byte);
    while (end - at >= 16) {
        const unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)), wanted)));
        if (mask)
            return at + __builtin_ctz(mask);
        at += 16;
    }
#endif
    for (; at < end; ++at) {
        if (*at == byte)
            return at;
    }
    return nullptr;
}

// Whether the eight bytes at `text` are all ASCII digits, in one go: each byte's high
// half must be 3 and its low half must not pass 9 (adding 6 would carry into the high
// half).
bool eightDigits(const char *text)
{
    std::uint64_t bytes;
    std::memcpy(&bytes, text, 8);
    constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0ULL, threes = 0x3030303030303030ULL,
                            sixes = 0x0606060606060606ULL;
    return (bytes & high) == threes && ((bytes + sixes) & high) == threes;
}

int digits(std::string_view text, std::size_t at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (text[at + i] - '0');
    return value;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

bool validDate(int y, int m, int d)
{
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= lengths[m - 1] + (m == 2 && leap ? 1 : 0);
}

struct Attributes {
    std::string_view start;
    std::string_view stop;
    std::string_view channel;
};

// name="value" pairs of an attribute text; only the three the guide reads are kept.
// A name is the run of word characters right before an "=" that a double quote
// follows; the value runs to the next double quote and is passed over whole, so an
// "=" inside a value names nothing.
Attributes readAttributes(std::string_view text)
{
    Attributes found;
    const char *const end = text.data() + text.size();
    const char *at = text.data();
    while (at < end) {
        const char *equals = findByte(at, end, '=');
        if (!equals)
            break;
        if (equals == at || !isWord(equals[-1]) || end - equals < 2 || equals[1] != '"') {
            at = equals + 1;
            continue;
        }
        const char *close = findByte(equals + 2, end, '"');
        if (!close)
            break; // no later value can close either
        // Whether the name (the whole run of word characters before the "=") is `key`.
        const auto named = [&](std::string_view key) {
            const std::size_t length = key.size();
            return std::size_t(equals - at) >= length && std::memcmp(equals - length, key.data(), length) == 0
                   && (equals - length == at || !isWord(equals[-std::ptrdiff_t(length) - 1]));
        };
        const std::string_view value(equals + 2, std::size_t(close - equals - 2));
        if (named("start"))
            found.start = value;
        else if (named("stop"))
            found.stop = value;
        else if (named("channel"))
            found.channel = value;
        at = close + 1;
    }
    return found;
}

// Replaces every `entity` of `text` by `replacement`, left to right, into `out`.
void replaceAll(std::string_view text, std::string_view entity, char replacement, std::string &out)
{
    out.clear();
    std::size_t copied = 0;
    for (std::size_t at = text.find(entity); at != std::string_view::npos; at = text.find(entity, copied)) {
        out.append(text.substr(copied, at - copied));
        out += replacement;
        copied = at + entity.size();
    }
    out.append(text.substr(copied));
}

// The title's entities decoded on the bytes: every "&amp;" first, then the other
// five, so that a twice-escaped "&amp;lt;" reads "<". The other five can be taken in
// one pass: their replacements hold no "&", so no pass makes an entity for a later
// one, and none of them overlaps another. Working on the bytes is the same as on the
// text: entities and what they stand for are ASCII, which UTF-8 never uses inside a
// character, and none of them is white space.
void unescapeBytes(std::string_view text, std::string &out)
{
    static constexpr struct {
        std::string_view entity;
        char replacement;
    } entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
    std::string ampersands;
    replaceAll(text, "&amp;", '&', ampersands);
    const std::string_view once(ampersands);
    out.clear();
    std::size_t copied = 0;
    for (std::size_t ampersand = once.find('&'); ampersand != std::string_view::npos;
         ampersand = once.find('&', copied)) {
        out.append(once.substr(copied, ampersand - copied));
        copied = ampersand + 1;
        char replacement = '&';
        for (const auto &entry : entities) {
            if (once.substr(ampersand, entry.entity.size()) == entry.entity) {
                replacement = entry.replacement;
                copied = ampersand + entry.entity.size();
                break;
            }
        }
        out += replacement;
    }
    out.append(once.substr(copied));
}

// The text of the body's first "<title…>…</title>", as it stands; none without one.
std::optional<std::string_view> rawTitle(std::string_view body)
{
    const std::size_t open = find(body, "<title", 0);
    if (open == std::string_view::npos)
        return std::nullopt;
    const std::size_t textStart = body.find('>', open + 6);
    if (textStart == std::string_view::npos)
        return std::nullopt;
    const std::size_t close = find(body, "</title>", textStart + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return body.substr(textStart + 1, close - textStart - 1);
}

// The most of a raw title that is read: more than its first kMaxTitleBytes bytes can
// take, since an entity escaped twice ("&amp;quot;") takes ten bytes for one.
constexpr std::size_t kMaxRawTitleBytes = 16 * std::size_t(kMaxTitleBytes);

// A raw title's text: entities decoded, trimmed, cut to kMaxTitleBytes. `scratch` is
// a buffer to reuse.
QString decodeTitle(std::string_view text, std::string &scratch)
{
    // Leading white space goes first, so that the cut of a long title keeps its start.
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    text = text.substr(0, kMaxRawTitleBytes);
    if (text.find('&') != std::string_view::npos) {
        unescapeBytes(text, scratch);
        text = scratch;
    }
    QString title = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
    // A character of UTF-16 takes at most three bytes of UTF-8 (a pair four for two).
    if (title.size() * 3 > kMaxTitleBytes)
        title = cutToUtf8Bytes(title, kMaxTitleBytes).trimmed();
    return title;
}

struct BytesHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
};

} // namespace

namespace {

// The day of the last date read: programmes of a channel mostly start on the same
// day, so its check and its day count are done once.
struct DayCache {
    char date[8] = {};
    std::optional<qint64> days; // none: an impossible date
    bool held = false;
};

std::optional<qint64> readTime(std::string_view text, DayCache *cache)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    if (text.size() < 14 || !eightDigits(text.data()) || !eightDigits(text.data() + 6))
        return std::nullopt;
    std::size_t at = 14;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    if (at + 5 > text.size() || (text[at] != '+' && text[at] != '-'))
        return std::nullopt;
    for (std::size_t i = at + 1; i < at + 5; ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
    }
    std::optional<qint64> days;
    if (cache && cache->held && std::memcmp(cache->date, text.data(), 8) == 0) {
        days = cache->days;
    } else {
        const int year = digits(text, 0, 4), month = digits(text, 4, 2), day = digits(text, 6, 2);
        if (validDate(year, month, day))
            days = daysFromCivil(year, unsigned(month), unsigned(day));
        if (cache) {
            std::memcpy(cache->date, text.data(), 8);
            cache->days = days;
            cache->held = true;
        }
    }
    const int hour = digits(text, 8, 2), minute = digits(text, 10, 2), second = digits(text, 12, 2);
    if (!days || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const qint64 offset = qint64(digits(text, at + 1, 2)) * 3600 + qint64(digits(text, at + 3, 2)) * 60;
    const qint64 local = *days * 86400 + hour * 3600 + minute * 60 + second;
    return text[at] == '+' ? local - offset : local + offset;
}

} // namespace

std::optional<qint64> xmltvTime(QByteArrayView bytes)
{
    return readTime(std::string_view(bytes.data(), std::size_t(bytes.size())), nullptr);
}

QString cutToUtf8Bytes(const QString &text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        qsizetype width = 3; // the rest of the first plane; a lone surrogate is written as U+FFFD
        qsizetype units = 1;
        if (unit < 0x80) {
            width = 1;
        } else if (unit < 0x800) {
            width = 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            width = 4;
            units = 2;
        }
        if (bytes + width > maxBytes)
            return text.left(i);
        bytes += width;
        i += units - 1;
    }
    return text;
}

QString unescape(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    const QByteArray bytes = text.toUtf8();
    std::string decoded;
    unescapeBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())), decoded);
    return QString::fromUtf8(decoded.data(), qsizetype(decoded.size()));
}

// The cut's single forward pass, over a document that may arrive in pieces. `run`
// reads the complete programme elements of the text it is given and answers how much
// of the text is done with: the rest (an element, or the start of one, cut at the
// piece's edge) is handed to it again with the next piece. Between pieces only the
// pass's own state is kept, never the document.
class GuideScanner::Pass
{
public:
    explicit Pass(GuideCut cut)
        : m_cut(std::move(cut))
        , m_to(m_cut.now + kAfterNow)
        , m_from(m_cut.now - kBeforeNow)
        , m_lastWindowStart(m_from)
        , m_told(!m_cut.channelsLater)
    {
    }

    // With `last`, the text is the end of the document: nothing is kept back.
    std::size_t run(std::string_view doc, bool last)
    {
        std::size_t at = 0;
        while (true) {
            const std::size_t open = find(doc, "<programme", at);
            if (open == std::string_view::npos) // the start of a "<programme" may be cut
                return last ? doc.size() : std::max(at, doc.size() - std::min<std::size_t>(doc.size(), 9));
            std::size_t cursor = open + 10;
            if (cursor >= doc.size())
                return last ? doc.size() : open;
            if (!isSpace(doc[cursor])) {
                at = open + 1;
                continue;
            }
            while (cursor < doc.size() && isSpace(doc[cursor]))
                ++cursor;
            const char *const tagEndAt = findByte(doc.data() + cursor, doc.data() + doc.size(), '>');
            if (!tagEndAt) // at the end, no later element can close either
                return last ? doc.size() : open;
            const std::size_t tagEnd = std::size_t(tagEndAt - doc.data());
            // An element already waited for: its body was searched up to here.
            const std::size_t searchFrom = open == 0 ? std::max(tagEnd + 1, m_closeSearchedTo) : tagEnd + 1;
            const std::size_t close = find(doc, "</programme>", searchFrom);
            if (close == std::string_view::npos) {
                if (last)
                    return doc.size();
                // "</programme>" may start in the last eleven bytes.
                m_closeSearchedTo = std::max(searchFrom, doc.size() - std::min(doc.size() - open, std::size_t(11))) - open;
                return open;
            }
            m_closeSearchedTo = 0;
            at = close + 12;
            element(doc.substr(cursor, tagEnd - cursor), doc.substr(tagEnd + 1, close - tagEnd - 1));
        }
    }

    // The channels' catch-up days and wanted ids, for a cut made with `channelsLater`:
    // what was held is cut now, in document order, as if it had just been read.
    void tell(QHash<QString, qint64> archive, std::optional<QSet<QString>> wanted)
    {
        if (m_told)
            return;
        m_cut.archive = std::move(archive);
        m_cut.wanted = std::move(wanted);
        m_told = true;
        const std::vector<Held> held = std::exchange(m_held, {});
        const std::vector<QString> channels = std::exchange(m_heldChannels, {});
        std::size_t channel = std::numeric_limits<std::size_t>::max();
        for (const Held &programme : held) {
            if (programme.channel != channel) {
                channel = programme.channel;
                selectChannel(channels[channel]);
            }
            if (!m_lastWanted || programme.stop < m_lastWindowStart)
                continue;
            keep(programme.start, programme.stop, [&]() -> std::optional<quint32> {
                if (programme.title == kNoTitle)
                    return std::nullopt;
                return programme.title;
            });
        }
        m_haveLast = false; // the bytes of the last channel read are gone with the pieces
    }
    bool told() const { return m_told; }
    std::size_t held() const { return m_held.size(); }

private:
    void element(std::string_view attributeText, std::string_view body)
    {
        const Attributes attributes = readAttributes(attributeText);
        // A programme without a readable start or starting after the window is skipped
        // whatever its stop says.
        const std::optional<qint64> start = timeOf(attributes.start);
        if (!start || *start > m_to)
            return;

        const QByteArrayView channelBytes(attributes.channel.data(), qsizetype(attributes.channel.size()));
        const bool sameChannel = m_haveLast && channelBytes == m_lastChannelBytes;
        if (!m_told) {
            hold(sameChannel, channelBytes, *start, attributes.stop, body);
            return;
        }
        if (!sameChannel) {
            m_haveLast = true;
            m_lastChannelBytes = channelBytes.toByteArray();
            selectChannel(QString::fromUtf8(channelBytes));
        }
        if (!m_lastWanted)
            return;
        const std::optional<qint64> stop = timeOf(attributes.stop);
        if (!stop || *stop < m_lastWindowStart)
            return;
        keep(*start, *stop, [&] { return titleIndex(body); });
    }

    // A time attribute's value. A programme mostly starts when the one before it
    // stopped, so the last text read and its value are kept.
    std::optional<qint64> timeOf(std::string_view text)
    {
        if (text.size() == m_timeLength && (m_timeLength == 0 || std::memcmp(text.data(), m_timeText, m_timeLength) == 0))
            return m_time;
        m_time = readTime(text, &m_dayCache);
        m_timeLength = text.size() <= sizeof m_timeText ? text.size() : std::size_t(-1);
        if (m_timeLength != std::size_t(-1) && m_timeLength > 0)
            std::memcpy(m_timeText, text.data(), m_timeLength);
        return m_time;
    }

    // The programme's channel becomes the last one looked up.
    void selectChannel(const QString &channel)
    {
        m_lastChannel = channel;
        m_lastWanted = !m_cut.wanted || m_cut.wanted->contains(m_lastChannel);
        // Bounded, so that no number of days can overflow the window's start.
        const qint64 days = std::min<qint64>(m_cut.archive.value(m_lastChannel, 0), 36500);
        m_lastWindowStart = days >= 1 ? m_cut.now - days * 86400 : m_from;
        m_lastEntries = nullptr;
    }

    // A programme of the last channel inside its window, kept unless past the bounds.
    // `title` gives the index of its title's text, or none when it found no room; it
    // is asked only when the counts have room.
    template<typename Title>
    void keep(qint64 start, qint64 stop, Title title)
    {
        if (m_kept >= m_cut.maxEntries) {
            ++m_dropped;
            return;
        }
        if (!m_lastEntries) {
            // Stays valid until another channel is inserted.
            if (const auto slot = m_guide.find(m_lastChannel); slot != m_guide.end())
                m_lastEntries = &*slot;
        }
        if ((m_lastEntries ? m_lastEntries->size() : 0) >= m_cut.maxPerChannel) {
            ++m_dropped;
            return;
        }
        const std::optional<quint32> index = title();
        if (!index) {
            ++m_dropped;
            return;
        }
        if (!m_lastEntries)
            m_lastEntries = &*m_guide.insert(m_lastChannel, {});
        // One text per distinct title of the document, shared by its entries.
        m_lastEntries->push_back(EPG::fromSeconds(start, stop, m_titleTexts[*index]));
        ++m_kept;
    }

    // Before the channels are told: a programme that some window may keep (a readable
    // stop; the start was checked against the window's end) is held with its channel
    // and title as numbers.
    void hold(bool sameChannel, QByteArrayView channelBytes, qint64 start, std::string_view stopText,
              std::string_view body)
    {
        const std::optional<qint64> stop = timeOf(stopText);
        if (!stop)
            return;
        if (!sameChannel) {
            m_haveLast = true;
            m_lastChannelBytes = channelBytes.toByteArray();
            m_heldChannels.push_back(QString::fromUtf8(channelBytes)); // one per run of programmes
        }
        m_held.push_back({start, *stop, quint32(m_heldChannels.size() - 1), titleIndex(body).value_or(kNoTitle)});
    }

    // The title of a programme's body as the index of its text; none when the text is
    // not held yet and the held texts leave no room for it. A raw title read before is
    // not decoded again, and raw titles that read the same share one text.
    std::optional<quint32> titleIndex(std::string_view body)
    {
        const std::optional<std::string_view> raw = rawTitle(body);
        if (raw) {
            if (const auto known = m_rawTitles.find(*raw); known != m_rawTitles.end())
                return known->second;
        }
        QString text = raw ? decodeTitle(*raw, m_titleBytes) : QString();
        auto slot = m_titleIndex.find(text);
        if (slot == m_titleIndex.end()) {
            const std::size_t bytes = std::size_t(text.size()) * sizeof(QChar);
            if (!room(bytes))
                return std::nullopt;
            m_textBytes += bytes;
            slot = m_titleIndex.insert(text, quint32(m_titleTexts.size()));
            m_titleTexts.push_back(std::move(text));
        }
        // A raw title is remembered when no longer than a kept title can be, and while
        // there is room; a longer one is decoded again when it comes again.
        if (raw && raw->size() <= std::size_t(kMaxTitleBytes) && room(raw->size())) {
            m_textBytes += raw->size();
            m_rawTitles.emplace(std::string(*raw), *slot);
        }
        return *slot;
    }

    // Whether the held texts have room for `bytes` more.
    bool room(std::size_t bytes) const
    {
        return m_textBytes <= m_cut.maxTextBytes && bytes <= m_cut.maxTextBytes - m_textBytes;
    }

public:
    GuideMap take()
    {
        if (!m_told)
            tell({}, QSet<QString>()); // never told: nothing is wanted
        GuideMap guide;
        guide.reserve(m_guide.size());
        for (auto it = m_guide.begin(); it != m_guide.end(); ++it)
            guide.insert(it.key(), std::make_shared<const std::vector<EPG>>(std::move(it.value())));
        m_guide.clear();
        m_titleTexts = {};
        m_titleIndex = {};
        m_rawTitles = {};
        return guide;
    }
    std::size_t dropped() const { return m_dropped; }

private:
    // The title of a held programme whose text found no room.
    static constexpr quint32 kNoTitle = std::numeric_limits<quint32>::max();

    // A programme read before the channels were told.
    struct Held {
        qint64 start;
        qint64 stop;
        quint32 channel; // in m_heldChannels
        quint32 title;   // in m_titleTexts
    };

    GuideCut m_cut;
    const qint64 m_to;
    const qint64 m_from;
    QHash<QString, std::vector<EPG>> m_guide;
    // The document's distinct title texts, and what finds them.
    std::vector<QString> m_titleTexts;
    QHash<QString, quint32> m_titleIndex;
    std::unordered_map<std::string, quint32, BytesHash, std::equal_to<>> m_rawTitles;
    std::size_t m_textBytes = 0; // what the texts and raw titles above take
    std::size_t m_kept = 0;
    std::size_t m_dropped = 0;
    // How far the body of the element waited for was searched, from its "<".
    std::size_t m_closeSearchedTo = 0;

    // The last channel looked up, kept: programmes of one channel stand together.
    QByteArray m_lastChannelBytes;
    QString m_lastChannel;
    bool m_lastWanted = false;
    qint64 m_lastWindowStart;
    bool m_haveLast = false;
    std::vector<EPG> *m_lastEntries = nullptr; // the last channel's list, once it has one
    DayCache m_dayCache;
    char m_timeText[32] = {}; // the last time text read, when it fits
    std::size_t m_timeLength = std::size_t(-1);
    std::optional<qint64> m_time;
    std::string m_titleBytes;

    // Until the channels are told (`channelsLater`).
    bool m_told;
    std::vector<Held> m_held;
    std::vector<QString> m_heldChannels;
};

GuideScanner::GuideScanner(GuideCut cut)
    : m_pass(std::make_unique<Pass>(std::move(cut)))
{
}

GuideScanner::~GuideScanner() = default;

void GuideScanner::feed(QByteArrayView piece)
{
    std::string_view text(piece.data(), std::size_t(piece.size()));
    if (!m_carry.empty()) {
        // The element cut at the last edge is finished with as little of the piece as
        // it needs (as if the piece came in smaller pieces), so that the piece itself
        // is not copied behind it.
        std::size_t taken = 0;
        while (true) {
            const std::size_t carried = m_carry.size();
            const std::size_t more = std::min(text.size() - taken, std::max<std::size_t>(carried, 4096));
            m_carry.append(text.substr(taken, more));
            taken += more;
            const std::size_t done = m_pass->run(m_carry, false);
            if (done >= carried) {
                // Past the carried text: what is left of the carry is the piece's own.
                text.remove_prefix(taken - (m_carry.size() - done));
                m_carry.clear();
                break;
            }
            m_carry.erase(0, done);
            if (taken == text.size())
                return;
        }
    }
    const std::size_t done = m_pass->run(text, false);
    m_carry.assign(text.substr(done));
}

void GuideScanner::tell(QHash<QString, qint64> archive, std::optional<QSet<QString>> wanted)
{
    m_pass->tell(std::move(archive), std::move(wanted));
}

bool GuideScanner::told() const
{
    return m_pass->told();
}

std::size_t GuideScanner::held() const
{
    return m_pass->held();
}

std::size_t GuideScanner::dropped() const
{
    return m_pass->dropped();
}

GuideMap GuideScanner::finish()
{
    m_pass->run(m_carry, true);
    m_carry.clear();
    m_carry.shrink_to_fit();
    return m_pass->take();
}

struct GuideCutThread::Queue
{
    explicit Queue(GuideCut cut, qsizetype bound)
        : maxHeld(cut.channelsLater ? std::max<std::size_t>(cut.maxHeld, 1) : 0)
        , scanner(std::move(cut))
        , bound(std::max<qsizetype>(bound, 1))
    {
    }

    struct Channels {
        QHash<QString, qint64> archive;
        std::optional<QSet<QString>> wanted;
    };

    // The cutting thread: the pieces in order until the last was fed, or until stopped.
    void run()
    {
        pthread_setname_np(pthread_self(), "lunor-guide-cut");
        while (true) {
            QByteArray piece;
            std::optional<Channels> channels;
            {
                std::unique_lock lock(mutex);
                // Holding as much as it may for channels not yet told, it takes no piece.
                const auto mayTake = [this] { return scanner.told() || scanner.held() < maxHeld; };
                ready.wait(lock, [&] {
                    return stopped || told.has_value() || (mayTake() && (ended || !pieces.empty()));
                });
                if (stopped)
                    return;
                if (told) {
                    channels = std::move(told);
                    told.reset();
                } else {
                    if (pieces.empty())
                        return; // ended with everything cut
                    piece = std::move(pieces.front());
                    pieces.pop_front();
                    queued -= piece.size();
                }
            }
            if (channels) {
                scanner.tell(std::move(channels->archive), std::move(channels->wanted));
                continue;
            }
            room.notify_one();
            scanner.feed(QByteArrayView(piece));
            // Its buffer is used again for a later piece: no allocation per piece on
            // either thread, and no freeing across them.
            std::lock_guard lock(mutex);
            if (spare.size() < kSpareBuffers)
                spare.push_back(std::move(piece));
        }
    }

    static constexpr std::size_t kSpareBuffers = 16;

    const std::size_t maxHeld;
    GuideScanner scanner; // touched by the cutting thread until it is joined
    const qsizetype bound;
    std::mutex mutex;
    std::condition_variable ready; // a piece, the channels, the end or the stop
    std::condition_variable room;  // the queue fell below its bound, or the stop
    std::deque<QByteArray> pieces;
    std::vector<QByteArray> spare; // buffers of pieces already cut
    qsizetype queued = 0;
    std::optional<Channels> told; // given, not yet handed to the scanner
    bool channelsGiven = false;
    bool ended = false;
    bool stopped = false;
    std::thread thread;
};

GuideCutThread::GuideCutThread(GuideCut cut, qsizetype queueBytes)
    : m_queue(std::make_unique<Queue>(std::move(cut), queueBytes))
{
    m_queue->thread = std::thread([queue = m_queue.get()] { queue->run(); });
}

GuideCutThread::~GuideCutThread()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stopped = true;
        m_queue->pieces.clear();
    }
    m_queue->ready.notify_all();
    m_queue->room.notify_all();
    if (m_queue->thread.joinable())
        m_queue->thread.join();
}

void GuideCutThread::feed(QByteArrayView piece)
{
    if (piece.isEmpty())
        return;
    Queue &q = *m_queue;
    QByteArray copy;
    {
        std::unique_lock lock(q.mutex);
        // A piece larger than the bound still goes in once the queue is empty.
        q.room.wait(lock, [&] { return q.stopped || q.queued == 0 || q.queued + piece.size() <= q.bound; });
        if (q.stopped || q.ended)
            return;
        if (!q.spare.empty()) {
            copy = std::move(q.spare.back());
            q.spare.pop_back();
        }
    }
    // Copied outside the lock (the only feeder: the room found stays). Within the
    // buffer's capacity mostly, since pieces are alike in size.
    copy.resize(piece.size());
    std::memcpy(copy.data(), piece.data(), std::size_t(piece.size()));
    {
        std::lock_guard lock(q.mutex);
        if (q.stopped)
            return;
        q.pieces.push_back(std::move(copy));
        q.queued += piece.size();
    }
    q.ready.notify_one();
}

void GuideCutThread::tell(QHash<QString, qint64> archive, std::optional<QSet<QString>> wanted)
{
    {
        std::lock_guard lock(m_queue->mutex);
        if (m_queue->channelsGiven)
            return;
        m_queue->channelsGiven = true;
        m_queue->told = Queue::Channels{std::move(archive), std::move(wanted)};
    }
    m_queue->ready.notify_all();
}

GuideMap GuideCutThread::finish()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->ended = true;
        // Never told: nothing is wanted, and the thread must not wait for it.
        if (!m_queue->channelsGiven) {
            m_queue->channelsGiven = true;
            m_queue->told = Queue::Channels{{}, QSet<QString>()};
        }
    }
    m_queue->ready.notify_all();
    if (m_queue->thread.joinable())
        m_queue->thread.join();
    return m_queue->scanner.finish();
}

std::size_t GuideCutThread::dropped() const
{
    return m_queue->scanner.dropped();
}

GuideMap scan(QByteArrayView document, const GuideCut &cut)
{
    GuideScanner::Pass pass(cut);
    pass.run(std::string_view(document.data(), std::size_t(document.size())), true);
    return pass.take();
}

} // namespace lunor::sablewave_guide
