#include "extensions.h"

#include "util.h"

#include <simdjson.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace panel {

namespace {

constexpr const char *kJson = "application/json";
constexpr int64_t kVoucherDays = 30;

// A request body that is a JSON object, read field by field.
class Body
{
public:
    explicit Body(const std::string &text)
    {
        simdjson::dom::element root;
        if (!m_parser.parse(text).get(root) && root.is_object())
            m_root = root;
    }
    bool valid() const { return m_root.has_value(); }

    std::optional<simdjson::dom::element> field(const char *name) const
    {
        simdjson::dom::element value;
        if (!m_root || m_root->at_key(name).get(value))
            return std::nullopt;
        return value;
    }
    // Text of a string or a number field; none when absent or of another type.
    std::optional<std::string> text(const char *name) const
    {
        const auto value = field(name);
        if (!value)
            return std::nullopt;
        if (value->is_string())
            return std::string(value->get_string().value());
        if (value->is_int64())
            return std::to_string(value->get_int64().value());
        if (value->is_uint64())
            return std::to_string(value->get_uint64().value());
        return std::nullopt;
    }
    bool isTrue(const char *name) const
    {
        const auto value = field(name);
        return value && value->is_bool() && value->get_bool().value();
    }

private:
    simdjson::dom::parser m_parser;
    std::optional<simdjson::dom::element> m_root;
};

void json(Reply &reply, int status, std::string body)
{
    reply.status = status;
    reply.contentType = kJson;
    reply.body = std::move(body);
    reply.ranges = false;
}

void error(Reply &reply, int status, const char *word)
{
    json(reply, status, std::string(R"({"status":"err","msg":")") + word + R"("})");
}

std::string hex(uint64_t a, uint64_t b)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    return buf;
}

bool acceptablePassword(const std::string &candidate, const std::string &current, const std::string &user)
{
    if (candidate.size() < 8 || candidate.size() > 64 || candidate == current || candidate == user)
        return false;
    return std::all_of(candidate.begin(), candidate.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

} // namespace

AuthResult Extensions::authenticate(std::string_view user, std::string_view password, const Account **account) const
{
    const Account *found = m_catalog.findAccount(user);
    if (!found)
        return AuthResult::UnknownUser;
    if (found->kind == AccountKind::Rejected)
        return AuthResult::Rejected;
    if (password != this->password(*found))
        return AuthResult::WrongPassword;
    if (account)
        *account = found;
    return AuthResult::Ok;
}

std::string Extensions::password(const Account &account) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_passwords.find(account.name);
    return it == m_passwords.end() ? account.password : it->second;
}

bool Extensions::expired(const Account &account) const
{
    std::lock_guard lock(m_mutex);
    return account.kind == AccountKind::Expired && !m_redeemedUntil.count(account.name);
}

std::string Extensions::status(const Account &account) const
{
    return expired(account) || account.kind != AccountKind::Expired ? account.status : "Active";
}

std::string Extensions::expDate(const Account &account) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_redeemedUntil.find(account.name);
    return it == m_redeemedUntil.end() ? account.expDate : '"' + std::to_string(it->second) + '"';
}

void Extensions::reset()
{
    std::lock_guard lock(m_mutex);
    m_passwords.clear();
    m_redeemedUntil.clear();
    m_usedCodes.clear();
    m_connections.clear();
    m_favourites.clear();
    m_sessions.clear();
    m_deviceLimit = false;
    m_pairingSeconds = 120;
    m_slowDownStarts = 0;
    m_extensionOff = false;
}

