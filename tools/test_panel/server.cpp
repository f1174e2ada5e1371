#include "server.h"

#include "png.h"
#include "util.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace panel {

struct RequestContext {
    const httplib::Request &req;
    bool https = false;
    std::string method;
    std::string rawPath;
    std::string rawQuery;
    QueryItems query;
    std::string origin; // scheme://host:port as the client addressed the panel
    std::string range;
    std::string acceptEncoding;
};

namespace {

constexpr const char *kJson = "application/json";
constexpr const char *kPlaylist = "application/vnd.apple.mpegurl";
constexpr const char *kTs = "video/mp2t";
constexpr size_t kPiece = 256 * 1024;
constexpr int64_t kMaxHoldMs = 10 * 60 * 1000; // nothing waits longer than this for a client

// Thrown by a body that is to end abruptly.
struct AbortBody {};

void sleepMs(int64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- the connection under a request ---------------------------------------------------
// cpp-httplib does not hand the socket to a handler; the faults that must act below
// HTTP (drop the connection, notice that the client left) find it by its two ports.

int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

int connectionSocket(const httplib::Request &req)
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (const dirent *entry = ::readdir(dir)) {
        const int fd = static_cast<int>(toInt(entry->d_name, -1));
        struct stat st{};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0)
            continue;
        if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) {
            found = fd;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool peerClosed(int fd)
{
    pollfd p{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
        return true;
    char c;
    return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Waits up to ms; false as soon as the client has gone.
bool holdConnection(int fd, int64_t ms)
{
    const int64_t end = monotonicMillis() + std::min(ms, kMaxHoldMs);
    while (monotonicMillis() < end) {
        if (fd >= 0 && peerClosed(fd))
            return false;
        sleepMs(std::min<int64_t>(50, std::max<int64_t>(1, end - monotonicMillis())));
    }
    return true;
}

void dropConnection(int fd, bool reset)
{
    if (fd < 0)
        return;
    if (reset) {
        linger lingerOption{1, 0}; // close with RST, like a refused connection
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof lingerOption);
    }
    ::shutdown(fd, SHUT_RDWR);
}

// ---- bodies ------------------------------------------------------------------------------

void settle(Reply &reply)
{
    // Small bodies go out with a Content-Length like a plain panel's; large ones stay
    // streamed.
    if (!reply.stream)
        return;
    std::string buffer;
    bool more = true;
    while (more && buffer.size() < (1u << 20))
        more = reply.stream(buffer);
    if (!more) {
        reply.body = std::move(buffer);
        reply.stream = nullptr;
        return;
    }
    auto prefix = std::make_shared<std::string>(std::move(buffer));
    reply.stream = [prefix, rest = std::move(reply.stream)](std::string &out) {
        if (!prefix->empty()) {
            out += *prefix;
            prefix->clear();
            return true;
        }
        return rest(out);
    };
}

Chunker gzipChunker(Chunker source)
{
    struct State {
        z_stream z{};
        bool sourceDone = false;
        bool finished = false;
        ~State() { deflateEnd(&z); }
    };
    auto state = std::make_shared<State>();
    deflateInit2(&state->z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    return [state, source = std::move(source)](std::string &out) {
        if (state->finished)
            return false;
        std::string input;
        if (!state->sourceDone)
            state->sourceDone = !source(input);
        z_stream &z = state->z;
        z.next_in = reinterpret_cast<Bytef *>(input.data());
        z.avail_in = static_cast<uInt>(input.size());
        const int flush = state->sourceDone ? Z_FINISH : Z_NO_FLUSH;
        char buffer[64 * 1024];
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            rc = deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (rc == Z_STREAM_END)
            state->finished = true;
        return !state->finished;
    };
}

std::string gzipText(const std::string &text)
{
    return drain(gzipChunker([text, done = false](std::string &out) mutable {
        if (!done)
            out += text;
        done = true;
        return false;
    }));
}

bool acceptsGzip(const std::string &acceptEncoding)
{
    size_t pos = 0;
    while (pos <= acceptEncoding.size()) {
        size_t end = acceptEncoding.find(',', pos);
        if (end == std::string::npos)
            end = acceptEncoding.size();
        std::string item = acceptEncoding.substr(pos, end - pos);
        item.erase(0, item.find_first_not_of(" \t"));
        const std::string name = toLower(item.substr(0, item.find(';')));
        const bool refused = item.find("q=0") != std::string::npos && item.find("q=0.") == std::string::npos;
        if ((name.find("gzip") == 0) && !refused)
            return true;
        pos = end + 1;
    }
    return false;
}

Chunker endlessFiller()
{
    return [](std::string &out) {
        static const std::string line = "lunor test panel: this body does not end\n";
        while (out.size() < 64 * 1024)
            out += line;
        return true;
    };
}

std::string garbage(size_t size, uint64_t seed)
{
    std::string out(size, '\0');
    uint64_t h = seed;
    for (size_t i = 0; i < size; i += 8) {
        h = mix(h);
        std::memcpy(out.data() + i, &h, std::min<size_t>(8, size - i));
    }
    return out;
}

void toBodyForm(Reply &reply, size_t cap)
{
    if (reply.stream) {
        std::string body;
        while (body.size() < cap && reply.stream(body)) {
        }
        reply.body = std::move(body);
        reply.stream = nullptr;
    } else if (reply.provider) {
        std::string body;
        while (body.size() < std::min(reply.length, cap)) {
            std::string piece;
            if (!reply.provider(body.size(), reply.length - body.size(), piece) || piece.empty())
                break;
            body += piece;
        }
        reply.body = std::move(body);
        reply.provider = nullptr;
        reply.length = 0;
    }
}

void replaceBody(Reply &reply, std::string body)
{
    reply.body = std::move(body);
    reply.stream = nullptr;
    reply.provider = nullptr;
    reply.length = 0;
    reply.ranges = false;
}

// A body of known length served from memory by a provider, so that it can be cut short
// or slowed down while its Content-Length stays whole.
void toProviderForm(Reply &reply)
{
    if (reply.provider || reply.stream)
        return;
    auto body = std::make_shared<std::string>(std::move(reply.body));
    reply.body.clear();
    reply.length = body->size();
    reply.provider = [body](size_t offset, size_t length, std::string &out) {
        out.append(*body, offset, std::min(length, kPiece));
        return true;
    };
}

void applyFault(const Fault &fault, Reply &reply)
{
    if (fault.latin1) {
        toBodyForm(reply, 64u << 20);
        reply.body = utf8ToLatin1(reply.body);
    }
    if (!fault.contentType.empty())
        reply.contentType = fault.contentType;
    if (fault.charset) {
        std::string mime = reply.contentType.substr(0, reply.contentType.find(';'));
        while (!mime.empty() && mime.back() == ' ')
            mime.pop_back();
        reply.contentType = *fault.charset == "none" ? mime : mime + "; charset=" + *fault.charset;
    }
    if (fault.body == "nonjson") {
        replaceBody(reply, "<<this is not JSON>> {\"status\": ");
    } else if (fault.body == "html") {
        replaceBody(reply, "<!DOCTYPE html>\n<html><head><title>Service Unavailable</title></head>"
                           "<body><h1>Service Unavailable</h1><p>The server is busy.</p></body></html>\n");
        if (fault.contentType.empty())
            reply.contentType = "text/html; charset=utf-8";
    } else if (fault.body == "refusal") {
        replaceBody(reply, R"({"status":"err","msg":"temporarily_unavailable"})");
        if (fault.contentType.empty())
            reply.contentType = "application/json";
    } else if (fault.body == "empty") {
        replaceBody(reply, {});
    } else if (fault.body == "garbage") {
        replaceBody(reply, garbage(64 * 1024, 7));
    } else if (fault.body == "endless") {
        replaceBody(reply, {});
        reply.stream = endlessFiller();
    } else if (fault.body == "truncated") {
        // The head promises the whole body; half of it comes, then the connection closes.
        if (reply.stream) {
            reply.stream = [source = reply.stream, calls = 0](std::string &out) mutable {
                if (calls++ > 0)
                    throw AbortBody{}; // a chunked body without its end mark
                std::string piece;
                source(piece);
                out += piece.substr(0, std::max<size_t>(1, piece.size() / 2));
                return true;
            };
        } else {
            toProviderForm(reply);
            const size_t half = reply.length / 2;
            reply.provider = [source = reply.provider, half](size_t offset, size_t length, std::string &out) {
                if (offset >= half)
                    return false;
                if (!source(offset, std::min(length, half - offset), out))
                    return false;
                if (out.size() > half - offset)
                    out.resize(half - offset);
                return true;
            };
        }
    } else if (fault.body == "halved") {
        // The first half of the body as it would be sent (after compression), as a
        // complete answer of that length: a gzip body then lacks its stream end.
        toBodyForm(reply, 64u << 20);
        std::string half = reply.body.substr(0, reply.body.size() / 2);
        replaceBody(reply, std::move(half));
    } else if (fault.body == "trickle") {
        const size_t bytes = static_cast<size_t>(fault.trickleBytes);
        const int64_t ms = fault.trickleMs;
        if (reply.stream) {
            reply.stream = [source = reply.stream, bytes, ms, buffer = std::string(), more = true,
                            first = true](std::string &out) mutable {
                if (!first)
                    sleepMs(ms);
                first = false;
                while (buffer.size() < bytes && more)
                    more = source(buffer);
                out += buffer.substr(0, bytes);
                buffer.erase(0, bytes);
                return more || !buffer.empty();
            };
        } else {
            toProviderForm(reply);
            reply.provider = [source = reply.provider, bytes, ms](size_t offset, size_t length, std::string &out) {
                if (offset > 0)
                    sleepMs(ms);
                if (!source(offset, std::min(length, bytes), out))
                    return false;
                if (out.size() > bytes)
                    out.resize(bytes);
                return true;
            };
        }
    }
    if (fault.status)
        reply.status = fault.status;
    for (const auto &header : fault.headers)
        reply.headers.push_back(header);
}

// Range: one range of the forms a-b, a- and -n. Anything else is left to the full body.
void applyRange(const std::string &header, Reply &reply)
{
    if (header.empty() || reply.status != 200 || !reply.ranges || !startsWith(header, "bytes="))
        return;
    const std::string rangeSet = header.substr(6);
    if (rangeSet.find(',') != std::string::npos)
        return;
    const size_t dash = rangeSet.find('-');
    if (dash == std::string::npos)
        return;
    auto position = [](const std::string &digits) { // -1: absent, -2: not a number
        if (digits.empty())
            return int64_t{-1};
        if (digits.find_first_not_of("0123456789") != std::string::npos)
            return int64_t{-2};
        return toInt(digits, -2);
    };
    const int64_t a = position(rangeSet.substr(0, dash));
    const int64_t b = position(rangeSet.substr(dash + 1));
    if (a == -2 || b == -2 || (a < 0 && b < 0) || (a >= 0 && b >= 0 && b < a))
        return;

    if (reply.stream) {
        // A live body: only a prefix can be asked for (the one-byte probe).
        if (a != 0 || b < 0)
            return;
        std::string prefix;
        bool more = true;
        while (more && prefix.size() < static_cast<size_t>(b) + 1)
            more = reply.stream(prefix);
        const bool whole = !more && prefix.size() <= static_cast<size_t>(b) + 1;
        const size_t total = prefix.size();
        prefix.resize(std::min(prefix.size(), static_cast<size_t>(b) + 1));
        reply.stream = nullptr;
        reply.body = prefix;
        reply.status = 206;
        reply.headers.emplace_back("Content-Range", "bytes 0-" + std::to_string(prefix.size() - 1) + "/" +
                                                        (whole ? std::to_string(total) : std::string("*")));
        return;
    }

    const auto total = static_cast<int64_t>(reply.provider ? reply.length : reply.body.size());
    int64_t first = a;
    int64_t last = b;
    if (a < 0) { // the last b bytes
        first = std::max<int64_t>(0, total - b);
        last = total - 1;
    } else if (b < 0 || b >= total) {
        last = total - 1;
    }
    if (first >= total || (a < 0 && b == 0)) {
        replaceBody(reply, {});
        reply.status = 416;
        reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
        return;
    }
    reply.status = 206;
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                    std::to_string(total));
    const auto size = static_cast<size_t>(last - first + 1);
    if (reply.provider) {
        reply.provider = [source = reply.provider, first = static_cast<size_t>(first)](
                             size_t offset, size_t length, std::string &out) { return source(offset + first, length, out); };
        reply.length = size;
    } else {
        reply.body = reply.body.substr(static_cast<size_t>(first), size);
    }
}

void emit(Reply &reply, httplib::Response &res)
{
    res.status = reply.status;
    for (const auto &[name, value] : reply.headers)
        res.set_header(name, value);
    httplib::ContentProviderResourceReleaser releaser;
    if (reply.onDone)
        releaser = [done = reply.onDone](bool) { done(); };
    if (reply.stream) {
        res.set_chunked_content_provider(
            reply.contentType,
            [stream = reply.stream](size_t, httplib::DataSink &sink) {
                std::string out;
                bool more = false;
                try {
                    more = stream(out);
                } catch (const AbortBody &) {
                    return false; // ends the connection without the end mark
                }
                if (!out.empty() && !sink.write(out.data(), out.size()))
                    return false;
                if (!more)
                    sink.done();
                return true;
            },
            releaser);
    } else if (reply.provider && reply.length > 0) {
        res.set_content_provider(
            reply.length, reply.contentType,
            [provider = reply.provider](size_t offset, size_t length, httplib::DataSink &sink) {
                std::string out;
                if (!provider(offset, length, out) || out.empty())
                    return false;
                return sink.write(out.data(), std::min(out.size(), length));
            },
            releaser);
    } else {
        res.set_content(reply.body, reply.contentType);
        if (reply.onDone)
            reply.onDone();
    }
}

void notFound(Reply &reply, const std::string &what = "not found")
{
    reply.status = 404;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = what + "\n";
    reply.ranges = false;
}

void refuse(Reply &reply, int status, const std::string &reason)
{
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = "refused: " + (reason.empty() ? std::string("no reason") : reason) + "\n";
    reply.ranges = false;
    if (!reason.empty())
        reply.headers.emplace_back("x-sablewave-reason", reason);
}

// "<digits>.<ext>" → id and extension.
bool splitIdExt(const std::string &name, int64_t &id, std::string &ext)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    id = toInt(name.substr(0, dot), -1);
    ext = name.substr(dot + 1);
    return id >= 0 && !ext.empty();
}

bool validTimeshiftStart(const std::string &text)
{
    // YYYY-MM-DD:HH-MM
    if (text.size() != 16)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        if (i == 4 || i == 7 || i == 13 ? c != '-' : i == 10 ? c != ':' : !digit)
            return false;
    }
    return true;
}

const char *const kVariantTracks[] = {"v0", "v1", "v2", "v3"};
const char *const kVariantResolutions[] = {"256x144", "426x240", "512x288", "640x360"};
const int kVariantBandwidths[] = {800000, 1400000, 2800000, 5000000};

} // namespace

