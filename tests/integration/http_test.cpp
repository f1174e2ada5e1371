// The HTTP layer against small servers started inside the test on 127.0.0.1: the
// whole-answer deadline, the body cap, head-only reads, redirect policies, fixed error
// words, TLS verification and the abort of pending requests when the client dies.

#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QHash>
#include <QSslSocket>
#include <QThread>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <vector>
#include <mutex>
#include <optional>
#include <thread>

using namespace lunor;
using namespace std::chrono_literals;

namespace {

// A cpp-httplib server on 127.0.0.1, port chosen by the system. Handlers that stream or
// wait watch `stopping`, so the destructor always ends them.
class LoopbackServer
{
public:
    // Holds the server through its base class, so a test can pass an httplib::SSLServer and use
    // the rest unchanged. Nothing is bound yet: routes are added first, then start() is called.
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : m_server(std::move(server))
    {
    }
    // Joining here is required, as destroying a std::thread that is still joinable ends the
    // process.
    ~LoopbackServer() { stop(); }

    httplib::Server &routes() { return *m_server; }

    // Binds on the calling thread and listens on another. The port is therefore known when start()
    // returns, and url() can be used at once.
    void start()
    {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        // listen_after_bind() blocks until the server is stopped, so it needs a thread of its own.
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // stop() does nothing to a server whose accept loop has not begun yet.
        QElapsedTimer waited;
        waited.start();
        while (!m_server->is_running() && !waited.hasExpired(10'000))
            std::this_thread::yield();
        ASSERT_TRUE(m_server->is_running());
    }

    // The order matters: the flag is raised and waiting handlers are woken before the server is
    // stopped and joined, because the join cannot finish while a handler is still blocked. A
    // second call, or a call on a server that never started, finds no joinable thread and does
    // nothing more.
    void stop()
    {
        {
            // The flag is atomic, but it is still set under the mutex. Otherwise a handler could
            // read false, miss the notification sent just then, and sleep for its full 30 s.
            std::lock_guard lock(m_mutex);
            stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }

    // Blocks a handler until the server stops (at most 30 s).
    void waitForStop()
    {
        std::unique_lock lock(m_mutex);
        // The predicate makes the wait return at once if the server is already stopping, and
        // carries it through spurious wake-ups.
        m_wake.wait_for(lock, 30s, [this] { return stopping.load(); });
    }

    QUrl url(const QString &path, const QString &scheme = QStringLiteral("http")) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path));
    }
    int port() const { return m_port; }

