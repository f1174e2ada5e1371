#pragma once
// QrScanScreenState: approving, on a signed-in device, the sign-in of a television by
// the pair code it shows.
//
// The typed code is checked for shape before anything else (32 hex digits once blanks
// and hyphens are gone); a good code asks the viewer to confirm, then sends the
// decision with this device's own session token. `busy` keeps a second Enter from
// opening a second dialog or sending twice. A reply that arrives after the screen has
// closed changes nothing. The pair code goes only to the service; nothing here logs it.

#include "utils/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lunor {

class QrScanScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Stage stage READ stage NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString device READ device NOTIFY changed)
    Q_PROPERTY(QString resultTitle READ resultTitle NOTIFY changed)
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)
    Q_PROPERTY(bool manual READ manual CONSTANT)

public:
    enum class Stage { Input, Sending, Approved, Denied };
    Q_ENUM(Stage)
    enum class Decision { Approve, Deny };

    using PostFn = std::function<QCoro::Task<Json>(QString path, Json body)>;
    using TokenFn = std::function<std::optional<QString>()>;
    // The confirmation dialog: approve, deny, or none when it was dismissed.
    using ConfirmFn = std::function<QCoro::Task<std::optional<Decision>>()>;

    explicit QrScanScreenState(QObject *parent = nullptr);
    ~QrScanScreenState() override;

    void setPost(PostFn fn) { m_post = std::move(fn); }
    void setToken(TokenFn fn) { m_token = std::move(fn); }
    void setConfirm(ConfirmFn fn) { m_confirm = std::move(fn); }

    Stage stage() const { return m_stage; }
    QString code() const { return m_code; }
    // Any change of the typed text clears a shown error.
    void setCode(const QString &code);
    bool busy() const { return m_busy; }
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    QString device() const { return m_device.value_or(QString()); }
    QString resultTitle() const;
    QString resultText() const;
    // The platform offers no camera scanning: the code is always typed.
    bool manual() const { return true; }

    // "Continue" and the field's done action.
    Q_INVOKABLE void submitTyped();
    // "Sign in another TV".
    Q_INVOKABLE void restart();

    // The typed road (awaitable for tests).
    QCoro::Task<> submit();
    QCoro::Task<> handleCode(QString code);
    QCoro::Task<> send(QString code, Decision decision);

    // The text for a failed decision's error word.
    static QString messageFor(const QString &word);

Q_SIGNALS:
    void changed();
    void codeChanged();

private:
    void backToInput(const QString &text);

    PostFn m_post;
    TokenFn m_token;
    ConfirmFn m_confirm;
    Stage m_stage = Stage::Input;
    QString m_code;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_device;
};

} // namespace lunor