Panel::Panel(const Catalog &catalog, const MediaLibrary &media)
    : m_catalog(catalog), m_guide(catalog), m_media(media), m_extensions(catalog), m_originMs(nowMillis() - 120000)
{
}

void Panel::setPorts(int httpPort, int httpsPort)
{
    m_httpPort = httpPort;
    m_httpsPort = httpsPort;
}

void Panel::install(httplib::Server &server, bool https)
{
    // One connection, one thread: endless and held-open bodies never starve the others.
    class ThreadPerConnection : public httplib::TaskQueue
    {
    public:
        void enqueue(std::function<void()> fn) override { std::thread(std::move(fn)).detach(); }
        void shutdown() override {}
    };
    server.new_task_queue = [] { return new ThreadPerConnection; };
    server.set_keep_alive_max_count(1000);
    server.set_payload_max_length(16u << 20);
    const std::string any = R"([\s\S]*)";
    auto handler = [this, https](const httplib::Request &req, httplib::Response &res) { handle(req, res, https); };
    server.Get(any, handler);
    server.Post(any, handler);
    server.Put(any, handler);
    server.Delete(any, handler);
    server.Patch(any, handler);
    server.Options(any, handler);
}

void Panel::handle(const httplib::Request &req, httplib::Response &res, bool https)
{
    RequestContext ctx{req, false, {}, {}, {}, {}, {}, {}, {}};
    ctx.https = https;
    ctx.method = req.method;
    const size_t q = req.target.find('?');
    ctx.rawPath = req.target.substr(0, q);
    ctx.rawQuery = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    ctx.query = parseQuery(ctx.rawQuery);
    std::string host = req.get_header_value("Host");
    if (host.empty())
        host = "127.0.0.1:" + std::to_string(https ? m_httpsPort : m_httpPort);
    ctx.origin = (https ? "https://" : "http://") + host;
    ctx.range = req.get_header_value("Range");
    ctx.acceptEncoding = req.get_header_value("Accept-Encoding");

    if (startsWith(ctx.rawPath, "/__control") || startsWith(ctx.rawPath, "/__log")) {
        control(ctx, res);
        return;
    }

    LogEntry entry;
    entry.timeMs = nowMillis();
    entry.scheme = https ? "https" : "http";
    entry.method = req.method;
    entry.target = req.target;
    for (const auto &[name, value] : req.headers) {
        const std::string key = toLower(name);
        auto it = std::find_if(entry.headers.begin(), entry.headers.end(), [&](const auto &h) { return h.first == key; });
        if (it == entry.headers.end())
            entry.headers.emplace_back(key, value);
        else
            it->second += ", " + value;
    }
    entry.body = req.body;
    const int64_t seq = m_control.logRequest(std::move(entry));

    // The panel answers ranges and content encodings itself, byte-exact, so that probes
    // and injected faults see precisely what a route produced. The request object is
    // the library's own non-const one, handed to us as const.
    auto &own = const_cast<httplib::Request &>(req);
    own.ranges.clear();
    own.headers.erase("Accept-Encoding");

    bool hang = false;
    int64_t downUntil = 0;
    if (m_control.isDown(nowMillis(), hang, downUntil)) {
        const int fd = connectionSocket(req);
        if (hang)
            holdConnection(fd, downUntil - nowMillis());
        m_control.setLogStatus(seq, -1);
        dropConnection(fd, !hang);
        return;
    }

    const std::optional<Fault> fault = m_control.takeFault(ctx.method, ctx.rawPath, ctx.rawQuery);
    if (fault && (fault->drop || fault->delayMs > 0)) {
        const int fd = connectionSocket(req);
        if (fault->drop || !holdConnection(fd, fault->delayMs)) {
            m_control.setLogStatus(seq, -1);
            dropConnection(fd, false);
            return;
        }
    }

    Reply reply;
    route(ctx, reply);
    applyRange(ctx.range, reply);
    if (fault)
        applyFault(*fault, reply);
    emit(reply, res);
    m_control.setLogStatus(seq, reply.status);
}