    // Atomic because handlers read it on the server's threads while the test's thread sets it.
    std::atomic<bool> stopping{false};
    std::atomic<int> requests{0};

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

// Either the response is set and the error is empty, or there is no response and the error holds
// the word.
struct Outcome
{
    std::optional<HttpResponse> response;
    QString error; // the HttpError word
};

// Turns a failure into a value, so a test can compare words instead of catching. An exception that
// is not an HttpError passes through and fails the test.
Outcome run(QCoro::Task<HttpResponse> task)
{
    try {
        return {blockingWait(std::move(task)), {}};
    } catch (const HttpError &e) {
        return {std::nullopt, e.word};
    }
}

// Runs the event loop until `done` holds; false after 20 s.
bool processUntil(const std::function<bool()> &done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // The conditions are mostly counters raised on server threads, which post no event to this
    // loop, so they are polled. The limit is measured in real time and still works while a
    // VirtualClock is installed.
    while (!done()) {
        if (elapsed.hasExpired(20'000))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Packs the data as one complete gzip stream in a single deflate call.
QByteArray gzip(const QByteArray &data)
{
    z_stream zs{};
    // Adding 16 to the window size of 15 makes zlib write a gzip header and trailer in place of
    // its own format.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the largest size the output can reach, so one call with Z_FINISH
    // completes the stream and no loop is needed.
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))), Qt::Uninitialized);
    // zlib takes a non-const input pointer but does not write through it, which makes the cast
    // harmless.
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // The buffer was sized for the worst case; this cuts it to the bytes actually written.
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

const std::string kBinary = "application/octet-stream"; // never re-compressed by the server

// Gives each test a running server whose routes each produce one kind of answer: plain, slow,
// endless, cut short, compressed or redirected. The counters are raised in the handlers and tell a
// test how far the server has come, so it can wait for a state instead of sleeping.
class HttpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &r = server.routes();
        // Runs ahead of the route lookup, so a request for an unknown path would be counted too.
        // Returning Unhandled lets the normal routing go on.
        r.set_pre_routing_handler([this](const httplib::Request &, httplib::Response &) {
            ++server.requests;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        r.Get("/hello", [](const httplib::Request &, httplib::Response &res) {
            res.set_header("X-Panel", "yes");
            res.set_content("hello", "text/plain; charset=utf-8");
        });
        // The status is taken from the path, so "/status/404" answers 404, with an HTML body that
        // lets tests check that error bodies are kept.
        r.Get("/status/(\\d+)", [](const httplib::Request &req, httplib::Response &res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("<html>nope</html>", "text/html");
        });
        r.Get("/echo", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(echo(req), kBinary);
        });
        r.Post("/echo", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(echo(req), kBinary);
        });
        // Bytes keep coming, just slowly: a whole-answer deadline must still end it.
        r.Get("/trickle", [this](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider(kBinary, [this](size_t, httplib::DataSink &sink) {
                // Up to 150 bytes at 20 ms each, about 3 s in all: far longer than the 300 ms
                // deadline used with it, yet with no long silence between bytes.
                for (int i = 0; i < 150 && !server.stopping; ++i) {
                    // The write fails once the client has gone, and returning false ends the
                    // answer early.
                    if (!sink.write("x", 1))
                        return false;
                    ++trickled;
                    std::this_thread::sleep_for(20ms);
                }
                sink.done();
                return true;
            });
        });
        // Five pairs with 10 ms after each: the ten bytes "ababababab" in roughly 50 ms.
        r.Get("/slow-but-short", [](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider(kBinary, [](size_t, httplib::DataSink &sink) {
                for (int i = 0; i < 5; ++i) {
                    if (!sink.write("ab", 2))
                        return false;
                    std::this_thread::sleep_for(10ms);
                }
                sink.done();
                return true;
            });
        });
        r.Get("/endless", [this](const httplib::Request &req, httplib::Response &res) {
            // With "refuse" the head changes to a 403 with a reason header, but the body is still
            // endless. A client that gets this answer must have stopped after the head.
            if (req.has_param("refuse")) {
                res.status = 403;
                res.set_header("x-sablewave-reason", "MAX_CONNECTIONS");
            }
            ++endlessStarted;
            // The last argument is called when the server is done with the answer, whether it
            // ended well or not. endlessEnded thus tells a test that the server has noticed the
            // closed connection.
            res.set_chunked_content_provider(
                kBinary,
                [this](size_t, httplib::DataSink &sink) {
                    const std::string chunk(16 * 1024, 'z');
                    while (!server.stopping) {
                        if (!sink.write(chunk.data(), chunk.size()))
                            return false;
                        endlessBytes += chunk.size();
                    }
                    // Returning false without done() leaves the chunked body with no end mark.
                    return false;
                },
                [this](bool) { ++endlessEnded; });
        });
        // The body is sent with its length announced, so a client can refuse it from the head
        // alone.
        r.Get("/sized", [](const httplib::Request &req, httplib::Response &res) {
            const size_t n = std::stoul(req.get_param_value("n"));
            res.set_content(std::string(n, 's'), kBinary);
        });
        r.Get("/truncated", [](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(100, kBinary, [](size_t, size_t, httplib::DataSink &sink) {
                sink.write("only ten b", 10);
                return false; // the connection closes 90 bytes short
            });
        });
        // The packed body is built on the first request and kept for later ones. The encoding
        // header is set by hand because the content is already compressed.
        r.Get("/gzip", [](const httplib::Request &, httplib::Response &res) {
            // 24 MB of guide-like text compressed far beyond Qt's own 10 MB ratio guard.
            static const QByteArray packed = gzip(QByteArray(24 * 1024 * 1024, 'g'));
            res.set_header("Content-Encoding", "gzip");
            res.set_content(packed.constData(), size_t(packed.size()), kBinary);
        });
        // Compressed bodies that did not arrive whole, and two that did.
        r.Get("/gzip/(\\w+)", [](const httplib::Request &req, httplib::Response &res) {
            // 4 bytes of opening tag, 204800 of filler and 5 of closing tag: 204809 bytes, the
            // "200 * 1024 + 9" that the tests expect.
            static const QByteArray text = QByteArray("<tv>") + QByteArray(200 * 1024, 'p') + "</tv>";
            static const QByteArray packed = gzip(text);
            const std::string kind = req.matches[1];
            // Set for every kind, including the one that is not gzip, so that the client tries to
            // decode each of them.
            res.set_header("Content-Encoding", "gzip");
            if (kind == "whole") {
                res.set_content(packed.constData(), size_t(packed.size()), kBinary);
            } else if (kind == "members") { // two gzip members, one body
                // The gzip format lets several members follow each other. A decoder that stopped
                // at the end of the first would return only 1000 bytes.
                const QByteArray both = gzip(text.left(1000)) + gzip(text.mid(1000));
                res.set_content(both.constData(), size_t(both.size()), kBinary);
            } else if (kind == "unended") { // a complete answer holding half of the stream
                // The announced length is that of the half, so HTTP sees a complete answer and
                // only the gzip stream itself shows the loss.
                res.set_content(packed.constData(), size_t(packed.size() / 2), kBinary);
            } else if (kind == "chunked") { // the same, chunked, with its end mark
                // The provider runs after this handler has returned. It can use packed without
                // capturing it because packed is static.
                res.set_chunked_content_provider(kBinary, [](size_t, httplib::DataSink &sink) {
                    sink.write(packed.constData(), size_t(packed.size() / 2));
                    sink.done();
                    return true;
                });
            } else if (kind == "short") { // the head promises the whole stream; half comes
                // The same half as above, but the head announces the full size, so the loss
                // already shows as a connection closed too early.
                res.set_content_provider(size_t(packed.size()), kBinary, [](size_t, size_t, httplib::DataSink &sink) {
                    sink.write(packed.constData(), size_t(packed.size() / 2));
                    return false;
                });
            } else { // not gzip at all
                res.set_content("this is not gzip data, not even close", kBinary);
            }
        });
        // Counted before the wait, so a test that sees the counter rise knows its request has
        // arrived and is still unanswered.
        r.Get("/hang", [this](const httplib::Request &, httplib::Response &res) {
            ++hanging;
            server.waitForStop();
            res.set_content("late", kBinary);
        });
        r.Get("/redirect/same", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("/hello", 302);
        });
        // "/redirect/chain/N" takes N + 1 redirects to reach "/hello": 4 goes through 3, 2, 1 and
        // 0 and needs five, 5 needs six.
        r.Get("/redirect/chain/(\\d+)", [](const httplib::Request &req, httplib::Response &res) {
            const int left = std::stoi(req.matches[1]);
            res.set_redirect(left == 0 ? "/hello" : "/redirect/chain/" + std::to_string(left - 1), 301);
        });
        // Sends the client to whatever address the query names. Callers percent-encode it so that
        // it stays a single query value.
        r.Get("/redirect/to", [](const httplib::Request &req, httplib::Response &res) {
            res.set_redirect(req.get_param_value("target"), 307);
        });
        // 303 and 307 differ in what follows a POST: the first asks for a GET, the second for the
        // same method and body again.
        r.Post("/redirect/see-other", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("/echo", 303);
        });
        r.Post("/redirect/temporary", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("/echo", 307);
        });
        // Comes last, so that every route is in place before the first request can arrive.
        server.start();
    }

    // Joins the method, four headers and the body with bars. A missing header leaves an empty
    // field rather than shifting the others, so a test can compare the whole string.
    static std::string echo(const httplib::Request &req)
    {
        return req.method + "|" + req.get_header_value("Content-Type") + "|"
            + req.get_header_value("Authorization") + "|" + req.get_header_value("Accept-Encoding") + "|"
            + req.get_header_value("X-Extra") + "|" + req.body;
    }

    HttpOptions withDeadline(std::chrono::milliseconds d)
    {
        HttpOptions opts;
        opts.deadline = d;
        return opts;
    }

    LoopbackServer server;
    std::atomic<int> trickled{0};
    std::atomic<int> hanging{0};
    std::atomic<int> endlessStarted{0};
    std::atomic<int> endlessEnded{0};
    // A value above zero shows that the body is on its way, not merely that the request was
    // accepted.
    std::atomic<qint64> endlessBytes{0};
};

} // namespace

