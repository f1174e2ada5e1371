/*
 * Collects the helpers the panel builds on: hashing, text encodings, calendar arithmetic, clocks,
 * number parsing and file access. The query and path splitters cut the raw text first and decode
 * each piece afterwards, so an encoded separator stays data. JSON and Latin-1 output rest on one
 * UTF-8 check, and the time formatters go through utcTm(), shifting the epoch beforehand for a
 * zone. The single piece of shared state is the wall-clock offset, which nowEpoch() adds and the
 * other clocks ignore.
 */
#include "util.h"
#include <atomic>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace panel {

uint64_t mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Each value is folded in between two rounds of mix(), so the order of a, b and c matters:
// swapping two of them gives a different hash.
uint64_t hashOf(uint64_t seed, uint64_t a, uint64_t b, uint64_t c)
{
    return mix(mix(mix(mix(seed) ^ a) ^ b) ^ c);
}

uint64_t hashText(std::string_view text)
{
    uint64_t h = 1469598103934665603ULL; // FNV-1a
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 1099511628211ULL;
    }
    return h;
}

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// Malformed escapes are not an error: a "%" without two hex digits after it is copied as it
// stands, so "100%" comes back unchanged.
std::string percentDecode(std::string_view in, bool plusIsSpace)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        // i + 2 has to be a valid index: "%41" (size 3) passes at i = 0 and gives "A", while "%4"
        // is kept literally.
        if (c == '%' && i + 2 < in.size()) {
            const int hi = hexValue(in[i + 1]);
            const int lo = hexValue(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

// Meant for one segment, not a whole path: "/" is encoded too, as %2F, and a space becomes %20.
std::string percentEncodePath(std::string_view in)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : in) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' ||
                          c == '\'' || c == '(' || c == ')';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view rawQuery)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    // "<=" lets pos reach the end once, where the item is empty and skipped; the step to end + 1
    // then ends the loop.
    while (pos <= rawQuery.size()) {
        size_t end = rawQuery.find('&', pos);
        if (end == std::string_view::npos)
            end = rawQuery.size();
        const std::string_view item = rawQuery.substr(pos, end - pos);
        if (!item.empty()) {
            // Only the first "=" separates, so "a=b=c" gives ("a", "b=c"). An item without one,
            // such as "a", gets an empty value.
            const size_t eq = item.find('=');
            if (eq == std::string_view::npos)
                out.emplace_back(percentDecode(item, true), std::string());
            else
                out.emplace_back(percentDecode(item.substr(0, eq), true), percentDecode(item.substr(eq + 1), true));
        }
        pos = end + 1;
    }
    return out;
}

// A field that is present but empty returns the empty text, not the fallback; hasQueryField()
// tells that case from a missing field.
std::string queryValue(const std::vector<std::pair<std::string, std::string>> &query, std::string_view name,
                       std::string_view fallback)
{
    for (const auto &[key, value] : query)
        if (key == name)
            return value;
    return std::string(fallback);
}

bool hasQueryField(const std::vector<std::pair<std::string, std::string>> &query, std::string_view name)
{
    for (const auto &item : query)
        if (item.first == name)
            return true;
    return false;
}

