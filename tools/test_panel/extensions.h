// The panel's JSON extensions: QR pairing (/qr/…) and the account and favourites
// extension (/app/…), and the account state they change (passwords, expiry, connections).
#pragma once

#include "catalog.h"
#include "control.h"
#include "reply.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace panel {

class Extensions
{
public:
    explicit Extensions(const Catalog &catalog) : m_catalog(catalog) {}

    // Credentials against the accounts as they stand now (after password changes).
    AuthResult authenticate(std::string_view user, std::string_view password, const Account **account) const;
    std::string password(const Account &account) const;
    std::string status(const Account &account) const;
    std::string expDate(const Account &account) const; // JSON text
    bool expired(const Account &account) const;        // streams are refused

    void qr(const std::string &path, const std::string &body, Reply &reply);
    void app(const std::string &path, const std::string &body, Reply &reply);

    // /__control/qr: expire=1 ends every pairing session; device_limit=1|0;
    // expires_in=N the lifetime of pairings started from now on; slow_down=N the next N
    // starts answer 429; approve=1 / deny=1 decide the latest pairing (approve with
    // user= and password=, the demo account by default). Answers the latest pairing
    // as {"pair_code","state","device"} ({} when there is none) in `answer`.
    bool control(const QueryItems &query, std::string &answer, std::string &error);
    // /__control/account: ends_in=N (with user=, the demo account by default) makes that
    // account's subscription end N seconds from now (N may be negative); extension=0
    // answers every /app/ path 404 as a panel without the account extension does,
    // extension=1 brings it back.
    bool accountControl(const QueryItems &query, std::string &error);
    void reset();

private:
    struct Session {
        std::string pairCode;
        std::string sessionCode;
        std::string device;
        int64_t expiresAtMs = 0;
        enum class State { Pending, Approved, Denied, Collected } state = State::Pending;
        std::string user;
        std::string password;
    };
    struct Connection {
        std::string idJson; // empty: the entry has no id
        std::string ip;
        std::string item;
        std::string kind;
        int64_t startedAgo = 0;
    };

    std::vector<Connection> &connectionsOf(const Account &account);

    const Catalog &m_catalog;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_passwords;  // changed passwords
    std::map<std::string, int64_t> m_redeemedUntil; // expiry after a voucher
    std::set<std::string> m_usedCodes;
    std::map<std::string, std::vector<Connection>> m_connections;
    std::map<std::string, std::string> m_favourites; // JSON object text per user
    std::vector<Session> m_sessions;
    uint64_t m_sessionCounter = 0;
    bool m_deviceLimit = false;
    int64_t m_pairingSeconds = 120;
    int m_slowDownStarts = 0;
    bool m_extensionOff = false;
};

} // namespace panel