TEST_F(HttpTest, AnswersCarryStatusHeadersBodyAndFinalAddress)
{
    HttpClient http;
    const Outcome ok = run(http.get(server.url("/hello")));
    ASSERT_TRUE(ok.response) << ok.error.toStdString();
    EXPECT_EQ(ok.response->status, 200);
    EXPECT_EQ(ok.response->body, "hello");
    EXPECT_EQ(ok.response->contentType(), "text/plain; charset=utf-8");
    EXPECT_EQ(ok.response->header("x-panel"), "yes"); // any case on the wire
    EXPECT_TRUE(ok.response->header("x-absent").isEmpty());
    // With no redirect, the final address is the one that was asked for.
    EXPECT_EQ(ok.response->finalUrl, server.url("/hello"));

    // Error statuses are answers, with their bodies, not failures.
    for (int status : {400, 401, 403, 404, 429, 500, 503}) {
        const Outcome o = run(http.get(server.url(QStringLiteral("/status/%1").arg(status))));
        ASSERT_TRUE(o.response) << status << " " << o.error.toStdString();
        EXPECT_EQ(o.response->status, status);
        EXPECT_EQ(o.response->body, "<html>nope</html>") << status;
    }
}

TEST_F(HttpTest, PostJsonHeadAndExtraHeaders)
{
    HttpClient http;
    HttpOptions opts;
    opts.headers = {{"X-Extra", "1"}};
    opts.acceptGzip = false;
    const Outcome post = run(http.postJson(server.url("/echo"), R"({"u":"x"})", opts));
    ASSERT_TRUE(post.response) << post.error.toStdString();
    // The empty third field means that no Authorization header was sent, and "identity" is what
    // acceptGzip = false puts in Accept-Encoding.
    EXPECT_EQ(post.response->body, R"(POST|application/json||identity|1|{"u":"x"})");

    // HEAD: the length of a body that never comes is no reason to refuse.
    HttpOptions small;
    small.maxBytes = 10;
    // httplib answers HEAD through the GET route, so the head announces 5000 bytes, far over the
    // cap of 10, and no body follows.
    const Outcome head = run(http.head(server.url("/sized?n=5000"), small));
    ASSERT_TRUE(head.response) << head.error.toStdString();
    EXPECT_EQ(head.response->status, 200);
    EXPECT_TRUE(head.response->body.isEmpty());
    EXPECT_EQ(head.response->header("content-length"), "5000");
}

TEST_F(HttpTest, DeadlineCoversTheWholeAnswerNotJustSilence)
{
    HttpClient http;
    // A byte arrives about every 20 ms, so a timeout that started again with each byte would not
    // fire. Only a limit on the whole answer ends this after 300 ms.
    const Outcome slow = run(http.get(server.url("/trickle"), withDeadline(300ms)));
    EXPECT_FALSE(slow.response);
    EXPECT_EQ(slow.error, "timeout");
    EXPECT_GT(trickled.load(), 0) << "bytes were arriving while the deadline ran out";

    // Slow bytes that all arrive within the deadline are fine.
    const Outcome inTime = run(http.get(server.url("/slow-but-short"), withDeadline(20s)));
    ASSERT_TRUE(inTime.response) << inTime.error.toStdString();
    EXPECT_EQ(inTime.response->body, "ababababab");
}

