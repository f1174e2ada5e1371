#pragma once
// The panel's account extension and the sentences the viewer reads about it: the
// account record with its connected devices, the sentence for an error word of the
// extension, the heading and sentence of a refused stream, the subscription-expiry
// notice and the rules for a new password. Pure routines; none makes a request.
//
// The words these sentences embed (an unknown error word, a refusal reason) come
// from the panel: views show the results as plain text.

#include "utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace lunor {

// One device watching on the account.
struct SwConnection {
    QString id;
    QString ip;
    QString itemName;   // what the device is watching
    QString kind;
    qint64 startedAt = 0; // epoch seconds; 0 when unreadable
    QString userAgent;
    friend bool operator==(const SwConnection &, const SwConnection &) = default;
};

// The "/app/account" reply.
struct SwAccount {
    QString username;
    QString status = QStringLiteral("active");
    std::optional<qint64> expiresAt; // epoch seconds; none when unknown
    qint64 maxConnections = 0;
    qint64 activeConnections = 0;
    QList<SwConnection> connections;
    bool canChangePassword = false;
    bool canRedeem = false;
    bool canKick = true;
    friend bool operator==(const SwAccount &, const SwAccount &) = default;
};

// Heading and sentence for a stream the panel refused.
struct RefusalMessage {
    bool account = false; // the viewer can fix it in My account
    QString message;
    QString title;
    friend bool operator==(const RefusalMessage &, const RefusalMessage &) = default;
};

// The subscription-expiry notice.
struct ExpiryNotice {
    QString date;        // the end's local day, year-MM-DD (the year not padded)
    qint64 daysLeft = 0; // whole days left, 0 once ended
    bool expired = false;
    friend bool operator==(const ExpiryNotice &, const ExpiryNotice &) = default;
};

namespace sablewave_logic {

SwAccount parseAccount(const Json &object);

// The sentence for an error word ("msg") of the account extension.
QString accountErrorText(const QString &word);

// `reason`: the lower-cased "x-sablewave-reason" of the refusal probe; `deviceLimit`:
// the account's device limit when known.
RefusalMessage refusalMessage(const QString &reason, std::optional<qint64> deviceLimit);

// The notice to show now, or none: none without an end, more than 3 days before it,
// or when `lastShownDay` (the stored "sw_expiry_shown") is today. `now` is a local
// date-time; days are calendar days of its time zone.
std::optional<ExpiryNotice> expiryNotice(std::optional<qint64> end, const std::optional<QString> &lastShownDay,
                                         const QDateTime &now);
// year-MM-DD of `when` in its own time zone, the year not padded.
QString dayText(const QDateTime &when);

// Why `newPassword` is not acceptable, or none.
std::optional<QString> passwordProblem(const QString &newPassword, const QString &currentPassword,
                                       const QString &username);

} // namespace sablewave_logic
} // namespace lunor
