#include "utils/http.h"

#include "utils/async.h"
#include "utils/body_inflater.h"
#include "utils/clock.h"
#include "utils/worker.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>

#include <QCoroThread>

#include <algorithm>
#include <coroutine>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace lunor {

namespace {

constexpr int kMaxRedirects = 5;

#ifdef LUNOR_TESTING
// The PEM file whose CAs clients made from now on trust besides the system ones, and
// the configuration built from it (off the calling thread, on first use).
struct TestTrust {
    QString pemPath;
    SharedTask<std::optional<QSslConfiguration>> config;
};

TestTrust &testTrust()
{
    static TestTrust trust;
    return trust;
}
#endif

// Qt reports HTTP error statuses as reply errors; those answers are still answers.
// ContentReSendError sits among them but means no answer came.
bool isHttpStatusError(QNetworkReply::NetworkError e)
{
    if (e == QNetworkReply::ContentReSendError)
        return false;
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError)
        || (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError)
        || e == QNetworkReply::ProtocolInvalidOperationError
        || e == QNetworkReply::ProxyAuthenticationRequiredError;
}

QString errorWord(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection_refused");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError: // closed before the answer; never sent twice
        return QStringLiteral("connection_closed");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host_not_found");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("timeout");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("aborted");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("tls");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("redirect_refused");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("bad_address");
    default:
        return QStringLiteral("network");
    }
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int effectivePort(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && effectivePort(a) == effectivePort(b);
}