TEST_F(HttpTest, DeadlineRunsOnTheInjectedClock)
{
    auto clock = std::make_shared<VirtualClock>();
    // Must be in place before the requests start, because their deadlines are set on the clock
    // current at that moment.
    ScopedClock scoped(clock);
    HttpClient http;
    // A task begins to run when it is created, so both requests are under way before either is
    // waited for.
    QCoro::Task<HttpResponse> whole = http.get(server.url("/hang")); // default: 20 s
    HttpOptions probe;
    probe.deadline = 6s;
    QCoro::Task<HttpResponse> head = http.getHeadOnly(server.url("/hang"), probe);
    // Waits for real network progress. Virtual time stands still meanwhile, so no part of a
    // deadline is used up here.
    ASSERT_TRUE(processUntil([&] { return hanging.load() == 2; }));

    // 5999 ms is one short of the 6 s deadline, and the next millisecond reaches it. The task is
    // ready straight after advance(), with no turn of the event loop in between.
    clock->advance(5999ms);
    EXPECT_FALSE(head.isReady());
    clock->advance(1ms);
    EXPECT_TRUE(head.isReady());
    EXPECT_EQ(run(std::move(head)).error, "timeout");

    // 6000 ms have passed already, so this leads to 19999 and the following step to the default
    // deadline of 20000.
    clock->advance(13999ms);
    EXPECT_FALSE(whole.isReady());
    clock->advance(1ms);
    EXPECT_TRUE(whole.isReady());
    EXPECT_EQ(run(std::move(whole)).error, "timeout");
    // A request that has ended must not leave its timer on the clock.
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(HttpTest, BodyCapIsEnforcedWhileReading)
{
    HttpClient http;
    HttpOptions cap;
    cap.maxBytes = 1000;
    // The cap is inclusive: exactly 1000 bytes pass and 1001 do not.
    EXPECT_TRUE(run(http.get(server.url("/sized?n=1000"), cap)).response);
    EXPECT_EQ(run(http.get(server.url("/sized?n=1001"), cap)).error, "too_large"); // announced length

    // No length announced and no end: reading stops at the cap, long before the deadline.
    HttpOptions endless;
    // 256 KiB equals sixteen of the server's 16 KiB chunks, so the cap is reached soon after the
    // body starts.
    endless.maxBytes = 256 * 1024;
    EXPECT_EQ(run(http.get(server.url("/endless"), endless)).error, "too_large");
    // The error alone would not show that the connection was closed; the server counts an end only
    // once its writes fail.
    EXPECT_TRUE(processUntil([&] { return endlessEnded.load() == 1; })) << "the connection was left open";
}

TEST_F(HttpTest, GzipBodiesAreDecodedAndCappedByTheirDecodedSize)
{
    HttpClient http;
    const Outcome big = run(http.get(server.url("/gzip")));
    ASSERT_TRUE(big.response) << big.error.toStdString();
    // No cap is set here, so this also shows that the default one leaves room for 24 MiB.
    EXPECT_EQ(big.response->body.size(), 24 * 1024 * 1024);
    EXPECT_EQ(big.response->body.count('g'), big.response->body.size());

    HttpOptions cap;
    // The compressed body is far smaller than 1 MiB, so only counting decoded bytes can make this
    // fail.
    cap.maxBytes = 1024 * 1024;
    EXPECT_EQ(run(http.get(server.url("/gzip"), cap)).error, "too_large");
}

TEST_F(HttpTest, ABodyThatDidNotArriveWholeFails)
{
    // Each path is paired with its expected error word, and an empty word means success. "unended"
    // and "short" send the same bytes and get different words because the announced length
    // differs.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"/gzip/whole", ""},
        {"/gzip/members", ""},
        {"/gzip/unended", "truncated"},
        {"/gzip/chunked", "truncated"},
        {"/gzip/short", "connection_closed"},
        {"/gzip/broken", "bad_encoding"},
        {"/truncated", "connection_closed"},
    };
    HttpClient http;
    for (const auto &[path, error] : cases) {
        // Each case runs on the event loop and on the network thread, since both ways must report
        // the same word.
        for (const bool offLoop : {false, true}) {
            HttpOptions opts;
            opts.onNetworkThread = offLoop;
            const Outcome o = run(http.get(server.url(path), opts));
            EXPECT_EQ(o.error.toStdString(), error) << path << (offLoop ? " off the loop" : "");
            if (!*error) {
                ASSERT_TRUE(o.response) << path;
                EXPECT_EQ(o.response->body.size(), 200 * 1024 + 9) << path;
                EXPECT_TRUE(o.response->body.endsWith("</tv>")) << path;
            }
        }
    }
    // Not asking for gzip changes nothing: a gzip body is decoded all the same.
    HttpOptions identity;
    identity.acceptGzip = false;
    EXPECT_EQ(run(http.get(server.url("/gzip/unended"), identity)).error, "truncated");
    ASSERT_TRUE(run(http.get(server.url("/gzip/whole"), identity)).response);
}

TEST_F(HttpTest, ABodyHandedOverAsItArrives)
{
    HttpClient http;
    for (const bool offLoop : {false, true}) {
        for (const char *path : {"/gzip/whole", "/sized?n=300000", "/status/404", "/gzip/unended"}) {
            // Shared with the callback, which is copied along with the options, so the test and
            // the request fill and read the same list.
            auto pieces = std::make_shared<std::vector<QByteArray>>();
            HttpOptions opts;
            opts.onNetworkThread = offLoop;
            // The piece is a view that owns no bytes, so it is copied before it is kept.
            opts.onBody = [pieces](QByteArrayView piece) { pieces->push_back(piece.toByteArray()); };
            const Outcome o = run(http.get(server.url(path), opts));
            QByteArray handed;
            for (const QByteArray &piece : *pieces)
                handed += piece;
            const std::string name = std::string(path) + (offLoop ? " off the loop" : "");
            // Decoded bytes may have been handed over before the missing end was noticed, so only
            // the error is checked.
            if (std::string(path) == "/gzip/unended") {
                EXPECT_EQ(o.error, "truncated") << name; // the caller drops what came
                continue;
            }
            ASSERT_TRUE(o.response) << name << o.error.toStdString();
            if (o.response->status == 404) { // not a 2xx answer: kept as usual
                EXPECT_TRUE(pieces->empty()) << name;
                EXPECT_EQ(o.response->body, "<html>nope</html>") << name;
                continue;
            }
            // What went to the callback is not also collected in the response.
            EXPECT_TRUE(o.response->body.isEmpty()) << name;
            EXPECT_EQ(handed.size(), std::string(path) == "/gzip/whole" ? 200 * 1024 + 9 : 300000) << name;
            EXPECT_TRUE(handed.endsWith(std::string(path) == "/gzip/whole" ? "</tv>" : "sss")) << name;
        }
    }
    // The cap counts what was handed over.
    HttpOptions capped;
    // 100000 lies below both decoded sizes, 300000 and 204809. The second request shows that
    // decoded bytes are counted here, not those on the wire.
    capped.maxBytes = 100000;
    capped.onBody = [](QByteArrayView) {};
    EXPECT_EQ(run(http.get(server.url("/sized?n=300000"), capped)).error, "too_large");
    EXPECT_EQ(run(http.get(server.url("/gzip/whole"), capped)).error, "too_large");
}

