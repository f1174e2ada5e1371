// Small helpers of the test panel: hashing, text encodings, JSON text, clocks.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

// splitmix64: the one source of "randomness"; everything generated is a pure
// function of (seed, item), so every run with the same seed serves the same data.
uint64_t mix(uint64_t x);
uint64_t hashOf(uint64_t seed, uint64_t a, uint64_t b = 0, uint64_t c = 0);
uint64_t hashText(std::string_view text);

// Percent-decoding of one path segment or query item. With plusIsSpace a "+" is a space
// (query fields); in paths a "+" stays a "+".
std::string percentDecode(std::string_view in, bool plusIsSpace);
// Path-component encoding as the client writes it: unreserved characters and ! * ' ( )
// stay, every other byte becomes %XX.
std::string percentEncodePath(std::string_view in);

// The raw query split into decoded (name, value) pairs, in order.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view rawQuery);
// First value of a field, or the fallback.
std::string queryValue(const std::vector<std::pair<std::string, std::string>> &query,
                       std::string_view name, std::string_view fallback = {});
bool hasQueryField(const std::vector<std::pair<std::string, std::string>> &query, std::string_view name);

// Raw path split on "/" (empty segments dropped), each segment as received or decoded.
std::vector<std::string> rawPathSegments(std::string_view rawPath);
std::vector<std::string> pathSegments(std::string_view rawPath);

// JSON text: appends a quoted, escaped string. Bytes that are not valid UTF-8 are
// written as \u00XX (their Latin-1 reading) so the output is always valid JSON.
void appendJsonString(std::string &out, std::string_view text);
std::string jsonString(std::string_view text);

std::string base64(std::string_view bytes);

// UTF-8 to ISO-8859-1: characters above U+00FF become "?".
std::string utf8ToLatin1(std::string_view text);

// Calendar helpers on UTC epoch seconds.
std::tm utcTm(int64_t epoch);
int64_t epochFromUtc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// "YYYY-MM-DD hh:mm:ss" of the instant shifted by offsetSeconds.
std::string wallClockText(int64_t epoch, int offsetSeconds);
// UTC offset of Europe/Berlin at an instant (CET/CEST rules of the EU).
int berlinOffsetSeconds(int64_t epoch);
// XMLTV time "YYYYMMDDhhmmss +hhmm" written in the given zone offset (minutes);
// withOffset false leaves the zone off (which the client must reject).
std::string xmltvTime(int64_t epoch, int offsetMinutes, bool withOffset = true);

// The panel's wall time in epoch seconds: the system clock moved by the --clock-offset
// given at start, so that tests can serve the guide of a chosen hour. Stream timelines
// and the control paths keep the system clock (nowMillis).
int64_t nowEpoch();
void setWallOffsetSeconds(int64_t seconds);
int64_t nowMillis();
int64_t monotonicMillis();

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
std::string toLower(std::string_view text);

// Whole decimal number, or the fallback when the text is not one.
int64_t toInt(std::string_view text, int64_t fallback);

std::string readFile(const std::string &path);
bool writeFileAtomic(const std::string &path, std::string_view data);

} // namespace panel
