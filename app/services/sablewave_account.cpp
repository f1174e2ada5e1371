#include "services/sablewave_account.h"

#include "services/sablewave_logic.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

namespace lunor::sablewave_logic {

namespace {

// "as text": the value's text, empty when absent or null.
QString textOr(const Json &object, const char *key, const QString &fallback = {})
{
    return object.textOf(QString::fromUtf8(key), fallback);
}

// The text before any ".", read as a whole number.
std::optional<qint64> wholeBeforePoint(const QString &text)
{
    const qsizetype point = text.indexOf(u'.');
    bool ok = false;
    const qint64 value = (point < 0 ? text : text.left(point)).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

SwConnection parseConnection(const Json &item)
{
    SwConnection c;
    c.id = item["id"].text();
    c.ip = textOr(item, "ip");
    c.itemName = textOr(item, "item_name");
    c.kind = textOr(item, "kind");
    c.startedAt = wholeBeforePoint(textOr(item, "started_at")).value_or(0);
    c.userAgent = textOr(item, "user_agent");
    return c;
}

bool isJsonTrue(const Json &value)
{
    return value.isBool() && value.toBool();
}

} // namespace

SwAccount parseAccount(const Json &object)
{
    SwAccount a;
    a.username = textOr(object, "username");
    a.status = textOr(object, "status", QStringLiteral("active"));
    bool ok = false;
    const qint64 exp = textOr(object, "exp_date").trimmed().toLongLong(&ok);
    if (ok && exp >= 1)
        a.expiresAt = exp;
    a.maxConnections = toInt(object["max_connections"]);
    a.activeConnections = toInt(object["active_connections"]);
    for (const Json &item : object["connections"].items()) {
        if (!item.isObject())
            continue;
        const Json *id = item.find(u"id");
        if (!id || id->isNull())
            continue;
        a.connections.append(parseConnection(item));
    }
    a.canChangePassword = isJsonTrue(object["can_change_password"]);
    a.canRedeem = isJsonTrue(object["can_redeem"]);
    const Json &kick = object["can_kick"];
    a.canKick = !(kick.isBool() && !kick.toBool());
    return a;
}

QString accountErrorText(const QString &word)
{
    static const struct {
        const char *word;
        const char *sentence;
    } table[] = {
        {"login_failed", "The login no longer works. Sign in again."},
        {"slow_down", "Too many tries. Wait a moment and try again."},
        {"access_denied", "Not allowed for this account."},
        {"not_allowed", "Not allowed for this account."},
        {"weak_password",
         "That password is not allowed. Use 8-64 letters, digits . _ - , different from the current one."},
        {"invalid_code", "That voucher code is not valid."},
        {"used_code", "That voucher was already used."},
        {"line_expired", "The subscription has expired."},
        {"line_disabled", "The account is disabled."},
        {"line_blocked", "The account is blocked."},
        {"disabled", "Vouchers are disabled for this account."},
        {"not_found", "That device is no longer connected."},
        {"bad_request", "The server could not do that. Try again."},
        {"failed", "The server could not do that. Try again."},
    };
    for (const auto &row : table) {
        if (word == QLatin1StringView(row.word))
            return QString::fromUtf8(row.sentence);
    }
    return QStringLiteral("Something went wrong (%1).").arg(word);
}

RefusalMessage refusalMessage(const QString &reason, std::optional<qint64> deviceLimit)
{
    if (reason == u"max_connections") {
        const QString message = deviceLimit && *deviceLimit >= 1
            ? QStringLiteral("All %1 devices on this account are watching. Stop one in My account.").arg(*deviceLimit)
            : QStringLiteral("All the devices on this account are watching. Stop one in My account.");
        return {true, message, QStringLiteral("Too many devices")};
    }
    if (reason == u"expired")
        return {true, QStringLiteral("Renew it or redeem a voucher in My account."),
                QStringLiteral("Your subscription has expired")};
    if (reason == u"disabled")
        return {false, QStringLiteral("This account has been disabled. Contact your provider."),
                QStringLiteral("Account disabled")};
    if (reason == u"blocked")
        return {false, QStringLiteral("This account is blocked. Contact your provider."),
                QStringLiteral("Account blocked")};
    if (reason == u"not_allowed")
        return {false, QStringLiteral("This account is not allowed to watch from here or on this device."),
                QStringLiteral("Not allowed")};
    return {false, QStringLiteral("The server refused this stream (%1).").arg(reason),
            QStringLiteral("Playback refused")};
}

QString dayText(const QDateTime &when)
{
    const QDate d = when.date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

std::optional<ExpiryNotice> expiryNotice(std::optional<qint64> end, const std::optional<QString> &lastShownDay,
                                         const QDateTime &now)
{
    constexpr qint64 kDay = 86'400;
    if (!end || *end <= 0)
        return std::nullopt;
    const QDateTime endTime = QDateTime::fromSecsSinceEpoch(*end, now.timeZone());
    const qint64 left = *end - now.toSecsSinceEpoch();
    if (left > 3 * kDay)
        return std::nullopt;
    const QString today = dayText(now);
    if (lastShownDay && *lastShownDay == today)
        return std::nullopt;
    ExpiryNotice notice;
    notice.date = dayText(endTime);
    notice.expired = left < 0;
    notice.daysLeft = notice.expired ? 0 : left / kDay;
    return notice;
}

std::optional<QString> passwordProblem(const QString &newPassword, const QString &currentPassword,
                                       const QString &username)
{
    // Characters are code points; anything outside ASCII fails the second rule anyway.
    const qsizetype length = newPassword.toUcs4().size();
    if (length < 8 || length > 64)
        return QStringLiteral("Use 8 to 64 characters.");
    for (const QChar c : newPassword) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.'
            || u == '_' || u == '-';
        if (!ok)
            return QStringLiteral("Use only letters, digits and . _ -");
    }
    if (newPassword == currentPassword || newPassword == username)
        return QStringLiteral("Choose a password different from the current one and the username.");
    return std::nullopt;
}

} // namespace lunor::sablewave_logic