TEST_F(HttpTest, HeadOnlyReadsStatusAndHeadersNeverTheBody)
{
    HttpClient http;
    // The body has no end, so a success within the deadline means that it was not waited for.
    const Outcome ok = run(http.getHeadOnly(server.url("/endless"), withDeadline(20s)));
    ASSERT_TRUE(ok.response) << ok.error.toStdString();
    EXPECT_EQ(ok.response->status, 200);
    EXPECT_TRUE(ok.response->body.isEmpty());
    EXPECT_EQ(ok.response->contentType(), "application/octet-stream");

    HttpOptions range;
    range.headers = {{"Range", "bytes=0-0"}};
    const Outcome refused = run(http.getHeadOnly(server.url("/endless?refuse=1"), range));
    ASSERT_TRUE(refused.response) << refused.error.toStdString();
    EXPECT_EQ(refused.response->status, 403);
    EXPECT_EQ(refused.response->header("x-sablewave-reason"), "MAX_CONNECTIONS");

    // Both connections were dropped, not drained.
    EXPECT_TRUE(processUntil([&] { return endlessEnded.load() == 2; }));
    EXPECT_EQ(endlessStarted.load(), 2);
}

TEST_F(HttpTest, RedirectPolicies)
{
    LoopbackServer other;
    other.routes().Get("/hello", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content("other:" + req.get_header_value("Authorization"), kBinary);
    });
    other.start();
    // The whole target is percent-encoded so that its colon and slashes stay inside one query
    // value.
    const QString toOther = QString::fromLatin1(QUrl::toPercentEncoding(other.url("/hello").toString()));
    const QUrl crossOrigin = server.url("/redirect/to?target=" + toOther);
    HttpClient http;
    HttpOptions same;
    same.redirects = Redirects::SameOrigin;
    HttpOptions any;
    // This policy also follows redirects to other origins, provided that the new address is http
    // or https. The header below is there to see whether it travels along.
    any.redirects = Redirects::HttpOnly;
    any.headers = {{"Authorization", "Bearer secret"}};

    // None: the 3xx itself is the answer.
    const Outcome none = run(http.get(server.url("/redirect/same")));
    ASSERT_TRUE(none.response);
    EXPECT_EQ(none.response->status, 302);
    EXPECT_EQ(none.response->header("location"), "/hello");

    const Outcome followed = run(http.get(server.url("/redirect/same"), same));
    ASSERT_TRUE(followed.response) << followed.error.toStdString();
    EXPECT_EQ(followed.response->body, "hello");
    EXPECT_EQ(followed.response->finalUrl, server.url("/hello"));

    EXPECT_EQ(run(http.get(crossOrigin, same)).error, "redirect_refused"); // other port, other origin
    EXPECT_EQ(other.requests.load(), 0);

    const Outcome across = run(http.get(crossOrigin, any));
    ASSERT_TRUE(across.response) << across.error.toStdString();
    // The other server repeats the Authorization header it got; nothing after the colon means that
    // it was dropped on the way.
    EXPECT_EQ(across.response->body, "other:") << "credentials followed the redirect to another origin";
    EXPECT_EQ(across.response->finalUrl, other.url("/hello"));

    for (const char *target : {"file:///etc/hostname", "ftp://127.0.0.1/x", "javascript:alert(1)"}) {
        const QUrl to = server.url("/redirect/to?target=" + QString::fromLatin1(QUrl::toPercentEncoding(target)));
        EXPECT_EQ(run(http.get(to, any)).error, "redirect_refused") << target;
    }

    // At most five hops.
    EXPECT_EQ(run(http.get(server.url("/redirect/chain/4"), same)).response->body, "hello");
    EXPECT_EQ(run(http.get(server.url("/redirect/chain/5"), same)).error, "redirect_refused");
}

TEST_F(HttpTest, PostRedirectKeepsOrDropsTheBodyByStatus)
{
    HttpClient http;
    HttpOptions same;
    same.redirects = Redirects::SameOrigin;
    const Outcome seeOther = run(http.postJson(server.url("/redirect/see-other"), "{}", same));
    ASSERT_TRUE(seeOther.response) << seeOther.error.toStdString();
    // After a 303 the second request is a GET, which the method at the front of the echo shows.
    EXPECT_TRUE(seeOther.response->body.startsWith("GET|")) << seeOther.response->body.constData();
    const Outcome temporary = run(http.postJson(server.url("/redirect/temporary"), "{\"a\":1}", same));
    ASSERT_TRUE(temporary.response) << temporary.error.toStdString();
    // A 307 repeats the request as it was: method, content type and body all arrive again.
    EXPECT_TRUE(temporary.response->body.startsWith("POST|application/json|")) << temporary.response->body.constData();
    EXPECT_TRUE(temporary.response->body.endsWith("{\"a\":1}"));
}