bool Extensions::accountControl(const QueryItems &query, std::string &problem)
{
    const std::string endsIn = queryValue(query, "ends_in");
    const std::string extension = queryValue(query, "extension");
    const std::string user = queryValue(query, "user", "edge");
    constexpr int64_t kNone = INT64_MIN;
    const int64_t seconds = endsIn.empty() ? 0 : toInt(endsIn, kNone);
    if ((!extension.empty() && extension != "0" && extension != "1") || seconds == kNone ||
        (!endsIn.empty() && !m_catalog.findAccount(user))) {
        problem = "account takes ends_in=<seconds> (with user= of an account) and extension=0|1";
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (!endsIn.empty())
        m_redeemedUntil[user] = nowEpoch() + seconds;
    if (!extension.empty())
        m_extensionOff = extension == "0";
    return true;
}

bool Extensions::control(const QueryItems &query, std::string &answer, std::string &problem)
{
    const std::string expire = queryValue(query, "expire");
    const std::string limit = queryValue(query, "device_limit");
    const std::string lifetime = queryValue(query, "expires_in");
    const std::string slowDown = queryValue(query, "slow_down");
    const bool approve = queryValue(query, "approve") == "1";
    const bool deny = queryValue(query, "deny") == "1";
    const int64_t seconds = lifetime.empty() ? 0 : toInt(lifetime, 0);
    const int64_t slowCount = slowDown.empty() ? 0 : toInt(slowDown, -1);
    if ((!expire.empty() && expire != "1") || (!limit.empty() && limit != "0" && limit != "1") ||
        (!lifetime.empty() && (seconds < 1 || seconds > 3600)) || slowCount < 0 || slowCount > 100 || (approve && deny)) {
        problem = "qr takes expire=1, device_limit=0|1, expires_in=1..3600, slow_down=0..100, approve=1 or deny=1";
        return false;
    }
    const std::string user = queryValue(query, "user", "edge");
    const std::string pass = queryValue(query, "password", "edge-pass");
    if (approve && authenticate(user, pass, nullptr) != AuthResult::Ok) {
        problem = "approve needs the credentials of an account";
        return false;
    }
    const int64_t now = nowMillis();
    std::lock_guard lock(m_mutex);
    if (expire == "1")
        for (Session &session : m_sessions)
            session.expiresAtMs = 0;
    if (!limit.empty())
        m_deviceLimit = limit == "1";
    if (seconds > 0)
        m_pairingSeconds = seconds;
    if (!slowDown.empty())
        m_slowDownStarts = int(slowCount);
    Session *latest = m_sessions.empty() ? nullptr : &m_sessions.back();
    if (approve || deny) {
        if (!latest || latest->state != Session::State::Pending || latest->expiresAtMs <= now) {
            problem = "no pending pairing";
            return false;
        }
        latest->state = approve ? Session::State::Approved : Session::State::Denied;
        latest->user = user;
        latest->password = pass;
    }
    if (!latest) {
        answer = "{}";
        return true;
    }
    const char *state = "pending";
    switch (latest->state) {
    case Session::State::Pending: state = latest->expiresAtMs <= now ? "expired" : "pending"; break;
    case Session::State::Approved: state = "approved"; break;
    case Session::State::Denied: state = "denied"; break;
    case Session::State::Collected: state = "consumed"; break;
    }
    answer = R"({"pair_code":")" + latest->pairCode + R"(","state":")" + state + R"(","device":)";
    appendJsonString(answer, latest->device);
    answer += '}';
    return true;
}

void Extensions::qr(const std::string &path, const std::string &text, Reply &reply)
{
    const Body body(text);
    if (!body.valid())
        return error(reply, 400, "bad_request");
    const int64_t now = nowMillis();

    if (path == "/qr/start") {
        const std::string device = body.text("device").value_or("");
        if (device.empty())
            return error(reply, 400, "bad_request");
        std::lock_guard lock(m_mutex);
        if (m_slowDownStarts > 0) {
            --m_slowDownStarts;
            return error(reply, 429, "slow_down");
        }
        const uint64_t n = ++m_sessionCounter;
        Session session;
        session.pairCode = hex(hashOf(m_catalog.sizes().seed, 31, n), hashOf(m_catalog.sizes().seed, 32, n));
        session.sessionCode = hex(hashOf(m_catalog.sizes().seed, 33, n), hashOf(m_catalog.sizes().seed, 34, n));
        session.device = device;
        session.expiresAtMs = now + m_pairingSeconds * 1000;
        m_sessions.push_back(session);
        return json(reply, 200,
                    R"({"pair_code":")" + session.pairCode + R"(","session_code":")" + session.sessionCode +
                        R"(","expires_in":)" + std::to_string(m_pairingSeconds) + R"(,"interval":5})");
    }

    if (path == "/qr/poll") {
        const std::string code = body.text("session_code").value_or("");
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                               [&](const Session &s) { return !code.empty() && s.sessionCode == code; });
        if (it == m_sessions.end() || it->expiresAtMs <= now || it->state == Session::State::Collected)
            return error(reply, 200, "expired_token");
        switch (it->state) {
        case Session::State::Pending:
            return json(reply, 200, R"({"status":"pending"})");
        case Session::State::Denied:
            return error(reply, 200, "access_denied");
        case Session::State::Approved:
        case Session::State::Collected:
            break;
        }
        it->state = Session::State::Collected; // the credentials are handed out once
        std::string answer = R"({"username":)";
        appendJsonString(answer, it->user);
        answer += R"(,"password":)";
        appendJsonString(answer, it->password);
        answer += '}';
        return json(reply, 200, answer);
    }

    if (path == "/qr/approve" || path == "/qr/deny") {
        const std::string user = body.text("username").value_or("");
        const std::string pass = body.text("password").value_or("");
        const std::string pairCode = toLower(body.text("pair_code").value_or(""));
        if (authenticate(user, pass, nullptr) != AuthResult::Ok)
            return error(reply, 200, "login_failed");
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                               [&](const Session &s) { return !pairCode.empty() && s.pairCode == pairCode; });
        if (it == m_sessions.end() || it->expiresAtMs <= now)
            return error(reply, 200, "expired_token");
        if (it->state != Session::State::Pending)
            return error(reply, 200, "already_used");
        if (path == "/qr/approve" && m_deviceLimit)
            return error(reply, 200, "device_limit_reached");
        it->state = path == "/qr/approve" ? Session::State::Approved : Session::State::Denied;
        it->user = user;
        it->password = pass;
        std::string answer = R"({"status":"ok","device":)";
        appendJsonString(answer, it->device);
        answer += '}';
        return json(reply, 200, answer);
    }
    error(reply, 404, "unknown_endpoint");
}

