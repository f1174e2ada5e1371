#include "panel_fixture.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace lunor::test {

namespace {

#ifndef LUNOR_TEST_PANEL_BIN
#define LUNOR_TEST_PANEL_BIN ""
#endif
#ifndef LUNOR_TEST_MEDIA_DIR
#define LUNOR_TEST_MEDIA_DIR ""
#endif

// The environment wins over the build's default.
std::string setting(const char *envName, const char *builtIn)
{
    const char *value = std::getenv(envName);
    return value && *value ? value : builtIn;
}

std::string percentEncode(std::string_view text, bool query)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        const bool keep = alnum || c == '-' || c == '_' || c == '.' || c == '~' ||
                          (!query && (c == '!' || c == '*' || c == '\'' || c == '(' || c == ')'));
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else if (query && c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

int parsePort(const std::string &line, const std::string &prefix)
{
    if (line.rfind(prefix, 0) != 0)
        return 0;
    return std::atoi(line.c_str() + prefix.size());
}

} // namespace

std::string PanelLogEntry::header(const std::string &lowerCaseName) const
{
    const auto it = headers.find(lowerCaseName);
    return it == headers.end() ? std::string() : it->second;
}

TestPanel::TestPanel(PanelOptions options)
{
    const std::string binary = setting("LUNOR_TEST_PANEL_BIN", LUNOR_TEST_PANEL_BIN);
    if (binary.empty() || ::access(binary.c_str(), X_OK) != 0)
        throw std::runtime_error("test_panel not found at '" + binary + "' (set LUNOR_TEST_PANEL_BIN)");

    std::string dirTemplate = (std::filesystem::temp_directory_path() / "lunor-panel-XXXXXX").string();
    if (!::mkdtemp(dirTemplate.data()))
        throw std::runtime_error("cannot make a data folder for the test panel");
    m_dataDir = dirTemplate;

    std::vector<std::string> args = {binary, "--port", "0", "--data-dir", m_dataDir, "--exit-on-stdin-eof"};
    if (options.media) {
        const std::string media = setting("LUNOR_TEST_MEDIA_DIR", LUNOR_TEST_MEDIA_DIR);
        if (!media.empty()) {
            args.push_back("--media-dir");
            args.push_back(media);
        }
    } else {
        args.push_back("--no-media");
    }
    if (options.clockOffsetSeconds != 0) {
        args.push_back("--clock-offset");
        args.push_back(std::to_string(options.clockOffsetSeconds));
    }
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());

    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    if (rc != 0) {
        stop();
        throw std::runtime_error("cannot start the test panel");
    }
    m_pid = pid;

    // The panel prints its two addresses and the CA path once it serves. Making the
    // media the first time takes a while (another test process may be making it).
    const auto limit = std::chrono::seconds(options.media ? 280 : 30);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string buffer;
    while (m_httpPort == 0 || m_httpsPort == 0 || m_caPath.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            stop();
            throw std::runtime_error("the test panel did not start in time");
        }
        pollfd p{m_stdout, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000))) <= 0)
            continue;
        char chunk[512];
        const ssize_t n = ::read(m_stdout, chunk, sizeof chunk);
        if (n <= 0) {
            stop();
            throw std::runtime_error("the test panel exited before it served (see its messages above)");
        }
        buffer.append(chunk, static_cast<size_t>(n));
        size_t newline;
        while ((newline = buffer.find('\n')) != std::string::npos) {
            const std::string line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            if (int port = parsePort(line, "listening on http://127.0.0.1:"))
                m_httpPort = port;
            else if (int securePort = parsePort(line, "listening on https://127.0.0.1:"))
                m_httpsPort = securePort;
            else if (line.rfind("ca ", 0) == 0)
                m_caPath = line.substr(3);
        }
    }
}

TestPanel::TestPanel(const Running &running)
{
    std::istringstream in(running.address);
    in >> m_httpPort >> m_httpsPort;
    std::getline(in >> std::ws, m_caPath);
    if (m_httpPort <= 0 || m_httpsPort <= 0 || m_caPath.empty())
        throw std::runtime_error("not a panel address: '" + running.address + "'");
}

std::string TestPanel::address() const
{
    return std::to_string(m_httpPort) + ' ' + std::to_string(m_httpsPort) + ' ' + m_caPath;
}

TestPanel::~TestPanel()
{
    stop();
}