TEST_F(HttpTest, OnlyHttpAddressesReachTheNetwork)
{
    HttpClient http;
    const QString port = QString::number(server.port());
    // Holds other schemes, an http address without a host, a relative address and an empty one.
    // The ftp and ws entries name the live server's port, so a request sent by mistake would be
    // counted there.
    const QList<QUrl> refused{
        QUrl("file:///etc/hostname"), QUrl("ftp://127.0.0.1:" + port + "/hello"), QUrl("http://"),
        QUrl("hello"),                QUrl("mailto:demo@127.0.0.1"),              QUrl(),
        QUrl("data:text/plain,hi"),   QUrl("ws://127.0.0.1:" + port + "/hello"),
    };
    for (const QUrl &url : refused) {
        EXPECT_FALSE(isHttpUrl(url)) << url.toString().toStdString();
        EXPECT_EQ(run(http.get(url)).error, "bad_address") << url.toString().toStdString();
        EXPECT_EQ(run(http.getHeadOnly(url)).error, "bad_address");
        EXPECT_EQ(run(http.postJson(url, "{}")).error, "bad_address");
    }
    // The refusal has to come before any connection is opened.
    EXPECT_EQ(server.requests.load(), 0);
    EXPECT_TRUE(isHttpUrl(QUrl("https://p.tv")));
    // QUrl lower-cases the scheme while parsing, so capitals make no difference.
    EXPECT_TRUE(isHttpUrl(QUrl("HTTP://127.0.0.1:1/x")));
}

TEST_F(HttpTest, TransportFailuresAreFixedWords)
{
    HttpClient http;
    quint16 closedPort = 0;
    {
        // The system picks a free port, and the probe gives it up at the end of the block. Nothing
        // listens there afterwards, so a connection is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // The password stands in the user part, the path and the query, so a message that quoted any
    // piece of the address would show.
    const QUrl refused(QStringLiteral("http://user:pw@127.0.0.1:%1/live/user/pw/1.ts?password=pw").arg(closedPort));
    const Outcome o = run(http.get(refused));
    EXPECT_EQ(o.error, "connection_refused");
    // The exception text is the word alone, never the address with its credentials.
    try {
        blockingWait(http.get(refused));
        FAIL();
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "connection_refused");
    }

    EXPECT_EQ(run(http.get(server.url("/truncated"))).error, "connection_closed");
}

TEST_F(HttpTest, PendingRequestsFailAbortedWhenTheClientDies)
{
    auto http = std::make_unique<HttpClient>();
    QCoro::Task<HttpResponse> pending = http->get(server.url("/hang"));
    QCoro::Task<HttpResponse> pendingHead = http->getHeadOnly(server.url("/hang"));
    // Both requests must have reached the server, or the client would die before they were really
    // under way.
    ASSERT_TRUE(processUntil([&] { return hanging.load() == 2; }));
    http.reset();
    // The tasks outlive the client that made them and must still end, with a word of their own,
    // rather than wait for good.
    EXPECT_EQ(run(std::move(pending)).error, "aborted");
    EXPECT_EQ(run(std::move(pendingHead)).error, "aborted");
}

namespace {

// Reads each request whole (head and Content-Length body), notes it, and closes the
// connection without an answer.
class DroppingServer
{
public:
    // Runs on the test's own event loop without a thread, so its lists need no lock, but it serves
    // only while that loop is being run.
    DroppingServer()
    {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    QList<QByteArray> bodies; // one per request received

private:
    // Called each time bytes arrive. It collects them per socket until the request is complete, as
    // head and body may come in pieces.
    void read(QTcpSocket *socket)
    {
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        const qsizetype headEnd = pending.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : pending.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the blank line after the head. With the head ending at 120 and a body of 2
        // bytes, 126 bytes are needed.
        if (pending.size() < headEnd + 4 + length)
            return;
        // The body is copied out first, because removing the entry on the next line invalidates
        // the reference to it.
        bodies.append(pending.mid(headEnd + 4, length));
        m_pending.remove(socket);
        // Closing without having written anything is the dropped connection the test is about.
        socket->close();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

} // namespace

TEST(HttpNoRetries, ARequestWithABodyIsSentOnceWhenTheConnectionDropsBeforeTheAnswer)
{
    DroppingServer server;
    HttpClient http;
    // A body that changes stored data, where sending it twice would matter.
    const QByteArray body = R"({"live":["101","104"],"movie":[],"series":["7"]})";
    EXPECT_EQ(run(http.postJson(server.url("/app/favourites/set"), body)).error, "connection_closed");
    // A second request would have come before the failure; let a late one show anyway.
    QElapsedTimer settle;
    settle.start();
    while (!settle.hasExpired(300))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Each request that arrives whole adds one entry, so a repeated one would make this 2.
    ASSERT_EQ(server.bodies.size(), 1);
    EXPECT_EQ(server.bodies[0].toStdString(), body.toStdString());

    // The client is fine afterwards: the next request is a request of its own.
    EXPECT_EQ(run(http.postJson(server.url("/app/favourites/set"), "{}")).error, "connection_closed");
    EXPECT_EQ(server.bodies.size(), 2);
}

TEST(HttpTls, TheTlsBackEndIsLoadedOnceOffTheCallingThread)
{
    const SharedTask<const QThread *> loading = HttpClient::prepareTls();
    ASSERT_TRUE(loading.isValid());
    // The task's result is the thread on which the loading ran, which lets the test compare it
    // with its own.
    const QThread *loadedOn = blockingWait(loading.wait());
    EXPECT_NE(loadedOn, QThread::currentThread());
    EXPECT_NE(loadedOn, nullptr);
    EXPECT_TRUE(QSslSocket::supportsSsl());
    // A later call hands out the same task instead of starting a second load.
    EXPECT_TRUE(HttpClient::prepareTls().sameAs(loading)); // once per run
}

TEST(HttpTls, PeersAreVerifiedAndTestsTrustOnlyTheirOwnCa)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    QTemporaryDir dir;
    // True only if the tool finished within 60 s, did not crash and returned 0. It runs in the
    // temporary folder, so the plain file names below all end up there.
    auto sh = [&](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(openssl, args);
        return p.waitForFinished(60'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QFile ext(dir.filePath("ext.cnf"));
    ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
    // The client connects to an IP address, and certificate checks match that against an IP entry
    // in subjectAltName, not against the common name.
    ext.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n");
    ext.close();
    // Shared by both key pairs. "-nodes" leaves the keys unencrypted, so the server can load its
    // own without a passphrase.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // Creates the test CA: a self-signed certificate that is allowed to sign others.
    ASSERT_TRUE(sh(QStringList{"req", "-x509"} + ec
                   + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Lunor Test CA",
                                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                 "keyUsage=critical,keyCertSign,cRLSign"}));
    // Creates the server's key and a signing request, which the next command turns into a
    // certificate issued by that CA. The extensions are given there with "-extfile".
    ASSERT_TRUE(sh(QStringList{"req"} + ec
                   + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}));
    ASSERT_TRUE(sh({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                    "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"}));

    LoopbackServer server(std::make_unique<httplib::SSLServer>(dir.filePath("server.pem").toUtf8().constData(),
                                                               dir.filePath("server.key").toUtf8().constData()));
    server.routes().Get("/hello", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("secure", kBinary);
    });
    server.start();
    const QUrl url = server.url("/hello", "https");