void Panel::control(const RequestContext &ctx, httplib::Response &res)
{
    auto answer = [&](int status, const std::string &json) {
        res.status = status;
        res.set_content(json, kJson);
    };
    auto bad = [&](const std::string &message) { answer(400, R"({"error":)" + jsonString(message) + "}"); };
    const std::string &path = ctx.rawPath;

    if (path == "/__log" && (ctx.method == "GET" || ctx.method == "HEAD"))
        return answer(200, m_control.logJson(queryValue(ctx.query, "prefix")));
    if (ctx.method != "POST")
        return answer(405, R"({"error":"use POST"})");
    if (path == "/__log/clear") {
        m_control.clearLog();
        return answer(200, R"({"status":"ok"})");
    }
    if (path == "/__control/reset") {
        m_control.reset();
        m_extensions.reset();
        return answer(200, R"({"status":"ok"})");
    }
    if (path == "/__control/qr") {
        std::string error, latest;
        if (!m_extensions.control(ctx.query, latest, error))
            return bad(error);
        return answer(200, R"({"status":"ok","latest":)" + latest + "}");
    }
    if (path == "/__control/account") {
        std::string error;
        if (!m_extensions.accountControl(ctx.query, error))
            return bad(error);
        return answer(200, R"({"status":"ok"})");
    }
    if (path == "/__control/fault") {
        Fault fault;
        std::string error;
        if (!parseFault(ctx.query, fault, error))
            return bad(error);
        return answer(200, R"({"status":"ok","id":)" + std::to_string(m_control.addFault(std::move(fault))) + "}");
    }
    if (path == "/__control/down") {
        const int64_t seconds = toInt(queryValue(ctx.query, "seconds"), -1);
        const std::string mode = queryValue(ctx.query, "mode", "refuse");
        if (seconds < 0 || seconds > 3600 || (mode != "refuse" && mode != "hang"))
            return bad("down needs seconds=0..3600 and mode=refuse|hang");
        m_control.setDown(nowMillis() + seconds * 1000, mode == "hang");
        return answer(200, R"({"status":"ok"})");
    }
    if (path == "/__control/stream") {
        const int64_t id = toInt(queryValue(ctx.query, "id"), -1);
        const std::string mode = queryValue(ctx.query, "mode");
        static const char *const modes[] = {"normal", "refuse", "notfound", "endless", "garbage",
                                            "stall",  "frozen", "novariants", "shape"};
        if (id < 0 || std::find(std::begin(modes), std::end(modes), mode) == std::end(modes))
            return bad("stream needs id and a known mode");
        if (mode == "normal") {
            m_control.setStreamSwitch(id, std::nullopt);
        } else {
            StreamSwitch sw;
            sw.mode = mode;
            sw.status = static_cast<int>(toInt(queryValue(ctx.query, "status", "403"), 403));
            sw.reason = queryValue(ctx.query, "reason", "MAX_CONNECTIONS");
            sw.frozenAtMs = nowMillis();
            sw.shape = queryValue(ctx.query, "size");
            if (sw.status < 400 || sw.status > 599)
                return bad("a refusal needs a status of 400 or more");
            if (mode == "shape" && !MediaLibrary::knownShape(sw.shape))
                return bad("shape needs size=640x360|640x266|640x400|640x270|480x480|720x576");
            m_control.setStreamSwitch(id, sw);
        }
        return answer(200, R"({"status":"ok"})");
    }
    if (path == "/__control/limit") {
        const std::string user = queryValue(ctx.query, "user");
        const int64_t max = toInt(queryValue(ctx.query, "max"), -1);
        if (user.empty() || max < 0)
            return bad("limit needs user and max (0 lifts it)");
        m_control.setUserLimit(user, static_cast<int>(max));
        return answer(200, R"({"status":"ok"})");
    }
    if (path == "/__control/xmltv") {
        m_control.setForceGzip(queryValue(ctx.query, "gzip") == "1");
        return answer(200, R"({"status":"ok"})");
    }
    answer(404, R"({"error":"unknown control path"})");
}

