#include "control.h"

#include "util.h"

#include <algorithm>

namespace panel {

namespace {
constexpr size_t kLogLimit = 20000;         // entries kept; the oldest go first
constexpr size_t kLogBodyLimit = 256 * 1024; // bytes of a request body kept in the log

const char *const kBodyModes[] = {"", "valid", "truncated", "halved", "nonjson", "html", "refusal", "empty", "endless", "trickle", "garbage"};
} // namespace

bool Fault::matches(const std::string &requestMethod, const std::string &rawPath, const std::string &rawQuery) const
{
    if (!method.empty() && method != requestMethod)
        return false;
    if (!path.empty() && path != rawPath)
        return false;
    if (!prefix.empty() && !startsWith(rawPath, prefix))
        return false;
    if (!query.empty() && rawQuery.find(query) == std::string::npos)
        return false;
    return true;
}

bool parseFault(const QueryItems &query, Fault &fault, std::string &error)
{
    auto number = [&](const char *name, int &into, int min, int max) {
        if (!hasQueryField(query, name))
            return true;
        const int64_t value = toInt(queryValue(query, name), INT64_MIN);
        if (value < min || value > max) {
            error = std::string("bad ") + name;
            return false;
        }
        into = static_cast<int>(value);
        return true;
    };
    fault.method = queryValue(query, "method");
    fault.prefix = queryValue(query, "prefix");
    fault.path = queryValue(query, "path");
    fault.query = queryValue(query, "query");
    if (!number("times", fault.remaining, 1, 1000000) || !number("status", fault.status, 100, 599) ||
        !number("delay_ms", fault.delayMs, 0, 600000) || !number("trickle_bytes", fault.trickleBytes, 1, 65536) ||
        !number("trickle_ms", fault.trickleMs, 1, 60000))
        return false;
    fault.drop = queryValue(query, "drop") == "1";
    fault.body = queryValue(query, "body");
    if (fault.body == "valid")
        fault.body.clear();
    if (std::find(std::begin(kBodyModes), std::end(kBodyModes), fault.body) == std::end(kBodyModes)) {
        error = "unknown body mode";
        return false;
    }
    fault.contentType = queryValue(query, "content_type");
    if (hasQueryField(query, "charset"))
        fault.charset = queryValue(query, "charset");
    fault.latin1 = queryValue(query, "encode") == "latin1";
    for (const auto &[key, value] : query) {
        if (key != "header")
            continue;
        const size_t colon = value.find(':');
        if (colon == std::string::npos || colon == 0) {
            error = "header must be Name: value";
            return false;
        }
        std::string headerValue = value.substr(colon + 1);
        headerValue.erase(0, headerValue.find_first_not_of(' '));
        fault.headers.emplace_back(value.substr(0, colon), headerValue);
    }
    if (fault.prefix.empty() && fault.path.empty()) {
        error = "a fault needs prefix or path";
        return false;
    }
    return true;
}

void ControlState::reset()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
    m_downUntilMs = 0;
    m_downHang = false;
    m_streams.clear();
    m_limits.clear();
    m_forceGzip = false;
}

int ControlState::addFault(Fault fault)
{
    std::lock_guard lock(m_mutex);
    const int id = m_nextFaultId++;
    m_faults.emplace_back(id, std::move(fault));
    return id;
}

std::optional<Fault> ControlState::takeFault(const std::string &method, const std::string &rawPath,
                                             const std::string &rawQuery)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!it->second.matches(method, rawPath, rawQuery))
            continue;
        Fault fault = it->second;
        if (it->second.remaining > 0 && --it->second.remaining == 0)
            m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

void ControlState::setDown(int64_t untilMs, bool hang)
{
    std::lock_guard lock(m_mutex);
    m_downUntilMs = untilMs;
    m_downHang = hang;
}

bool ControlState::isDown(int64_t nowMs, bool &hang, int64_t &untilMs) const
{
    std::lock_guard lock(m_mutex);
    hang = m_downHang;
    untilMs = m_downUntilMs;
    return nowMs < m_downUntilMs;
}

void ControlState::setStreamSwitch(int64_t streamId, std::optional<StreamSwitch> sw)
{
    std::lock_guard lock(m_mutex);
    if (sw)
        m_streams[streamId] = *sw;
    else
        m_streams.erase(streamId);
}

std::optional<StreamSwitch> ControlState::streamSwitch(int64_t streamId) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_streams.find(streamId);
    if (it == m_streams.end())
        return std::nullopt;
    return it->second;
}

void ControlState::setUserLimit(const std::string &user, int limit)
{
    std::lock_guard lock(m_mutex);
    if (limit > 0)
        m_limits[user] = limit;
    else
        m_limits.erase(user);
}

bool ControlState::claimLiveSlot(const std::string &user)
{
    std::lock_guard lock(m_mutex);
    const auto limit = m_limits.find(user);
    int &active = m_active[user];
    if (limit != m_limits.end() && active >= limit->second)
        return false;
    ++active;
    return true;
}

void ControlState::releaseLiveSlot(const std::string &user)
{
    std::lock_guard lock(m_mutex);
    int &active = m_active[user];
    active = std::max(0, active - 1);
}

void ControlState::setForceGzip(bool on)
{
    std::lock_guard lock(m_mutex);
    m_forceGzip = on;
}

bool ControlState::forceGzip() const
{
    std::lock_guard lock(m_mutex);
    return m_forceGzip;
}

int64_t ControlState::logRequest(LogEntry entry)
{
    std::lock_guard lock(m_mutex);
    entry.seq = m_nextSeq++;
    if (entry.body.size() > kLogBodyLimit)
        entry.body.resize(kLogBodyLimit);
    m_log.push_back(std::move(entry));
    if (m_log.size() > kLogLimit)
        m_log.pop_front();
    return m_log.back().seq;
}

void ControlState::setLogStatus(int64_t seq, int status)
{
    std::lock_guard lock(m_mutex);
    if (m_log.empty() || seq < m_log.front().seq)
        return;
    const auto index = static_cast<size_t>(seq - m_log.front().seq);
    if (index < m_log.size())
        m_log[index].status = status;
}

void ControlState::clearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

std::string ControlState::logJson(const std::string &pathPrefix) const
{
    std::lock_guard lock(m_mutex);
    std::string out = "[";
    bool first = true;
    for (const LogEntry &entry : m_log) {
        const size_t q = entry.target.find('?');
        const std::string path = entry.target.substr(0, q);
        if (!pathPrefix.empty() && !startsWith(path, pathPrefix))
            continue;
        if (!first)
            out += ',';
        first = false;
        out += R"({"seq":)" + std::to_string(entry.seq) + R"(,"time_ms":)" + std::to_string(entry.timeMs) +
               R"(,"scheme":)" + jsonString(entry.scheme) + R"(,"method":)" + jsonString(entry.method) +
               R"(,"target":)" + jsonString(entry.target) + R"(,"path":)" + jsonString(path) + R"(,"query":)" +
               jsonString(q == std::string::npos ? std::string() : entry.target.substr(q + 1)) + R"(,"headers":{)";
        for (size_t i = 0; i < entry.headers.size(); ++i) {
            if (i)
                out += ',';
            out += jsonString(entry.headers[i].first) + ':' + jsonString(entry.headers[i].second);
        }
        out += R"(},"body":)" + jsonString(entry.body) + R"(,"status":)" + std::to_string(entry.status) + '}';
    }
    out += ']';
    return out;
}

} // namespace panel