std::vector<std::string> rawPathSegments(std::string_view rawPath)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < rawPath.size()) {
        size_t end = rawPath.find('/', pos);
        if (end == std::string_view::npos)
            end = rawPath.size();
        if (end > pos)
            out.emplace_back(rawPath.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// Decoding after the split keeps "/a%2Fb/c" at two segments, "a/b" and "c".
std::vector<std::string> pathSegments(std::string_view rawPath)
{
    std::vector<std::string> out = rawPathSegments(rawPath);
    for (std::string &segment : out)
        segment = percentDecode(segment, false);
    return out;
}

namespace {
// Length of the valid UTF-8 sequence starting at text[i], or 0.
size_t utf8Length(std::string_view text, size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    size_t n = 0;
    // Smallest code point that needs n bytes; a lower result is an overlong form, such as C0 80
    // for U+0000, and is refused below.
    uint32_t min = 0;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size())
        return 0;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. C3 A4 then gives (3 << 6) | 0x24 = 0xE4.
    uint32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // UTF-16 surrogates and values past U+10FFFF are not valid in UTF-8 either.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}
} // namespace

void appendJsonString(std::string &out, std::string_view text)
{
    static const char *hex = "0123456789abcdef";
    out.push_back('"');
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t n = utf8Length(text, i);
            if (n == 0) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
                // Only the bad byte is consumed, so a valid sequence starting right after it is
                // still recognised.
                ++i;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
        ++i;
    }
    out.push_back('"');
}

std::string jsonString(std::string_view text)
{
    std::string out;
    appendJsonString(out, text);
    return out;
}

std::string base64(std::string_view bytes)
{
    static const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    while (i + 2 < bytes.size()) {
        const uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
        i += 3;
    }
    // One or two bytes remain, padded with zero bits and "=" to four characters: "M" gives "TQ=="
    // and "Ma" gives "TWE=".
    if (i < bytes.size()) {
        uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string utf8ToLatin1(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = utf8Length(text, i);
        if (n == 1) {
            out.push_back(text[i]);
        } else if (n == 2) {
            // Two bytes reach up to U+07FF, but just the part up to U+00FF fits: C3 BC becomes the
            // single byte FC.
            const uint32_t cp = ((static_cast<unsigned char>(text[i]) & 0x1F) << 6) |
                                (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
        } else {
            out.push_back('?');
        }
        // A longer valid character yields one "?" in all, whereas invalid input yields one "?" per
        // byte.
        i += n == 0 ? 1 : n;
    }
    return out;
}

std::tm utcTm(int64_t epoch)
{
    // Civil from days (H. Hinnant's algorithm): no locale or time-zone lock, so large
    // guides format quickly.
    int64_t days = epoch / 86400;
    int64_t seconds = epoch % 86400;
    // Division truncates toward zero, so times before 1970 need a borrow: epoch -1 becomes day -1,
    // second 86399, which is 23:59:59 on 1969-12-31.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    std::tm tm{};
    tm.tm_hour = static_cast<int>(seconds / 3600);
    tm.tm_min = static_cast<int>(seconds / 60 % 60);
    tm.tm_sec = static_cast<int>(seconds % 60);
    // days % 7 lies in -6..6, and adding 11 makes it positive: day 0 gives 4 (Thursday), day -1
    // gives 3 (Wednesday).
    tm.tm_wday = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    // Counts days from 0000-03-01 instead. With years starting in March the leap day falls last,
    // so the month lengths before it follow one fixed pattern.
    const int64_t z = days + 719468;
    // An era is 400 years, or 146097 days; the adjustment for negative z makes the division round
    // down.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March = 0, so 10 and 11 are January and February, which belong to the next
    // calendar year; hence the added 1 in year.
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2);
    tm.tm_year = static_cast<int>(year - 1900);
    tm.tm_mon = static_cast<int>(month - 1);
    tm.tm_mday = static_cast<int>(day);
    return tm;
}

// Inverse of utcTm(). month counts from 1 and year is the full year, unlike the tm fields. The
// time parts are simply added, so hour 24 is midnight of the next day.
int64_t epochFromUtc(int year, int month, int day, int hour, int minute, int second)
{
    // Days from civil (H. Hinnant's algorithm).
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the shifted year is 1969: era 4, yoe 369, doy 306, doe 135080, and 584388 +
    // 135080 - 719468 = 0.
    const int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::string wallClockText(int64_t epoch, int offsetSeconds)
{
    const std::tm tm = utcTm(epoch + offsetSeconds);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

namespace {
// Epoch of the last Sunday of a month at 01:00 UTC.
int64_t lastSundayOneUtc(int year, int month)
{
    const int nextMonth = month == 12 ? 1 : month + 1;
    const int nextYear = month == 12 ? year + 1 : year;
    const int64_t firstOfNext = epochFromUtc(nextYear, nextMonth, 1);
    // Starts at the last day of the month and steps back to Sunday: 31 October 2024 is a Thursday
    // (4), giving the 27th.
    int64_t day = firstOfNext - 86400;
    const int weekday = utcTm(day).tm_wday; // 0 = Sunday
    day -= static_cast<int64_t>(weekday) * 86400;
    return day + 3600;
}
} // namespace

int berlinOffsetSeconds(int64_t epoch)
{
    const int year = utcTm(epoch).tm_year + 1900;
    // The start is included and the end excluded, since both changes take effect at 01:00 UTC.
    // Both fall well inside the year, so taking the UTC year is enough even around New Year.
    const bool summer = epoch >= lastSundayOneUtc(year, 3) && epoch < lastSundayOneUtc(year, 10);
    return summer ? 7200 : 3600;
}

std::string xmltvTime(int64_t epoch, int offsetMinutes, bool withOffset)
{
    const std::tm tm = utcTm(epoch + static_cast<int64_t>(offsetMinutes) * 60);
    char buf[64];
    // The sign is printed separately because / and % would both carry it: -90 has to come out as
    // "-0130".
    const int absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    if (withOffset)
        std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d %c%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offsetMinutes < 0 ? '-' : '+', absMinutes / 60,
                      absMinutes % 60);
    else
        std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

namespace {
// Relaxed access is enough because the number stands alone: no other data is published through it.
std::atomic<int64_t> g_wallOffsetSeconds{0};
}

void setWallOffsetSeconds(int64_t seconds)
{
    g_wallOffsetSeconds.store(seconds, std::memory_order_relaxed);
}

int64_t nowEpoch()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() +
           g_wallOffsetSeconds.load(std::memory_order_relaxed);
}

int64_t nowMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Unrelated to the epoch; only differences between two readings mean something, and they are not
// disturbed when the system clock is set.
int64_t monotonicMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr() clamps the length, so a text shorter than the prefix just compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size test must come first, or the subtraction would wrap around and substr() would
    // throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// stay intact.
std::string toLower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

int64_t toInt(std::string_view text, int64_t fallback)
{
    if (text.empty())
        return fallback;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    // A sign without digits is not a number.
    if (i >= text.size())
        return fallback;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return fallback;
        // Stops before value * 10 + 9 could overflow. The bound is slightly strict:
        // 9223372036854775799 is the largest magnitude accepted, and the few above it give the
        // fallback.
        if (value > (INT64_MAX - 9) / 10)
            return fallback;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// A file that cannot be opened reads as empty text, so callers cannot tell it from an empty file.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

bool writeFileAtomic(const std::string &path, std::string_view data)
{
    // The temporary file sits beside the target, so the rename stays on one file system and
    // replaces path in one step. The process id keeps two processes apart, but threads writing the
    // same path would share the name.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    {
        // The inner block closes the stream, flushing its buffer, before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out)
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace panel