void Panel::route(const RequestContext &ctx, Reply &reply)
{
    const std::string &path = ctx.rawPath;
    if (path == "/" || path.empty()) {
        reply.body = "Lunor test panel\n";
        return;
    }
    if (path == "/player_api.php")
        return playerApi(ctx, reply);
    if (path == "/xmltv.php")
        return xmltv(ctx, reply);
    if (startsWith(path, "/live/") || startsWith(path, "/movie/") || startsWith(path, "/series/") ||
        startsWith(path, "/timeshift/"))
        return stream(ctx, reply);
    if (startsWith(path, "/img/"))
        return image(ctx, reply);
    if (startsWith(path, "/epg/"))
        return externalGuide(ctx, reply);
    if (startsWith(path, "/qr/") || startsWith(path, "/app/")) {
        if (ctx.method != "POST") {
            reply.status = 405;
            reply.body = "use POST\n";
            reply.ranges = false;
            return;
        }
        if (startsWith(path, "/qr/"))
            return m_extensions.qr(path, ctx.req.body, reply);
        return m_extensions.app(path, ctx.req.body, reply);
    }
    notFound(reply);
}

void Panel::playerApi(const RequestContext &ctx, Reply &reply)
{
    reply.contentType = kJson;
    const Account *account = nullptr;
    switch (m_extensions.authenticate(queryValue(ctx.query, "username"), queryValue(ctx.query, "password"), &account)) {
    case AuthResult::Rejected:
        reply.status = 403;
        reply.body = R"({"user_info":{"auth":0}})";
        return;
    case AuthResult::UnknownUser:
        reply.status = 401;
        reply.body = R"({"user_info":{"auth":0}})";
        return;
    case AuthResult::WrongPassword:
        reply.body = R"({"user_info":{"auth":0}})";
        return;
    case AuthResult::Ok:
        break;
    }
    const int64_t now = nowEpoch();
    const std::string action = queryValue(ctx.query, "action");
    const std::string category = queryValue(ctx.query, "category_id");
    if (account->empty && (action == "get_live_streams" || action == "get_vod_streams" || action == "get_series"))
        reply.body = "[]";
    else if (action.empty())
        reply.body = m_catalog.userAndServerInfo(*account, m_extensions.password(*account), m_extensions.status(*account),
                                                 m_extensions.expDate(*account), now, m_httpPort, m_httpsPort);
    else if (action == "get_live_streams")
        reply.stream = m_catalog.liveStreams(ctx.origin, category, account->lineUp);
    else if (action == "get_live_categories")
        reply.body = m_catalog.liveCategories(account->lineUp);
    else if (action == "get_vod_streams")
        reply.stream = m_catalog.vodStreams(ctx.origin, category, account->lineUp);
    else if (action == "get_vod_categories")
        reply.body = m_catalog.vodCategories(account->lineUp);
    else if (action == "get_series")
        reply.stream = m_catalog.seriesList(ctx.origin, category, account->lineUp);
    else if (action == "get_series_categories")
        reply.body = m_catalog.seriesCategories(account->lineUp);
    else if (action == "get_series_info")
        reply.body = m_catalog.seriesInfo(ctx.origin, toInt(queryValue(ctx.query, "series_id"), -1), account->lineUp);
    else if (action == "get_simple_data_table")
        reply.body = m_guide.simpleDataTable(toInt(queryValue(ctx.query, "stream_id"), -1), now, account->lineUp);
    else
        reply.body = "[]";
    settle(reply);
}