std::vector<Extensions::Connection> &Extensions::connectionsOf(const Account &account)
{
    auto it = m_connections.find(account.name);
    if (it == m_connections.end()) {
        std::vector<Connection> start;
        if (account.lineUp == LineUp::Tidy) // two devices watching, as user_info counts them
            start = {{R"("c1")", "192.0.2.10", "UK: News 24", "live", 600},
                     {R"("c2")", "192.0.2.11", "The Long Voyage", "movie", 60}};
        else // two devices watching, and one entry without an id (it cannot be stopped)
            start = {{R"("c1")", "192.0.2.10", "UK: News 24", "live", 600},
                     {"2", "192.0.2.11", "The Long Voyage", "movie", 60},
                     {"", "192.0.2.12", "UK: Sports Live", "live", 30}};
        it = m_connections.emplace(account.name, std::move(start)).first;
    }
    return it->second;
}

void Extensions::app(const std::string &path, const std::string &text, Reply &reply)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_extensionOff)
            return error(reply, 404, "unknown_endpoint");
    }
    const Body body(text);
    if (!body.valid())
        return error(reply, 400, "bad_request");
    const Account *account = nullptr;
    switch (authenticate(body.text("username").value_or(""), body.text("password").value_or(""), &account)) {
    case AuthResult::Rejected:
        return error(reply, 403, "line_blocked");
    case AuthResult::UnknownUser:
    case AuthResult::WrongPassword:
        return error(reply, 401, "login_failed");
    case AuthResult::Ok:
        break;
    }
    const bool awkward = !account->allRights && account->kind == AccountKind::Active;
    const bool lapsed = expired(*account);
    if (lapsed && path != "/app/account" && path != "/app/redeem")
        return error(reply, 403, "line_expired");
    const int64_t now = nowEpoch();
    const std::string expiry = expDate(*account);
    const std::string currentStatus = status(*account);
    std::lock_guard lock(m_mutex);

    if (path == "/app/account") {
        std::vector<Connection> &connections = connectionsOf(*account);
        std::string out = R"({"username":)";
        appendJsonString(out, account->name);
        out += R"(,"status":)" + jsonString(currentStatus) + R"(,"exp_date":)" + expiry +
               R"(,"max_connections":)" + std::string(account->lineUp == LineUp::Tidy ? R"("3")" : R"("3.0")") +
               R"(,"active_connections":)" + std::to_string(connections.size()) +
               R"(,"connections":[)";
        for (size_t i = 0; i < connections.size(); ++i) {
            const Connection &c = connections[i];
            if (i)
                out += ',';
            out += '{';
            if (!c.idJson.empty())
                out += R"("id":)" + c.idJson + ',';
            out += R"("ip":)" + jsonString(c.ip) + R"(,"item_name":)" + jsonString(c.item) + R"(,"kind":)" +
                   jsonString(c.kind) + R"(,"started_at":")" + std::to_string(now - c.startedAgo) + R"(.5","user_agent":"Lunor/1.0"})";
        }
        // The demo account can do everything; the others show the odd shapes: a text
        // "true" (not a JSON true) and kicking switched off.
        out += awkward ? R"(],"can_change_password":true,"can_redeem":"true","can_kick":false})"
                       : R"(],"can_change_password":true,"can_redeem":true,"can_kick":true})";
        return json(reply, 200, out);
    }
    if (path == "/app/password") {
        const std::string candidate = body.text("new_password").value_or("");
        const auto changed = m_passwords.find(account->name);
        const std::string current = changed == m_passwords.end() ? account->password : changed->second;
        if (!acceptablePassword(candidate, current, account->name))
            return error(reply, 200, "weak_password");
        m_passwords[account->name] = candidate;
        return json(reply, 200, R"({"status":"ok","msg":"password_changed"})");
    }
    if (path == "/app/kick") {
        if (awkward)
            return error(reply, 200, "not_allowed");
        std::vector<Connection> &connections = connectionsOf(*account);
        const bool all = body.isTrue("all");
        const std::string id = body.text("id").value_or("");
        const auto before = connections.size();
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [&](const Connection &c) {
                                             if (c.idJson.empty())
                                                 return false;
                                             const std::string own = c.idJson.front() == '"'
                                                                         ? c.idJson.substr(1, c.idJson.size() - 2)
                                                                         : c.idJson;
                                             return all || (!id.empty() && own == id);
                                         }),
                          connections.end());
        const auto cut = before - connections.size();
        if (cut == 0)
            return error(reply, 200, "not_found");
        return json(reply, 200, R"({"status":"ok","msg":"kicked","cut":)" + std::to_string(cut) + "}");
    }
    if (path == "/app/redeem") {
        const std::string code = body.text("code").value_or("");
        if (code == "LUNOR-USED" || m_usedCodes.count(code))
            return error(reply, 200, "used_code");
        if (code != "LUNOR-VALID-1" && code != "LUNOR-VALID-2")
            return error(reply, 200, "invalid_code");
        m_usedCodes.insert(code);
        std::string digits = expiry;
        digits.erase(std::remove(digits.begin(), digits.end(), '"'), digits.end());
        const int64_t until = std::max(now, toInt(digits, 0)) + kVoucherDays * 86400;
        m_redeemedUntil[account->name] = until;
        return json(reply, 200, R"({"status":"ok","msg":"redeemed","exp_date":")" + std::to_string(until) + R"("})");
    }
    if (path == "/app/favourites") {
        const auto it = m_favourites.find(account->name);
        return json(reply, 200, it != m_favourites.end() ? it->second : R"({"live":["101",104],"movie":[],"series":["7"]})");
    }
    if (path == "/app/favourites/set") {
        std::string stored = "{";
        for (const char *kind : {"live", "movie", "series"}) {
            const auto value = body.field(kind);
            if (value && !value->is_array())
                return error(reply, 400, "bad_request");
            if (stored.size() > 1)
                stored += ',';
            stored += '"' + std::string(kind) + R"(":)" + (value ? simdjson::minify(*value) : std::string("[]"));
        }
        stored += '}';
        m_favourites[account->name] = stored;
        return json(reply, 200, R"({"status":"ok"})");
    }
    error(reply, 404, "unknown_endpoint");
}

} // namespace panel