    // A plain http address that sends the request on to the https one.
    LoopbackServer plain;
    // Captures the address by reference, which works because url is declared before this server
    // and so outlives it.
    plain.routes().Get("/hello", [&](const httplib::Request &, httplib::Response &res) {
        res.set_redirect(url.toString().toStdString(), 302);
    });
    plain.start();
    HttpOptions anywhere;
    anywhere.redirects = Redirects::HttpOnly;

    {
        // No CA file has been given yet, so the test certificate must be refused; otherwise the
        // success further down would prove nothing.
        HttpClient untrusting;
        EXPECT_EQ(run(untrusting.get(url)).error, "tls");
    }
    // Made on purpose before the CA file is set and used only after it.
    HttpClient madeBefore;
    HttpClient::setTestCaFile(dir.filePath("ca.pem"));
    {
        HttpClient trusting;
        const Outcome ok = run(trusting.get(url));
        ASSERT_TRUE(ok.response) << ok.error.toStdString();
        EXPECT_EQ(ok.response->body, "secure");
        // A first request by http that a redirect takes to https trusts the same CAs.
        HttpClient redirected;
        // The TLS settings have to be right even though the first address is plain http and https
        // appears only with the redirect.
        const Outcome hop = run(redirected.get(plain.url("/hello"), anywhere));
        ASSERT_TRUE(hop.response) << hop.error.toStdString();
        EXPECT_EQ(hop.response->body, "secure");
    }
    // A client made before the file was given does not trust it.
    EXPECT_EQ(run(madeBefore.get(url)).error, "tls");
    // An empty path withdraws the CA. The client made next shows that trust is gone, and later
    // tests start without it.
    HttpClient::setTestCaFile(QString());
    {
        HttpClient again;
        EXPECT_EQ(run(again.get(url)).error, "tls");
    }
}

// Requests received on the client's network thread keep every rule of the loop's own.
namespace {

// Works on a copy, so the caller's options stay as they were and can be used again for the run on
// the loop.
HttpOptions onNetworkThread(HttpOptions opts = {})
{
    opts.onNetworkThread = true;
    return opts;
}

// An outcome as text, for comparing the two ways of receiving; the Date header is
// left out as it moves with the clock.
std::string describe(const Outcome &o)
{
    if (!o.response)
        return "error " + o.error.toStdString();
    // The full size is included but only the first 64 bytes of the body, so a mismatch in a body
    // of 24 MiB still gives a readable message.
    std::string text = std::to_string(o.response->status) + " " + o.response->finalUrl.toString().toStdString()
        + " " + std::to_string(o.response->body.size()) + " " + o.response->body.left(64).toStdString();
    for (const auto &[name, value] : o.response->headers) {
        if (name.compare("date", Qt::CaseInsensitive) != 0)
            text += "\n" + name.toStdString() + ": " + value.toStdString();
    }
    return text;
}

} // namespace

TEST_F(HttpTest, OnTheNetworkThreadAnswersAndFailuresAreTheSame)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    HttpOptions cap;
    cap.maxBytes = 1000;
    HttpOptions capMb;
    capMb.maxBytes = 1024 * 1024;
    HttpOptions endlessCap;
    endlessCap.maxBytes = 256 * 1024;
    HttpOptions same;
    same.redirects = Redirects::SameOrigin;
    HttpOptions any;
    any.redirects = Redirects::HttpOnly;
    HttpOptions identity;
    identity.acceptGzip = false;
    identity.headers = {{"X-Extra", "1"}};
    const QString toFile = QString::fromLatin1(QUrl::toPercentEncoding("file:///etc/hostname"));