void Panel::xmltv(const RequestContext &ctx, Reply &reply)
{
    const Account *account = nullptr;
    switch (m_extensions.authenticate(queryValue(ctx.query, "username"), queryValue(ctx.query, "password"), &account)) {
    case AuthResult::Rejected:
        reply.status = 403;
        reply.body.clear();
        return;
    case AuthResult::UnknownUser:
    case AuthResult::WrongPassword:
        reply.status = 401;
        reply.body.clear();
        return;
    case AuthResult::Ok:
        break;
    }
    reply.contentType = "application/xml; charset=utf-8";
    const bool gzip = m_control.forceGzip() || acceptsGzip(ctx.acceptEncoding);
    const int64_t now = nowEpoch();
    const LineUp lineUp = account->lineUp;
    const std::string key = ctx.origin + "|" + std::to_string(now - ((now % 1800) + 1800) % 1800) + "|" +
                            (lineUp == LineUp::Tidy ? "tidy" : "awkward");
    std::shared_ptr<const std::string> body;
    bool made = false;
    {
        std::lock_guard<std::mutex> lock(m_guideMutex);
        auto found = std::find_if(m_guideDocuments.begin(), m_guideDocuments.end(),
                                  [&](const GuideDocument &document) { return document.key == key; });
        if (found == m_guideDocuments.end()) {
            if (m_guideDocuments.size() >= 4) // http and https of the same half hour, each line-up
                m_guideDocuments.erase(m_guideDocuments.begin());
            GuideDocument document;
            document.key = key;
            document.plain = std::make_shared<const std::string>(drain(m_guide.xmltv(ctx.origin, now, lineUp)));
            m_guideDocuments.push_back(std::move(document));
            found = std::prev(m_guideDocuments.end());
            made = true;
        }
        if (gzip && !found->gzip) {
            found->gzip = std::make_shared<const std::string>(gzipText(*found->plain));
            made = true;
        }
        body = gzip ? found->gzip : found->plain;
    }
    if (gzip)
        reply.headers.emplace_back("Content-Encoding", "gzip");
    reply.headers.emplace_back("x-panel-guide", made ? "made" : "cached");
    reply.length = body->size();
    reply.provider = [body](size_t offset, size_t length, std::string &out) {
        out.append(*body, offset, std::min(length, kPiece));
        return true;
    };
}

