#pragma once
// The in-application service interface: named operations ("/api/login",
// "/api/get-playlist", ...) with a map of fields, answered inside the process by the
// backend adapter. This is the thin pipeline around that call, the same for every
// caller:
// - replies that came from the panel tell the connectivity watch it is reachable,
//   failures below the adapter tell it it is not;
// - error replies become ApiException;
// - "unauthorized" for the stored session tells the session guard.

#include "services/sablewave_backend.h"
#include "utils/json.h"

#include <QCoroTask>

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace lunor {

class HttpClient;

// The one error type of service calls.
class ApiException : public std::exception {
public:
    explicit ApiException(QString code, QString message = {});

    // The error word: an adapter or panel word such as "login_faild", or "network",
    // "unauthorized", "reset", "server".
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    // The message, or the code when the message is empty.
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

    // An exception for an error reply: a map whose "status" is "err". Its code is the
    // text of "msg", else of "message", else "err"; its message is the whole reply
    // rendered as {status: err, msg: word}. Anything else gives none.
    static std::optional<ApiException> fromBody(const Json &reply);
    // The exception every operation reports for a failure below it: an ApiException as
    // it is, "unauthorized" without a session (SignedOutError), "tls" for a failed
    // certificate check, "network" for anything else (a request that failed, a reply
    // whose text cannot be read).
    static ApiException fromFailure(const std::exception &error);

private:
    QString m_code;
    QString m_message;
    QByteArray m_what;
};

// Stateless: create one wherever needed.
class ApiService {
public:
    // The adapter's reply (a map or a list); throws ApiException for an error reply or
    // a failure below the adapter ("network", or "tls" for a failed certificate check).
    QCoro::Task<Json> post(QString path, Json body, ServiceQuery query = {});
    // The reply as JSON text, error replies included; throws ApiException "network" (or "tls")
    // only. Sends no query.
    QCoro::Task<QString> postRaw(QString path, Json body);
    // The channel records of the channel list operation as it answered them (shared,
    // never changed afterwards; no JSON in between); an error reply throws as post()
    // does, and a reply that is not a list of channels throws ApiException "server".
    // Sends no query.
    QCoro::Task<ChannelList> postChannels(QString path, Json body);
    // The same for the film records of the film list operation (a reply that is not a
    // list of films throws ApiException "server").
    QCoro::Task<VodList> postFilms(QString path, Json body);

    // The application's shared HTTP client (the guide service and the reachability
    // probe use it; the adapter has its own). Created on first use.
    static HttpClient &client();

private:
    QCoro::Task<HandledReply> request(QString path, Json body, ServiceQuery query, ReplyForm form);
};

} // namespace lunor
