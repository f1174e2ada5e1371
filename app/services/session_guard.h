#pragma once
// SessionGuard: notices that the stored session has been rejected, and says so once.
//
// A service call answered "unauthorized" for the stored token (or for a call without
// a token while one is stored) raises `revoked` by one, which the application shell
// answers by signing the device out. Between the start of a session (sign-in, QR
// sign-in) or its end (logout clean-up), which clear `reported`, it is raised at most
// once however many calls fail.

#include <QObject>
#include <QString>

#include <optional>

namespace lunor {

class SessionGuard : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revoked READ revoked NOTIFY revokedChanged)

public:
    // The one instance, for connecting to revokedChanged.
    static SessionGuard &instance();

    // Only grows, by one per revocation; listeners react to the change, not the value.
    static int revoked();
    // The revocation of the current session has already been signalled.
    static bool reported();
    // A new session began or the last one ended.
    static void clearReported();

    // `token`: the token the rejected request carried, or none.
    static void reportUnauthorized(const std::optional<QString> &token);

#ifdef LUNOR_TESTING
    // Back to a fresh start (the counter is never reset in the product).
    static void resetForTests();
#endif

signals:
    void revokedChanged(int revoked);

private:
    SessionGuard() = default;

    int m_revoked = 0;
    bool m_reported = false;
};

} // namespace lunor