void Panel::stream(const RequestContext &ctx, Reply &reply)
{
    const std::vector<std::string> segments = pathSegments(ctx.rawPath);
    if (segments.size() < 4)
        return notFound(reply);
    const std::string &kind = segments[0];
    const Account *account = nullptr;
    switch (m_extensions.authenticate(segments[1], segments[2], &account)) {
    case AuthResult::Rejected:
        return refuse(reply, 403, "blocked");
    case AuthResult::UnknownUser:
    case AuthResult::WrongPassword:
        reply.status = 401;
        reply.body = "unauthorized\n";
        reply.ranges = false;
        return;
    case AuthResult::Ok:
        break;
    }
    if (m_extensions.expired(*account))
        return refuse(reply, 403, "expired");

    // Which item, and which form of it.
    int64_t id = -1;
    std::string ext;
    std::string track;
    int64_t sequence = -1;
    int minutes = 0;
    if (kind == "timeshift") {
        if (segments.size() != 6 || !splitIdExt(segments[5], id, ext) || !validTimeshiftStart(segments[4]))
            return notFound(reply);
        minutes = static_cast<int>(toInt(segments[3], -1));
        if (minutes < 1)
            return notFound(reply);
    } else if (segments.size() == 4) {
        if (!splitIdExt(segments[3], id, ext))
            return notFound(reply);
    } else if (kind == "live" && segments.size() == 5 && endsWith(segments[4], ".m3u8")) {
        id = toInt(segments[3], -1);
        track = segments[4].substr(0, segments[4].size() - 5);
    } else if (kind == "live" && segments.size() == 6 && endsWith(segments[5], ".ts")) {
        id = toInt(segments[3], -1);
        track = segments[4];
        sequence = toInt(segments[5].substr(0, segments[5].size() - 3), -1);
        if (sequence < 0 || sequence > 1000000000000LL)
            return notFound(reply);
    } else {
        return notFound(reply);
    }

    std::optional<ChannelInfo> channel;
    if (kind == "live" || kind == "timeshift") {
        channel = m_catalog.channelById(id, account->lineUp);
        if (!channel)
            return notFound(reply);
    } else if ((kind == "movie" && !m_catalog.isFilm(id)) || (kind == "series" && !m_catalog.isEpisode(id))) {
        return notFound(reply);
    }

    std::optional<StreamSwitch> sw = m_control.streamSwitch(id);
    if (!sw && kind == "live" && id == Catalog::kRefusedChannelId)
    {
        sw = StreamSwitch{};
        sw->mode = "refuse";
        sw->reason = Catalog::kRefusedReason;
    }
    if (sw && sw->mode == "refuse")
        return refuse(reply, sw->status, sw->reason);
    if (sw && sw->mode == "notfound")
        return notFound(reply);
    if (sw && sw->mode == "endless") {
        reply.contentType = kTs;
        reply.stream = endlessFiller();
        reply.ranges = false;
        return;
    }
    if (sw && sw->mode == "garbage") {
        reply.contentType = kTs;
        reply.body = garbage(256 * 1024, static_cast<uint64_t>(id));
        reply.ranges = false;
        return;
    }
    if (!m_media.ready())
        return notFound(reply, "no media (the panel runs with --no-media)");

    if (sw && sw->mode == "shape")
        return file(m_media.shapePath(sw->shape), "video/mp4", reply);
    if (kind == "movie" || kind == "series")
        return file(ext == "mkv" ? m_media.mkvPath() : m_media.mp4Path(),
                    ext == "mkv" ? "video/x-matroska" : "video/mp4", reply);
    if (kind == "timeshift")
        return timeshift(ctx, *channel, minutes, ext, reply);
    if (sequence >= 0)
        return hlsSegment(track, sequence, reply);
    if (!track.empty())
        return hlsVariant(ctx, track, reply);
    if (ext == "m3u8")
        return hlsMaster(ctx, *channel, reply);
    if (ext == "ts")
        return liveTs(ctx, *channel, account->name, reply);
    notFound(reply);
}

void Panel::liveTs(const RequestContext &ctx, const ChannelInfo &channel, const std::string &user, Reply &reply)
{
    if (!m_control.claimLiveSlot(user))
        return refuse(reply, 403, "MAX_CONNECTIONS");
    reply.onDone = [this, user] { m_control.releaseLiveSlot(user); };
    reply.contentType = kTs;

    const TsClip &clip = m_media.liveClip(channel.mediaSlot);
    const double bytesPerMs = static_cast<double>(clip.data.size()) / (kLoopSeconds * 1000.0);
    const auto burst = static_cast<size_t>(bytesPerMs * 2000); // two seconds at once, to start fast
    const std::optional<StreamSwitch> sw = m_control.streamSwitch(channel.streamId);
    const bool stall = sw && sw->mode == "stall";
    const int fd = stall ? connectionSocket(ctx.req) : -1;

    struct State {
        int64_t loop = 0;
        size_t pos = 0;
        size_t sent = 0;
        int64_t startMs = monotonicMillis();
    };
    auto state = std::make_shared<State>();
    reply.stream = [&clip, state, bytesPerMs, burst, stall, fd](std::string &out) {
        const int64_t elapsed = monotonicMillis() - state->startMs;
        if (stall && state->sent >= burst) {
            // Stops sending but keeps the connection, until the client leaves.
            if (elapsed > kMaxHoldMs || fd < 0 || peerClosed(fd))
                return false;
            sleepMs(100);
            return true;
        }
        const auto allowed = static_cast<size_t>(static_cast<double>(burst) + bytesPerMs * static_cast<double>(elapsed));
        if (state->sent >= allowed) {
            sleepMs(40);
            return true;
        }
        size_t want = std::min(allowed - state->sent, kPiece);
        want = std::max<size_t>(kTsPacket, want - want % kTsPacket);
        const size_t take = std::min(want, clip.data.size() - state->pos);
        const size_t at = out.size();
        out.append(clip.data, state->pos, take);
        retimeTs(out.data() + at, take, state->loop, clip);
        state->pos += take;
        state->sent += take;
        if (state->pos >= clip.data.size()) {
            state->pos = 0;
            ++state->loop;
        }
        return true;
    };
}

