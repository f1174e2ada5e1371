#pragma once
// The HTTP layer every panel request uses.
//
// - Only http and https reach the network; anything else fails "bad_address" before
//   a request is made.
// - Every request has a deadline for the whole answer (head and body, all redirect
//   hops), measured with Clock::instance() timers, and a cap on the body size that is
//   enforced while reading.
// - Failures are fixed words (HttpError::word), never Qt's error strings, which carry
//   the address and with it the credentials.
// - No retries of our own. A request with a body (POST) reaches the server at most
//   once, even when the connection closes before the answer: Qt would otherwise send
//   it again on a new connection. A GET or HEAD that loses its connection before any
//   answer may still be sent again by Qt (up to three more times, within our deadline);
//   Qt 6.4 has no switch for that short of adding a body to them.
// - TLS is always verified. The TLS back-end and its configuration are loaded once, on a
//   worker: the first https request waits for that instead of loading them on the
//   calling thread (the UI loop). A program may start it earlier (prepareTls).

#include "utils/async.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class QThread;

namespace lunor {

struct HttpError : std::exception
{
    // One of: "timeout", "connection_refused", "connection_closed", "host_not_found",
    // "tls", "too_large", "bad_address" (not http/https, or unparsable),
    // "redirect_refused", "truncated" (the body did not arrive whole: fewer bytes than
    // its Content-Length, or a compressed body without the end of its stream),
    // "bad_encoding" (a compressed body that does not decode), "network" (anything
    // else), "aborted".
    QString word;

    explicit HttpError(QString word);
    const char *what() const noexcept override;

private:
    QByteArray m_what;
};

enum class Redirects {
    None,       // a 3xx answer is returned as it is
    SameOrigin, // followed only to the same scheme, host and port
    HttpOnly,   // followed to any http/https target, resolved against the request
};

struct HttpResponse;

struct HttpOptions
{
    // Declared so that HttpOptions is not an aggregate: g++ 12 destroys an aggregate
    // temporary written inside a co_await expression twice, and options are mostly
    // written right there (`co_await http.get(url, opts)`). Set fields on a named
    // value: `HttpOptions opts; opts.deadline = 6s;`.
    HttpOptions() = default;

    // The whole answer: head and body, all redirect hops (getHeadOnly: the head only).
    std::chrono::milliseconds deadline{20000};
    // Body cap (after gzip decoding); a larger body fails "too_large".
    qint64 maxBytes = 256LL * 1024 * 1024;
    Redirects redirects = Redirects::None;
    // Extra request headers.
    QList<QPair<QByteArray, QByteArray>> headers;
    // Ask for gzip. A gzip or deflate body is decoded whether asked for or not; the
    // cap applies to the decoded size.
    bool acceptGzip = true;
    // Receive the answer on the client's network thread: the transfer, the gzip
    // decoding and the growing body stay off the calling thread, which gets the
    // finished answer (the body is handed over, not copied). For large bodies. Every
    // other rule holds as for any request; the deadline still runs on the calling
    // thread's clock.
    bool onNetworkThread = false;
    // When set, the body of an answer with a 2xx status is handed to it piece by piece
    // as it arrives (after gzip decoding) instead of being kept: the answer's body is
    // then empty. Called on the thread that receives the answer (the network thread
    // with onNetworkThread). Every other rule holds; a request that fails has handed
    // over part of its body, which the caller drops.
    std::function<void(QByteArrayView)> onBody;
    // With onBody: called once per answer before its first piece, with the answer's
    // status and headers (no body), on the same thread as onBody; it answers whether
    // this answer's body goes to onBody (true) or is kept in the answer (false). When
    // not set, the body of a 2xx answer goes to onBody.
    std::function<bool(const HttpResponse &head)> onBodyStart;
};

struct HttpResponse
{
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // as received

    // Case-insensitive lookup by name; empty when absent.
    QByteArray header(QByteArrayView nameLowerCase) const;
    QByteArray contentType() const;

    QUrl finalUrl; // after redirects
};

// One QNetworkAccessManager, used on the UI thread, and for requests received on the
// network thread (HttpOptions::onNetworkThread) a second one on a thread of the client's
// own, made on first use. Requests still pending when the client is destroyed are
// aborted and fail "aborted".
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    QCoro::Task<HttpResponse> get(QUrl url, HttpOptions opts = {});
    QCoro::Task<HttpResponse> head(QUrl url, HttpOptions opts = {});
    // Sends `json` with Content-Type: application/json.
    QCoro::Task<HttpResponse> postJson(QUrl url, QByteArray json, HttpOptions opts = {});
    // A GET whose status and headers are read before the body; the body is never read
    // (the connection is aborted once the head is in). The deadline covers the head.
    QCoro::Task<HttpResponse> getHeadOnly(QUrl url, HttpOptions opts = {});

    // Loads the TLS back-end and its default configuration on a thread of its own, once
    // per run; the handle finishes with the thread it ran on. The first https request
    // starts it.
    static SharedTask<const QThread *> prepareTls();
    // Starts loading what the first https request needs (the TLS back-end, and in test
    // builds the test CA's trust) now, for a program that knows it will ask soon; ends
    // when it is loaded. A program awaits it before it exits: the TLS library must not
    // be shut down while a thread still loads it.
    static QCoro::Task<> prepareHttps();

#ifdef LUNOR_TESTING
    // Test builds only: trust the CA certificates of this PEM file in addition to the
    // system ones, for all clients created afterwards (an empty path stops it). There
    // is no switch that skips verification. The file and the system's certificates are
    // read on a worker, which such a client's first https request waits for.
    static void setTestCaFile(const QString &pemPath);
#endif

private:
    struct Private;
    enum class Mode { Get, Head, Post, HeadOnly };

    QCoro::Task<HttpResponse> send(Mode mode, QUrl url, QByteArray body, HttpOptions opts);

    std::unique_ptr<Private> d;
};

// http or https with a host.
bool isHttpUrl(const QUrl &url);

} // namespace lunor
