// The test-facing side of the panel: injected faults, per-stream switches, the
// "down" state and the request log.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace panel {

using QueryItems = std::vector<std::pair<std::string, std::string>>;

// One injected fault: which requests it matches, and what it does to them.
struct Fault {
    // Matching (all given conditions must hold).
    std::string method;      // e.g. "GET", "HEAD"; empty: any
    std::string prefix;      // raw path prefix
    std::string path;        // raw path, exact
    std::string query;       // text the raw query must contain
    int remaining = -1;      // applications left; -1: until reset

    // Effect.
    int status = 0;                  // 0: keep
    int delayMs = 0;                 // before the head is sent (ends early if the client leaves)
    bool drop = false;               // close the connection without an answer
    std::string body;                // "", "truncated", "halved", "nonjson", "html", "refusal", "empty", "endless", "trickle", "garbage"
    int trickleBytes = 16;
    int trickleMs = 200;
    std::string contentType;         // replaces the whole Content-Type
    std::optional<std::string> charset; // replaces the charset parameter ("none" removes it)
    bool latin1 = false;             // re-encode the body as ISO-8859-1
    std::vector<std::pair<std::string, std::string>> headers; // added headers

    bool matches(const std::string &method, const std::string &rawPath, const std::string &rawQuery) const;
};

// Parses a fault from the control query; false with a message when it is malformed.
bool parseFault(const QueryItems &query, Fault &fault, std::string &error);

struct StreamSwitch {
    std::string mode;   // "refuse", "notfound", "endless", "garbage", "stall", "frozen", "novariants", "shape"
    int status = 403;
    std::string reason = "MAX_CONNECTIONS";
    int64_t frozenAtMs = 0;
    std::string shape;  // "shape": which clip, e.g. "640x266"
};

struct LogEntry {
    int64_t seq = 0;
    int64_t timeMs = 0;
    std::string scheme;
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int status = 0; // 0 while unknown, -1 when the connection was dropped
};

class ControlState
{
public:
    void reset();

    int addFault(Fault fault);
    // The first fault matching the request, consumed once; none when nothing matches.
    std::optional<Fault> takeFault(const std::string &method, const std::string &rawPath, const std::string &rawQuery);

    void setDown(int64_t untilMs, bool hang);
    // Whether the panel plays dead now, and how.
    bool isDown(int64_t nowMs, bool &hang, int64_t &untilMs) const;

    void setStreamSwitch(int64_t streamId, std::optional<StreamSwitch> sw);
    std::optional<StreamSwitch> streamSwitch(int64_t streamId) const;

    void setUserLimit(const std::string &user, int limit);
    // Claims a live connection slot for the user; false when the limit is reached.
    bool claimLiveSlot(const std::string &user);
    void releaseLiveSlot(const std::string &user);

    void setForceGzip(bool on);
    bool forceGzip() const;

    int64_t logRequest(LogEntry entry);
    void setLogStatus(int64_t seq, int status);
    void clearLog();
    std::string logJson(const std::string &pathPrefix) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, Fault>> m_faults;
    int m_nextFaultId = 1;
    int64_t m_downUntilMs = 0;
    bool m_downHang = false;
    std::map<int64_t, StreamSwitch> m_streams;
    std::map<std::string, int> m_limits;
    std::map<std::string, int> m_active;
    bool m_forceGzip = false;
    std::deque<LogEntry> m_log;
    int64_t m_nextSeq = 1;
};

} // namespace panel