double Panel::hlsElapsed(int64_t streamId) const
{
    const std::optional<StreamSwitch> sw = m_control.streamSwitch(streamId);
    const int64_t at = sw && sw->mode == "frozen" ? sw->frozenAtMs : nowMillis();
    return static_cast<double>(at - m_originMs) / 1000.0;
}

void Panel::hlsMaster(const RequestContext &ctx, const ChannelInfo &channel, Reply &reply)
{
    reply.contentType = kPlaylist;
    const std::optional<StreamSwitch> sw = m_control.streamSwitch(channel.streamId);
    std::string &m = reply.body;
    m = "#EXTM3U\n#EXT-X-VERSION:4\n";
    if (sw && sw->mode == "novariants")
        return;
    const std::string id = std::to_string(channel.streamId);
    // Absolute variant addresses repeat the master's own path, credentials as received.
    const std::string absolute = ctx.origin + ctx.rawPath.substr(0, ctx.rawPath.rfind('/') + 1) + id + "/";
    if (channel.altAudio || queryValue(ctx.query, "audio") == "separate") {
        m += "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"eng\",DEFAULT=YES,AUTOSELECT=YES,"
             "URI=\"" + id + "/a_eng.m3u8\"\n";
        m += "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",LANGUAGE=\"ger\",DEFAULT=NO,AUTOSELECT=YES,"
             "URI=\"" + id + "/a_ger.m3u8\"\n";
        m += "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=426x240,CODECS=\"avc1.42c01e,mp4a.40.2\",AUDIO=\"aud\"\n" +
             id + "/x0.m3u8\n";
        m += "#EXT-X-STREAM-INF:BANDWIDTH=2800000,RESOLUTION=640x360,CODECS=\"avc1.42c01e,mp4a.40.2\",AUDIO=\"aud\"\n" +
             absolute + "x1.m3u8\n";
        return;
    }
    for (int v = 0; v < 4; ++v) {
        m += "#EXT-X-STREAM-INF:";
        if (v == 0)
            m += "AVERAGE-BANDWIDTH=700000,";
        m += "BANDWIDTH=" + std::to_string(kVariantBandwidths[v]) + ",RESOLUTION=" + kVariantResolutions[v];
        if (v != 1)
            m += ",CODECS=\"avc1.42c01e,mp4a.40.2\"";
        m += "\n";
        m += (v % 2 == 0 ? id + "/" : absolute) + kVariantTracks[v] + ".m3u8\n";
    }
    // A line without BANDWIDTH, after the others.
    m += "#EXT-X-STREAM-INF:RESOLUTION=256x144\n" + id + "/v0.m3u8?variant=resolution-only\n";
}

void Panel::hlsVariant(const RequestContext &ctx, const std::string &trackName, Reply &reply)
{
    const HlsTrack *track = m_media.track(trackName);
    if (!track)
        return notFound(reply);
    const std::vector<std::string> segments = pathSegments(ctx.rawPath);
    const int64_t streamId = toInt(segments[3], -1);
    const int64_t current = track->sequenceAt(hlsElapsed(streamId));
    const int64_t last = std::max<int64_t>(0, current - 1); // the segment on air is not complete yet
    const int64_t first = std::max<int64_t>(0, last - 5);
    double longest = 0;
    for (const HlsSegment &segment : track->segments)
        longest = std::max(longest, segment.seconds);

    std::string &p = reply.body;
    p = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(static_cast<int>(std::ceil(longest))) +
        "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    char line[64];
    for (int64_t seq = first; seq <= last; ++seq) {
        std::snprintf(line, sizeof line, "#EXTINF:%.6f,\n", track->segment(seq).seconds);
        p += line;
        p += trackName + "/" + std::to_string(seq) + ".ts\n";
    }
    reply.contentType = kPlaylist;
}

void Panel::hlsSegment(const std::string &trackName, int64_t sequence, Reply &reply)
{
    const HlsTrack *track = m_media.track(trackName);
    if (!track)
        return notFound(reply);
    const HlsSegment &segment = track->segment(sequence);
    reply.body = segment.clip.data;
    const auto loop = sequence / static_cast<int64_t>(track->segments.size());
    retimeTs(reply.body.data(), reply.body.size(), loop, segment.clip);
    reply.contentType = kTs;
}