    enum class Verb { Get, Head, HeadOnly, Post };
    struct Case
    {
        Verb verb;
        QUrl url;
        HttpOptions opts;
        const char *expect; // the start of the outcome's description
    };
    // Each row is sent twice, and the expected start guards against both ways being wrong in the
    // same manner. The rows cover plain answers, caps, redirects, broken connections and refused
    // addresses.
    const std::vector<Case> cases{
        {Verb::Get, server.url("/hello"), {}, "200 "},
        {Verb::Get, server.url("/status/404"), {}, "404 "},
        {Verb::Get, server.url("/sized?n=1000"), cap, "200 "},
        {Verb::Get, server.url("/sized?n=1001"), cap, "error too_large"},
        {Verb::Get, server.url("/endless"), endlessCap, "error too_large"},
        {Verb::Get, server.url("/gzip"), {}, "200 "},
        {Verb::Get, server.url("/gzip"), capMb, "error too_large"},
        {Verb::Get, server.url("/redirect/same"), {}, "302 "},
        {Verb::Get, server.url("/redirect/same"), same, "200 "},
        {Verb::Get, server.url("/redirect/chain/4"), same, "200 "},
        {Verb::Get, server.url("/redirect/chain/5"), same, "error redirect_refused"},
        {Verb::Get, server.url("/redirect/to?target=" + toFile), any, "error redirect_refused"},
        {Verb::Get, server.url("/truncated"), {}, "error connection_closed"},
        {Verb::Get, QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)), {}, "error connection_refused"},
        {Verb::Get, QUrl("ftp://127.0.0.1/x"), {}, "error bad_address"},
        {Verb::Head, server.url("/sized?n=5000"), cap, "200 "},
        {Verb::HeadOnly, server.url("/endless?refuse=1"), {}, "403 "},
        {Verb::Post, server.url("/echo"), identity, "200 "},
        {Verb::Post, server.url("/redirect/temporary"), same, "200 "},
    };

    HttpClient http;
    auto send = [&](const Case &c, const HttpOptions &opts) {
        switch (c.verb) {
        case Verb::Get:
            return run(http.get(c.url, opts));
        case Verb::Head:
            return run(http.head(c.url, opts));
        case Verb::HeadOnly:
            return run(http.getHeadOnly(c.url, opts));
        case Verb::Post:
            return run(http.postJson(c.url, R"({"u":"x"})", opts));
        }
        // Reached by none of the four verbs; it gives the function a value on every path.
        return Outcome{};
    };
    for (const Case &c : cases) {
        // Both descriptions include the headers and the final address, so a difference in any of
        // these fails the comparison, not only one in status or body.
        const std::string onLoop = describe(send(c, c.opts));
        const std::string offLoop = describe(send(c, onNetworkThread(c.opts)));
        EXPECT_EQ(offLoop, onLoop) << c.url.toString().toStdString();
        // rfind() with position 0 matches only at the very start, so this is a test for the
        // prefix.
        EXPECT_EQ(onLoop.rfind(c.expect, 0), 0u) << c.url.toString().toStdString() << "\n" << onLoop;
    }

    // The decoded guide-sized body arrives whole.
    const Outcome big = run(http.get(server.url("/gzip"), onNetworkThread()));
    ASSERT_TRUE(big.response) << big.error.toStdString();
    EXPECT_EQ(big.response->body.size(), 24 * 1024 * 1024);
    EXPECT_EQ(big.response->body.count('g'), big.response->body.size());
}

TEST_F(HttpTest, OnTheNetworkThreadTheDeadlineRunsOnTheCallersClockAndDropsTheConnection)
{
    auto clock = std::make_shared<VirtualClock>();
    // Installed on the test's thread, while the bodies are received on another. The deadlines must
    // still follow this clock.
    ScopedClock scoped(clock);
    HttpClient http;
    QCoro::Task<HttpResponse> endless = http.get(server.url("/endless"), onNetworkThread()); // 20 s
    QCoro::Task<HttpResponse> hang = http.get(server.url("/hang"), onNetworkThread(withDeadline(6s)));
    // One request waits for its first byte and the other is already receiving, so the deadline is
    // tried in both states.
    ASSERT_TRUE(processUntil([&] { return hanging.load() == 1 && endlessBytes.load() > 0; }));

    // As on the loop, 5999 ms leaves the 6 s request pending and one more millisecond ends it.
    clock->advance(5999ms);
    EXPECT_FALSE(hang.isReady());
    clock->advance(1ms);
    EXPECT_TRUE(hang.isReady());
    EXPECT_EQ(run(std::move(hang)).error, "timeout");

    // Brings the total to 19999 ms; the default deadline of 20 s falls on the next step.
    clock->advance(13999ms);
    EXPECT_FALSE(endless.isReady());
    clock->advance(1ms);
    EXPECT_TRUE(endless.isReady());
    EXPECT_EQ(run(std::move(endless)).error, "timeout");
    EXPECT_EQ(clock->pendingTimers(), 0);
    // The server sees the end only if the connection was closed after the timeout, and not just
    // abandoned by the waiting task.
    EXPECT_TRUE(processUntil([&] { return endlessEnded.load() == 1; })) << "the connection was left open";
}

TEST_F(HttpTest, OnTheNetworkThreadDroppedCallersAndDyingClientsAreSafe)
{
    auto http = std::make_unique<HttpClient>();
    // A caller that gives up: its answer comes in later and goes nowhere.
    {
        // The task is destroyed at the end of this block, while the large body may still be on its
        // way or being decoded.
        QCoro::Task<HttpResponse> dropped = http->get(server.url("/gzip"), onNetworkThread());
    }
    // The same client has to stay usable after a caller has gone.
    const Outcome next = run(http->get(server.url("/hello"), onNetworkThread()));
    ASSERT_TRUE(next.response) << next.error.toStdString();
    EXPECT_EQ(next.response->body, "hello");

    // The client dies with requests under way on both threads.
    QCoro::Task<HttpResponse> pending = http->get(server.url("/hang"), onNetworkThread());
    QCoro::Task<HttpResponse> streaming = http->get(server.url("/endless"), onNetworkThread());
    QCoro::Task<HttpResponse> onLoop = http->get(server.url("/hang"));
    // Two waiting requests, one received on each thread, and a body in full flow make sure that
    // the client is destroyed in the middle of its work.
    ASSERT_TRUE(processUntil([&] { return hanging.load() == 2 && endlessBytes.load() > 0; }));
    http.reset();
    // All three tasks end with the same word, whichever thread was receiving for them.
    EXPECT_EQ(run(std::move(pending)).error, "aborted");
    EXPECT_EQ(run(std::move(streaming)).error, "aborted");
    EXPECT_EQ(run(std::move(onLoop)).error, "aborted");
    EXPECT_TRUE(processUntil([&] { return endlessEnded.load() == 1; })) << "the connection was left open";
}