// A request body that can be read only once. When a connection closes before its
// answer, Qt sends the request again on a new connection, and keeps doing so a few
// times; a body it cannot read a second time makes it fail the request instead
// (ContentReSendError), so a request with a body reaches the server at most once.
class OnePassBody final : public QIODevice
{
public:
    explicit OnePassBody(QByteArray data)
        : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 size() const override { return m_data.size(); }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_data.size() && QIODevice::bytesAvailable() == 0; }
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_data.size() - m_read);
        std::memcpy(out, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

bool isCredentialHeader(const QByteArray &name)
{
    return name.compare("authorization", Qt::CaseInsensitive) == 0
        || name.compare("cookie", Qt::CaseInsensitive) == 0
        || name.compare("proxy-authorization", Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------

HttpError::HttpError(QString w)
    : word(std::move(w))
    , m_what(word.toUtf8())
{
}

const char *HttpError::what() const noexcept
{
    return m_what.constData();
}

QByteArray HttpResponse::header(QByteArrayView nameLowerCase) const
{
    for (const auto &[name, value] : headers) {
        if (QByteArrayView(name).compare(nameLowerCase, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray HttpResponse::contentType() const
{
    return header("content-type");
}

bool isHttpUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// ---------------------------------------------------------------------------------
// One request/response on the wire (one redirect hop).

namespace {

bool isCompressed(const QByteArray &contentEncoding)
{
    const QByteArray coding = contentEncoding.trimmed().toLower();
    return coding == "gzip" || coding == "x-gzip" || coding == "deflate";
}

// Statuses that have no body whatever their head says.
bool hasNoBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// What one hop ended with.
struct Answer
{
    QString error; // empty: an HTTP answer arrived
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// The reply side of a hop. Lives on the thread of the reply's manager and is touched
// only there.
struct Wire
{
    QPointer<QNetworkReply> reply;
    bool headOnly = false;
    bool bodyless = false; // HEAD: Content-Length describes a body that never comes
    qint64 maxBytes = 0;
    std::function<void(QByteArrayView)> onBody;
    std::function<bool(const HttpResponse &)> onBodyStart;
    std::optional<bool> bodyGoesOut; // decided on the first piece of an answer with a status
    qint64 handedOver = 0; // bytes of the body given to onBody

    bool done = false;
    Answer answer;
    // The body as it came off the wire (before decoding), counted against its
    // Content-Length.
    qint64 received = 0;
    std::optional<qint64> promised;
    // Set on the first data: a compressed body is decoded as it arrives.
    bool codingKnown = false;
    std::unique_ptr<BodyInflater> inflater;
    QByteArray raw; // a reused read buffer of the compressed bytes
    // Called once with the answer, on this thread, from inside the reply's signals.
    std::function<void(Answer &&)> onDone;

    // Ends the hop once and aborts the reply when it is still running. The abort is
    // queued: called from inside the reply's own metaDataChanged, Qt leaves the
    // connection open and merely stops reading it, so an endless body would hold the
    // server until its write time-out. Our handlers ignore whatever the reply emits
    // meanwhile: done is set.
    void finish(QString word)
    {
        if (done)
            return;
        done = true;
        answer.error = std::move(word);
        if (QNetworkReply *r = reply.data()) {
            if (!r->isFinished()) {
                QMetaObject::invokeMethod(r, [r] { r->abort(); r->deleteLater(); }, Qt::QueuedConnection);
            } else {
                r->deleteLater();
            }
        }
        if (auto deliver = std::exchange(onDone, {}))
            deliver(std::move(answer));
    }

    // Ends the hop without delivering anything: the caller has given up on it.
    void cancel()
    {
        onDone = nullptr;
        finish(QStringLiteral("aborted"));
    }

    void attach(QNetworkReply *r, const std::shared_ptr<Wire> &self)
    {
        reply = r;
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [self] { self->onHead(); });
        QObject::connect(r, &QIODevice::readyRead, r, [self] { self->onData(); });
        QObject::connect(r, &QNetworkReply::finished, r, [self] { self->onFinished(); });
    }

    bool takeHead()
    {
        const QVariant st = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!st.isValid())
            return false;
        answer.status = st.toInt();
        answer.headers = reply->rawHeaderPairs();
        return true;
    }

    void onHead()
    {
        if (done || !reply || !takeHead())
            return;
        if (headOnly) {
            finish({});
            return;
        }
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (bodyless || !ok)
            return;
        promised = length;
        if (length > maxBytes) {
            finish(QStringLiteral("too_large"));
            return;
        }
        // A body that arrives as it is, not encoded: room for all of it at once, so
        // that it is not copied again and again while it grows.
        if (!onBody && reply->rawHeader("Content-Encoding").isEmpty() && length > answer.body.capacity())
            answer.body.reserve(qsizetype(length));
    }

    void onData()
    {
        if (done || !reply || headOnly)
            return;
        if (!codingKnown) {
            codingKnown = true;
            if (isCompressed(reply->rawHeader("Content-Encoding")))
                inflater = std::make_unique<BodyInflater>();
        }
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return;
        if (inflater) {
            raw.resize(qsizetype(available));
            const qint64 got = std::max<qint64>(reply->read(raw.data(), available), 0);
            received += got;
            // A body handed over as it arrives is decoded a slice at a time, each handed
            // over before the next: a backlog of compressed bytes (ten times as much
            // once decoded) never becomes one large decoded buffer.
            const qint64 slice = onBody ? 64 * 1024 : std::max<qint64>(got, 1);
            for (qint64 at = 0; at < got; at += slice) {
                const QString error =
                    inflater->feed(QByteArrayView(raw.constData() + at, qsizetype(std::min(slice, got - at))),
                                   answer.body, maxBytes - handedOver);
                if (!error.isEmpty()) {
                    finish(error);
                    return;
                }
                handOver();
            }
            return;
        }
        if (handedOver + answer.body.size() + available > maxBytes) {
            finish(QStringLiteral("too_large"));
            return;
        }
        const qsizetype at = answer.body.size();
        answer.body.resize(at + qsizetype(available));
        const qint64 got = std::max<qint64>(reply->read(answer.body.data() + at, available), 0);
        answer.body.resize(at + qsizetype(got));
        received += got;
        handOver();
    }

    // Gives what the body holds to onBody, for an answer with a 2xx status (or as
    // onBodyStart decides).
    void handOver()
    {
        if (!onBody || answer.body.isEmpty())
            return;
        if (answer.status == 0)
            takeHead();
        if (answer.status == 0)
            return;
        if (!bodyGoesOut) {
            if (onBodyStart) {
                HttpResponse head;
                head.status = answer.status;
                head.headers = answer.headers;
                bodyGoesOut = onBodyStart(head);
            } else {
                bodyGoesOut = answer.status >= 200 && answer.status <= 299;
            }
        }
        if (!*bodyGoesOut)
            return;
        onBody(QByteArrayView(answer.body));
        handedOver += answer.body.size();
        answer.body.resize(0);
    }

    // Whether the body arrived whole: as many bytes as the head promised, and a
    // compressed body up to the end of its stream.
    bool bodyWhole() const
    {
        if (bodyless || hasNoBody(answer.status))
            return true;
        if (promised && received < *promised)
            return false;
        return !inflater || received == 0 || inflater->ended();
    }

    void onFinished()
    {
        if (done || !reply)
            return;
        const QNetworkReply::NetworkError e = reply->error();
        if (headOnly) {
            if (takeHead() && (e == QNetworkReply::NoError || isHttpStatusError(e)))
                finish({});
            else
                finish(e == QNetworkReply::NoError ? QStringLiteral("network") : errorWord(e));
            return;
        }
        onData();
        if (done)
            return;
        // A 307/308 is an answer: Qt fails it only because it prepares to send the body
        // along to the new address itself, which the one-pass body refuses. The hop is
        // ours to make.
        if (e == QNetworkReply::ContentReSendError && takeHead()
            && (answer.status == 307 || answer.status == 308)) {
            finish({});
            return;
        }
        if (e != QNetworkReply::NoError && !isHttpStatusError(e)) {
            finish(errorWord(e));
            return;
        }
        if (!takeHead()) {
            finish(QStringLiteral("network"));
            return;
        }
        if (!bodyWhole()) {
            finish(QStringLiteral("truncated"));
            return;
        }
        finish({});
    }
};

// The caller side of a hop: lives on the calling thread and is touched only there. It
// runs the deadline and resumes the waiting coroutine.
struct Exchange
{
    bool done = false;
    Answer answer;

    std::coroutine_handle<> waiter;
    std::weak_ptr<Clock> clock;
    quint64 timerId = 0;
    // Gives up on the wire (on its own thread).
    std::function<void()> stopWire;

    // The wire's answer.
    void complete(Answer &&a)
    {
        if (done)
            return;
        stopWire = nullptr;
        answer = std::move(a);
        settle();
    }

    // Ends the hop here ("timeout", "aborted") and stops the wire.
    void fail(QString word)
    {
        if (done)
            return;
        answer.error = std::move(word);
        if (auto stop = std::exchange(stopWire, {}))
            stop();
        settle();
    }

    // Stops the deadline and resumes the waiting coroutine from the event loop (never
    // from inside a Qt signal or a destructor).
    void settle()
    {
        done = true;
        if (timerId != 0) {
            if (auto c = clock.lock())
                c->cancelTimer(timerId);
            timerId = 0;
        }
        if (waiter) {
            auto h = std::exchange(waiter, {});
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
        }
    }
};

// Not an aggregate: see SharedWait in async.h.
class ExchangeAwait
{
public:
    explicit ExchangeAwait(Exchange *ex)
        : ex(ex)
    {
    }
    bool await_ready() const noexcept { return ex->done; }
    void await_suspend(std::coroutine_handle<> h) { ex->waiter = h; }
    void await_resume() const noexcept {}

private:
    Exchange *ex;
};

QNetworkRequest makeRequest(bool post, const QUrl &url, const HttpOptions &opts,
                            const std::optional<QSslConfiguration> &ssl)
{
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Qt's own guard refuses gzip bodies that inflate past 10 MB at a high ratio; big
    // guide documents do exactly that. Our size cap replaces it.
    req.setDecompressedSafetyCheckThreshold(-1);
    for (const auto &[name, value] : opts.headers)
        req.setRawHeader(name, value);
    // Asked for by name, so that Qt hands the body over as it came and we decode it
    // ourselves: only then can a compressed stream that lacks its end be told apart
    // from a whole one.
    if (!req.hasRawHeader("Accept-Encoding"))
        req.setRawHeader("Accept-Encoding", opts.acceptGzip ? QByteArrayLiteral("gzip") : QByteArrayLiteral("identity"));
    if (post) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Not buffered by Qt, so that it cannot send the body again.
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    }
    if (ssl && url.scheme() == QLatin1String("https"))
        req.setSslConfiguration(*ssl);
    return req;
}

// Starts the wire's request on `nam`, which lives on the calling thread.
void issue(QNetworkAccessManager &nam, const std::shared_ptr<Wire> &wire, bool get, bool post,
           QNetworkRequest req, const QByteArray &payload)
{
    QNetworkReply *reply = nullptr;
    if (post) {
        req.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
        auto *body = new OnePassBody(payload);
        reply = nam.post(req, body);
        body->setParent(reply);
    } else if (get) {
        reply = nam.get(req);
    } else {
        reply = nam.head(req);
    }
    wire->attach(reply, wire);
}

// A thread of the client's own with a manager of its own, for the requests that are
// received off the calling thread. Its objects are created, used and destroyed there.
class NetworkThread
{
public:
    NetworkThread()
    {
        m_thread.setObjectName(QStringLiteral("lunor-network"));
        m_host = new QObject;
        m_host->moveToThread(&m_thread);
        m_thread.start();
    }

    // Aborts what still runs, destroys the manager on its thread and ends the thread.
    ~NetworkThread()
    {
        QObject *host = m_host;
        QMetaObject::invokeMethod(
            host,
            [host] {
                for (QNetworkReply *r : host->findChildren<QNetworkReply *>())
                    r->abort();
                delete host;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    NetworkThread(const NetworkThread &) = delete;
    NetworkThread &operator=(const NetworkThread &) = delete;

    // Runs fn(manager) on the thread, after everything posted before it.
    void post(std::function<void(QNetworkAccessManager &)> fn)
    {
        QObject *host = m_host;
        QMetaObject::invokeMethod(
            host,
            [host, fn = std::move(fn)] {
                auto *nam = host->findChild<QNetworkAccessManager *>(QString(), Qt::FindDirectChildrenOnly);
                if (!nam)
                    nam = new QNetworkAccessManager(host);
                fn(*nam);
            },
            Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject *m_host = nullptr; // lives on m_thread; deleted there
};

} // namespace

// ---------------------------------------------------------------------------------

struct HttpClient::Private
{
    QNetworkAccessManager nam;
    std::optional<QSslConfiguration> ssl;
#ifdef LUNOR_TESTING
    // The test CA file this client trusts; emptied once its configuration is in ssl.
    QString testCaFile;
#endif
    std::vector<std::weak_ptr<Exchange>> live;
    LifetimeGuard guard;
    std::unique_ptr<NetworkThread> network; // made on the first request that asks for it

    std::shared_ptr<Exchange> begin(Mode mode, const QUrl &url, const QByteArray &payload,
                                    const HttpOptions &opts, qint64 budgetMs,
                                    const std::shared_ptr<Clock> &clock)
    {
        const bool post = mode == Mode::Post;
        const bool get = mode == Mode::Get || mode == Mode::HeadOnly;
        QNetworkRequest req = makeRequest(post, url, opts, ssl);

        auto ex = std::make_shared<Exchange>();
        auto wire = std::make_shared<Wire>();
        wire->headOnly = mode == Mode::HeadOnly;
        wire->bodyless = mode == Mode::Head;
        wire->maxBytes = std::max<qint64>(0, opts.maxBytes);
        wire->onBody = opts.onBody;
        wire->onBodyStart = opts.onBodyStart;
        const std::weak_ptr<Exchange> weakEx = ex;

        if (!opts.onNetworkThread) {
            wire->onDone = [weakEx](Answer &&a) {
                if (auto e = weakEx.lock())
                    e->complete(std::move(a));
            };
            ex->stopWire = [weakWire = std::weak_ptr<Wire>(wire)] {
                if (auto w = weakWire.lock())
                    w->cancel();
            };
            issue(nam, wire, get, post, std::move(req), payload);
        } else {
            if (!network)
                network = std::make_unique<NetworkThread>();
            // The answer travels back as it is: the body is shared, not copied.
            wire->onDone = [weakEx](Answer &&a) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [weakEx, a = std::move(a)]() mutable {
                        if (auto e = weakEx.lock())
                            e->complete(std::move(a));
                    },
                    Qt::QueuedConnection);
            };
            NetworkThread *thread = network.get();
            ex->stopWire = [thread, weakWire = std::weak_ptr<Wire>(wire)] {
                thread->post([weakWire](QNetworkAccessManager &) {
                    if (auto w = weakWire.lock())
                        w->cancel();
                });
            };
            thread->post([wire, get, post, req = std::move(req), payload](QNetworkAccessManager &m) {
                if (!wire->done)
                    issue(m, wire, get, post, req, payload);
            });
        }

        ex->clock = clock;
        ex->timerId = clock->startTimer(std::chrono::milliseconds(budgetMs),
                                        [weakEx] {
                                            if (auto e = weakEx.lock()) {
                                                e->timerId = 0;
                                                e->fail(QStringLiteral("timeout"));
                                            }
                                        });

        std::erase_if(live, [](const auto &w) { return w.expired(); });
        live.push_back(ex);
        return ex;
    }
};

namespace {

// fn() on a thread of its own that ends once it is done. For TLS set-up: OpenSSL keeps
// state per thread that used it (its error queue, filled while it starts and while it
// parses certificates), given back only by a thread that ends before the library is
// shut down at exit, which a pooled thread may not.
template <class F>
QCoro::Task<std::invoke_result_t<F>> onThreadOfItsOwn(F fn)
{
    auto result = std::make_shared<std::optional<std::invoke_result_t<F>>>();
    QThread *thread = QThread::create([result, fn = std::move(fn)] { result->emplace(fn()); });
    thread->setObjectName(QStringLiteral("lunor-tls"));
    thread->start();
    co_await qCoro(thread).waitForFinished();
    thread->wait();
    delete thread;
    co_return std::move(**result);
}

// Loading the TLS back-end (a plug-in and the TLS library behind it) and the default
// configuration takes a fifth of a second: on the UI loop that would be a visible stall.
const QThread *loadTls()
{
    (void)QSslSocket::supportsSsl();
    (void)QSslConfiguration::defaultConfiguration();
    return QThread::currentThread();
}

#ifdef LUNOR_TESTING
// The default configuration trusting the system's CAs and those of `pemPath` (reading
// the system's takes a tenth of a second or more); nothing when the file holds none.
std::optional<QSslConfiguration> loadTestTrust(QString pemPath)
{
    loadTls();
    const QList<QSslCertificate> cas = QSslCertificate::fromPath(pemPath, QSsl::Pem);
    if (cas.isEmpty())
        return std::nullopt;
    // The system's CAs from the distribution's bundle when there is one: each CA once,
    // read in half the time Qt takes over the certificate folder, which holds every CA
    // twice (its file and its hash link).
    QList<QSslCertificate> system;
    if (const QString bundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt"); QFileInfo::exists(bundle))
        system = QSslCertificate::fromPath(bundle, QSsl::Pem);
    if (system.isEmpty())
        system = QSslConfiguration::systemCaCertificates();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(system + cas);
    return config;
}

QCoro::Task<std::optional<QSslConfiguration>> readTestTrust(QString pemPath)
{
    // Named first: g++ 12 destroys a capturing lambda written inside co_await twice.
    auto load = [pemPath] { return loadTestTrust(pemPath); };
    co_return co_await onThreadOfItsOwn(std::move(load));
}

// The configuration trusting `pemPath`, read once per file given.
SharedTask<std::optional<QSslConfiguration>> testTrustFor(const QString &pemPath)
{
    TestTrust &trust = testTrust();
    if (trust.pemPath != pemPath || !trust.config.isValid())
        trust = TestTrust{pemPath, SharedTask<std::optional<QSslConfiguration>>::start(readTestTrust(pemPath))};
    return trust.config;
}
#endif

} // namespace

SharedTask<const QThread *> HttpClient::prepareTls()
{
    static SharedTask<const QThread *> loading;
    if (!loading.isValid())
        loading = SharedTask<const QThread *>::start(onThreadOfItsOwn(&loadTls));
    return loading;
}

QCoro::Task<> HttpClient::prepareHttps()
{
#ifdef LUNOR_TESTING
    if (const QString file = testTrust().pemPath; !file.isEmpty()) {
        const SharedTask<std::optional<QSslConfiguration>> trust = testTrustFor(file); // the back-end too
        co_await trust.wait();
        co_return;
    }
#endif
    const SharedTask<const QThread *> tls = prepareTls();
    co_await tls.wait();
}

HttpClient::HttpClient()
    : d(std::make_unique<Private>())
{
#ifdef LUNOR_TESTING
    // Read on the first https request (off this thread).
    d->testCaFile = testTrust().pemPath;
#endif
}

HttpClient::~HttpClient()
{
    for (const auto &weak : d->live) {
        if (auto ex = weak.lock())
            ex->fail(QStringLiteral("aborted"));
    }
    d->network.reset();
}

#ifdef LUNOR_TESTING
void HttpClient::setTestCaFile(const QString &pemPath)
{
    // Read off the calling thread when a client made afterwards first needs it.
    testTrust() = TestTrust{pemPath, {}};
}
#endif

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpOptions opts)
{
    return send(Mode::Get, std::move(url), {}, std::move(opts));
}

QCoro::Task<HttpResponse> HttpClient::head(QUrl url, HttpOptions opts)
{
    return send(Mode::Head, std::move(url), {}, std::move(opts));
}

QCoro::Task<HttpResponse> HttpClient::postJson(QUrl url, QByteArray json, HttpOptions opts)
{
    return send(Mode::Post, std::move(url), std::move(json), std::move(opts));
}

QCoro::Task<HttpResponse> HttpClient::getHeadOnly(QUrl url, HttpOptions opts)
{
    return send(Mode::HeadOnly, std::move(url), {}, std::move(opts));
}

QCoro::Task<HttpResponse> HttpClient::send(Mode mode, QUrl url, QByteArray payload, HttpOptions opts)
{
    if (!isHttpUrl(url))
        throw HttpError(QStringLiteral("bad_address"));

    const LifetimeGuard::Token alive = d->guard.token();
    const std::shared_ptr<Clock> clock = Clock::shared();
    const qint64 startedMs = clock->monotonicMs();

    for (int hop = 0;; ++hop) {
        // Before the first https hop (a redirect may lead to one): TLS is loaded on a
        // worker, never here.
        if (url.scheme() == QLatin1String("https")) {
            if (const SharedTask<const QThread *> tls = prepareTls(); !tls.isFinished()) {
                co_await tls.wait();
                if (!alive.alive())
                    throw HttpError(QStringLiteral("aborted"));
            }
#ifdef LUNOR_TESTING
            if (!d->testCaFile.isEmpty()) {
                const QString file = d->testCaFile;
                const SharedTask<std::optional<QSslConfiguration>> trust = testTrustFor(file);
                std::optional<QSslConfiguration> config = co_await trust.wait();
                if (!alive.alive())
                    throw HttpError(QStringLiteral("aborted"));
                if (d->testCaFile == file) {
                    d->ssl = std::move(config);
                    d->testCaFile.clear();
                }
            }
#endif
        }
        const qint64 budget = opts.deadline.count() - (clock->monotonicMs() - startedMs);
        if (budget <= 0)
            throw HttpError(QStringLiteral("timeout"));

        auto ex = d->begin(mode, url, payload, opts, budget, clock);
        co_await ExchangeAwait(ex.get());
        // Past this point `this` may be gone: touch d only while the client lives.
        if (!ex->answer.error.isEmpty())
            throw HttpError(ex->answer.error);
        if (!alive.alive())
            throw HttpError(QStringLiteral("aborted"));

        HttpResponse response;
        response.status = ex->answer.status;
        response.body = std::move(ex->answer.body);
        response.headers = std::move(ex->answer.headers);
        response.finalUrl = url;

        if (opts.redirects == Redirects::None || !isRedirectStatus(response.status))
            co_return response;
        const QByteArray location = response.header("location");
        if (location.isEmpty())
            co_return response;

        const QUrl target = url.resolved(QUrl::fromEncoded(location.trimmed()));
        if (!isHttpUrl(target))
            throw HttpError(QStringLiteral("redirect_refused"));
        const bool crossOrigin = !sameOrigin(url, target);
        if (crossOrigin && opts.redirects == Redirects::SameOrigin)
            throw HttpError(QStringLiteral("redirect_refused"));
        if (hop >= kMaxRedirects)
            throw HttpError(QStringLiteral("redirect_refused"));

        // 301/302/303 turn a POST into a GET without a body; 307/308 repeat it as is.
        if (mode == Mode::Post && response.status != 307 && response.status != 308) {
            mode = Mode::Get;
            payload.clear();
        }
        if (crossOrigin)
            opts.headers.removeIf([](const auto &h) { return isCredentialHeader(h.first); });
        url = target;
    }
}

} // namespace lunor