void TestPanel::stop()
{
    if (m_stdin >= 0) {
        ::close(m_stdin); // the panel stops when its input closes
        m_stdin = -1;
    }
    if (m_pid > 0) {
        bool exited = false;
        for (int i = 0; i < 100 && !exited; ++i) {
            exited = ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            if (!exited)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (i == 50)
                ::kill(m_pid, SIGTERM);
        }
        if (!exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    if (m_stdout >= 0) {
        ::close(m_stdout);
        m_stdout = -1;
    }
    if (!m_dataDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dataDir, ec);
        m_dataDir.clear();
    }
}

std::string TestPanel::post(const std::string &target) const
{
    httplib::Client client("127.0.0.1", m_httpPort);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_url_encode(false); // the target is encoded already
    const auto result = client.Post(target.c_str());
    if (!result)
        throw std::runtime_error("control call failed: " + httplib::to_string(result.error()));
    if (result->status != 200)
        throw std::runtime_error("control call refused: " + result->body);
    return result->body;
}

void TestPanel::fault(const PanelFault &f)
{
    std::string target = "/__control/fault?";
    auto add = [&](const char *name, const std::string &value) {
        if (target.back() != '?')
            target += '&';
        target += std::string(name) + "=" + queryEncode(value);
    };
    if (!f.prefix.empty())
        add("prefix", f.prefix);
    if (!f.path.empty())
        add("path", f.path);
    if (!f.method.empty())
        add("method", f.method);
    if (!f.query.empty())
        add("query", f.query);
    if (f.times > 0)
        add("times", std::to_string(f.times));
    if (f.status)
        add("status", std::to_string(f.status));
    if (f.delayMs)
        add("delay_ms", std::to_string(f.delayMs));
    if (f.drop)
        add("drop", "1");
    if (!f.body.empty())
        add("body", f.body);
    if (f.trickleBytes)
        add("trickle_bytes", std::to_string(f.trickleBytes));
    if (f.trickleMs)
        add("trickle_ms", std::to_string(f.trickleMs));
    if (!f.contentType.empty())
        add("content_type", f.contentType);
    if (f.charset)
        add("charset", *f.charset);
    if (f.latin1)
        add("encode", "latin1");
    for (const auto &[name, value] : f.headers)
        add("header", name + ": " + value);
    post(target);
}

void TestPanel::reset()
{
    post("/__control/reset");
}

void TestPanel::down(int seconds, bool hang)
{
    post("/__control/down?seconds=" + std::to_string(seconds) + "&mode=" + (hang ? "hang" : "refuse"));
}

void TestPanel::streamMode(int64_t streamId, const std::string &mode, int status, const std::string &reason)
{
    post("/__control/stream?id=" + std::to_string(streamId) + "&mode=" + queryEncode(mode) +
         "&status=" + std::to_string(status) + "&reason=" + queryEncode(reason));
}

void TestPanel::streamShape(int64_t streamId, const std::string &size)
{
    post("/__control/stream?id=" + std::to_string(streamId) + "&mode=shape&size=" + queryEncode(size));
}

void TestPanel::userLimit(const std::string &user, int maxLiveStreams)
{
    post("/__control/limit?user=" + queryEncode(user) + "&max=" + std::to_string(maxLiveStreams));
}

void TestPanel::forceXmltvGzip(bool on)
{
    post(std::string("/__control/xmltv?gzip=") + (on ? "1" : "0"));
}

void TestPanel::expirePairings()
{
    post("/__control/qr?expire=1");
}

void TestPanel::pairingDeviceLimit(bool reached)
{
    post(std::string("/__control/qr?device_limit=") + (reached ? "1" : "0"));
}

void TestPanel::accountEndsIn(int64_t seconds, const std::string &user)
{
    post("/__control/account?user=" + queryEncode(user) + "&ends_in=" + std::to_string(seconds));
}

void TestPanel::accountExtension(bool on)
{
    post(std::string("/__control/account?extension=") + (on ? "1" : "0"));
}

std::vector<PanelLogEntry> TestPanel::log(const std::string &pathPrefix) const
{
    httplib::Client client("127.0.0.1", m_httpPort);
    client.set_read_timeout(10);
    client.set_url_encode(false);
    const auto result = client.Get(("/__log?prefix=" + queryEncode(pathPrefix)).c_str());
    if (!result || result->status != 200)
        throw std::runtime_error("cannot read the panel's request log");
    const QJsonArray entries =
        QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).array();
    std::vector<PanelLogEntry> out;
    for (const QJsonValue &value : entries) {
        const QJsonObject o = value.toObject();
        PanelLogEntry entry;
        entry.seq = o.value(QStringLiteral("seq")).toInteger();
        entry.scheme = o.value(QStringLiteral("scheme")).toString().toStdString();
        entry.method = o.value(QStringLiteral("method")).toString().toStdString();
        entry.target = o.value(QStringLiteral("target")).toString().toStdString();
        entry.path = o.value(QStringLiteral("path")).toString().toStdString();
        entry.query = o.value(QStringLiteral("query")).toString().toStdString();
        entry.body = o.value(QStringLiteral("body")).toString().toStdString();
        entry.status = o.value(QStringLiteral("status")).toInt();
        const QJsonObject headers = o.value(QStringLiteral("headers")).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            entry.headers[it.key().toStdString()] = it.value().toString().toStdString();
        out.push_back(std::move(entry));
    }
    return out;
}

void TestPanel::clearLog()
{
    post("/__log/clear");
}

std::string TestPanel::pathEncode(std::string_view text)
{
    return percentEncode(text, false);
}

std::string TestPanel::queryEncode(std::string_view text)
{
    return percentEncode(text, true);
}

std::string TestPanel::apiTarget(std::string_view user, std::string_view password,
                                 const std::vector<std::pair<std::string, std::string>> &fields)
{
    std::string target = "/player_api.php?username=" + queryEncode(user) + "&password=" + queryEncode(password);
    for (const auto &[name, value] : fields)
        target += "&" + queryEncode(name) + "=" + queryEncode(value);
    return target;
}

std::string TestPanel::streamTarget(std::string_view kind, std::string_view user, std::string_view password,
                                    std::string_view tail)
{
    return "/" + std::string(kind) + "/" + pathEncode(user) + "/" + pathEncode(password) + "/" + std::string(tail);
}

} // namespace lunor::test