void Panel::timeshift(const RequestContext &ctx, const ChannelInfo &channel, int minutes, const std::string &ext,
                      Reply &reply)
{
    if (channel.archiveDays <= 0)
        return notFound(reply, "no catch-up on this channel");
    minutes = std::min(minutes, 1440);
    if (ext == "m3u8") {
        // A finished recording: the 512x288 variant's segments, as a VOD playlist.
        const HlsTrack *track = m_media.track("v2");
        const std::vector<std::string> raw = rawPathSegments(ctx.rawPath);
        const std::string base = ctx.origin + "/live/" + raw[1] + "/" + raw[2] + "/" +
                                 std::to_string(channel.streamId) + "/v2/";
        const int64_t count = std::clamp<int64_t>(minutes * 30, 1, 1800);
        std::string &p = reply.body;
        p = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:3\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
        char line[64];
        for (int64_t seq = 0; seq < count; ++seq) {
            std::snprintf(line, sizeof line, "#EXTINF:%.6f,\n", track->segment(seq).seconds);
            p += line;
            p += base + std::to_string(seq) + ".ts\n";
        }
        p += "#EXT-X-ENDLIST\n";
        reply.contentType = kPlaylist;
        return;
    }
    if (ext != "ts")
        return notFound(reply);
    // The channel's clip, looped for the programme's length, as one finite, seekable file.
    const TsClip &clip = m_media.liveClip(channel.mediaSlot);
    const size_t size = clip.data.size();
    const auto loops = static_cast<size_t>(std::clamp<int64_t>((minutes * 60 + 15) / 16, 1, 270));
    reply.contentType = kTs;
    reply.headers.emplace_back("Accept-Ranges", "bytes");
    reply.length = loops * size;
    reply.provider = [&clip, size](size_t offset, size_t length, std::string &out) {
        const auto loop = static_cast<int64_t>(offset / size);
        const size_t within = offset % size;
        const size_t packetStart = within - within % kTsPacket;
        const size_t end = std::min(size, packetStart + kPiece - kPiece % kTsPacket); // whole packets only
        std::string piece = clip.data.substr(packetStart, end - packetStart);
        retimeTs(piece.data(), piece.size(), loop, clip);
        out.append(piece, within - packetStart, std::min(length, piece.size() - (within - packetStart)));
        return true;
    };
}

void Panel::file(const std::string &path, const std::string &contentType, Reply &reply)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) {
        if (fd >= 0)
            ::close(fd);
        return notFound(reply);
    }
    auto handle = std::shared_ptr<int>(new int(fd), [](int *p) {
        ::close(*p);
        delete p;
    });
    reply.contentType = contentType;
    reply.headers.emplace_back("Accept-Ranges", "bytes");
    reply.length = static_cast<size_t>(st.st_size);
    reply.provider = [handle](size_t offset, size_t length, std::string &out) {
        std::string buffer(std::min(length, kPiece), '\0');
        const ssize_t n = ::pread(*handle, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n <= 0)
            return false;
        out.append(buffer, 0, static_cast<size_t>(n));
        return true;
    };
}

void Panel::image(const RequestContext &ctx, Reply &reply)
{
    const std::string name = ctx.rawPath.substr(5);
    if (!endsWith(name, ".png") || name.size() > 200 || name.find('/') != std::string::npos)
        return notFound(reply);
    if (startsWith(name, "missing"))
        return notFound(reply);
    const bool huge = startsWith(name, "huge");
    const bool poster = startsWith(name, "film");

    std::shared_ptr<const std::string> png;
    {
        std::lock_guard lock(m_imageMutex);
        const auto it = m_images.find(name);
        if (it != m_images.end())
            png = it->second;
    }
    if (!png) {
        png = std::make_shared<const std::string>(makePng(name, huge ? 4000 : poster ? 120 : 128, huge ? 3000 : poster ? 180 : 128));
        std::lock_guard lock(m_imageMutex);
        if (m_images.size() < 5000)
            m_images.emplace(name, png);
    }
    char tag[40];
    std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(hashText(*png)));
    reply.headers.emplace_back("ETag", tag);
    if (startsWith(name, "short"))
        reply.headers.emplace_back("Cache-Control", "max-age=600");
    else if (!startsWith(name, "nocache"))
        reply.headers.emplace_back("Cache-Control", "max-age=604800");
    const std::string match = ctx.req.get_header_value("If-None-Match");
    if (!match.empty() && (match == "*" || match.find(tag) != std::string::npos)) {
        reply.status = 304;
        reply.ranges = false;
        return;
    }
    reply.contentType = "image/png";
    reply.body = *png;
}

void Panel::externalGuide(const RequestContext &ctx, Reply &reply)
{
    const std::string name = ctx.rawPath.substr(5);
    auto redirect = [&](int status, const std::string &location) {
        reply.status = status;
        reply.headers.emplace_back("Location", location);
        reply.body = "moved\n";
        reply.ranges = false;
    };
    if (name == "small.xml" || name == "gzip.xml" || name == "hang.xml") {
        if (name == "hang.xml" && !holdConnection(connectionSocket(ctx.req), 30000))
            return notFound(reply); // the client has gone; nobody reads this
        reply.contentType = "application/xml; charset=utf-8";
        reply.body = m_guide.smallXmltv(ctx.origin, nowEpoch());
        if (name == "gzip.xml") {
            reply.body = gzipText(reply.body);
            reply.headers.emplace_back("Content-Encoding", "gzip");
        }
    } else if (name == "moved-abs.xml") {
        redirect(301, ctx.origin + "/epg/small.xml");
    } else if (name == "moved-rel.xml") {
        redirect(302, "small.xml");
    } else if (name == "moved-root.xml") {
        redirect(302, "/epg/small.xml");
    } else if (name == "to-html.xml") {
        redirect(302, "/epg/page.html");
    } else if (name == "twice.xml") {
        redirect(302, "moved-rel.xml"); // a second redirect behind the first
    } else if (name == "to-file.xml") {
        redirect(302, "file:///etc/hostname");
    } else if (name == "page.html") {
        reply.contentType = "text/html; charset=utf-8";
        // HTML as browsers take it, not well-formed XML (unclosed <meta> and <br>).
        reply.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Not a guide</title></head>"
                     "<body>Hello<br>world</body></html>\n";
    } else {
        notFound(reply);
    }
}

} // namespace panel
