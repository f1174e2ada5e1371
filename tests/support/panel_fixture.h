// TestPanel: starts tools/test_panel for one test (or one suite) and drives its control
// plane. The process runs on loopback with a data folder of its own, stops when the
// object dies (and by itself if the test process dies first), and shares one media cache
// per build tree.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lunor::test {

// Accounts of the panel. The demo account sees the tidy line-up a newcomer sees; the
// test accounts below see the awkward shapes (blank and repeated numbers, channels
// without a guide, odd guide entries, ...).
inline constexpr const char *kDemoUser = "demo";
inline constexpr const char *kDemoPassword = "lunor-demo";
// The awkward line-up with every account right: the account most tests use.
inline constexpr const char *kEdgeUser = "edge";
inline constexpr const char *kEdgePassword = "edge-pass";
// Name and password holding "/", "%", "+", "&", "'", a space and non-ASCII letters.
inline constexpr const char *kAwkwardUser = "j\xC3\xBCrgen d\xC3\xB6/%+&";
inline constexpr const char *kAwkwardPassword = "s3cr/t %+& '\xC3\xA9";
inline constexpr const char *kExpiredUser = "expired";          // exp_date in the past; streams refused "expired"
inline constexpr const char *kExpiredPassword = "expired-pass";
inline constexpr const char *kNoExpiryUser = "forever";         // exp_date null, max_connections "3.0"
inline constexpr const char *kNoExpiryPassword = "forever-pass";
inline constexpr const char *kRejectedUser = "banned";          // 403 everywhere; streams refused "blocked"
inline constexpr const char *kRejectedPassword = "banned-pass";
inline constexpr const char *kEmptyUser = "empty";            // no channels, films or series
inline constexpr const char *kEmptyPassword = "lunor-demo";

// Demo ids.
inline constexpr int64_t kFirstChannelId = 101;   // channels 101..113
inline constexpr int64_t kRefusedChannelId = 113; // always 403 + x-sablewave-reason MAX_CONNECTIONS
inline constexpr int64_t kAltAudioChannelId = 110; // HLS master with separate audio renditions
inline constexpr int64_t kMkvFilmId = 2001;       // "mkv": two audio languages, a titled track, subtitles
inline constexpr int64_t kMp4FilmId = 2002;       // "mp4", faststart

struct PanelOptions {
    bool media = false;                 // false: --no-media (stream paths answer 404)
    std::vector<std::string> extraArgs; // e.g. {"--channels", "50000"}
    int64_t clockOffsetSeconds = 0;     // --clock-offset: the guide of another hour
};

// An injected fault (POST /__control/fault). prefix or path is required.
struct PanelFault {
    std::string prefix;      // raw path prefix, e.g. "/player_api.php"
    std::string path;        // raw path, exact, e.g. "/"
    std::string method;      // "GET", "HEAD", ...; empty: any
    std::string query;       // text the raw query must contain, e.g. "action=get_live_streams"
    int times = 0;           // 0: until reset
    int status = 0;          // 0: keep the route's status
    int delayMs = 0;         // before the answer; ends early when the client leaves
    bool drop = false;       // close the connection without answering
    std::string body;        // "", "truncated", "halved", "nonjson", "html", "refusal", "empty", "endless", "trickle", "garbage"
    int trickleBytes = 0;    // "trickle": bytes per step (default 16)
    int trickleMs = 0;       // "trickle": pause between steps (default 200)
    std::string contentType; // replaces the Content-Type
    std::optional<std::string> charset; // replaces its charset ("none" removes it)
    bool latin1 = false;     // body re-encoded as ISO-8859-1
    std::vector<std::pair<std::string, std::string>> headers; // added response headers
};

struct PanelLogEntry {
    int64_t seq = 0;
    std::string scheme; // "http" or "https"
    std::string method;
    std::string target; // raw path and query exactly as received
    std::string path;   // raw path
    std::string query;  // raw query
    std::map<std::string, std::string> headers; // lower-case names
    std::string body;
    int status = 0;     // 0: not answered yet; -1: connection dropped

    std::string header(const std::string &lowerCaseName) const;
};

class TestPanel
{
public:
    // Starts the panel and waits (bounded) until it serves. Throws std::runtime_error
    // when it cannot start.
    explicit TestPanel(PanelOptions options = {});
    // Another process's panel, driven through its control plane but not owned: it keeps
    // running when this object dies. The owner's `address()` is the text to pass.
    struct Running {
        std::string address;
    };
    explicit TestPanel(const Running &running);
    std::string address() const;
    ~TestPanel();
    TestPanel(const TestPanel &) = delete;
    TestPanel &operator=(const TestPanel &) = delete;

    std::string httpOrigin() const { return "http://127.0.0.1:" + std::to_string(m_httpPort); }
    std::string httpsOrigin() const { return "https://127.0.0.1:" + std::to_string(m_httpsPort); }
    int httpPort() const { return m_httpPort; }
    int httpsPort() const { return m_httpsPort; }
    std::string caPath() const { return m_caPath; }
    std::string dataDir() const { return m_dataDir; }

    // Control plane; each throws std::runtime_error when the panel refuses the call.
    void fault(const PanelFault &fault);
    void reset(); // faults, switches, down state, limits, QR sessions, account changes (not the log)
    void down(int seconds, bool hang = false);     // refuse (RST) or hold every request for a while
    void streamMode(int64_t streamId, const std::string &mode, int status = 403,
                    const std::string &reason = "MAX_CONNECTIONS"); // see tools/test_panel/README.md
    // Every address of the stream serves an 8-s MP4 of that frame shape ("640x266",
    // "720x576" with 16:15 pixels, ...; see tools/test_panel/README.md).
    void streamShape(int64_t streamId, const std::string &size);
    void userLimit(const std::string &user, int maxLiveStreams); // 0 lifts it
    void forceXmltvGzip(bool on);
    void expirePairings();                  // every QR pairing session runs out now
    void pairingDeviceLimit(bool reached);  // QR approvals answer "device_limit_reached"
    // The account's subscription ends `seconds` from now (negative: it has ended).
    void accountEndsIn(int64_t seconds, const std::string &user = kEdgeUser);
    // Without the account extension every /app/ path answers 404.
    void accountExtension(bool on);

    std::vector<PanelLogEntry> log(const std::string &pathPrefix = {}) const;
    void clearLog();

    // Encodings as the client writes them: path component and query field.
    static std::string pathEncode(std::string_view text);
    static std::string queryEncode(std::string_view text);
    // "/player_api.php?username=…&password=…[&name=value…]", query-field encoded.
    static std::string apiTarget(std::string_view user, std::string_view password,
                                 const std::vector<std::pair<std::string, std::string>> &fields = {});
    // "/<kind>/<user>/<password>/<tail>", path encoded.
    static std::string streamTarget(std::string_view kind, std::string_view user, std::string_view password,
                                    std::string_view tail);

private:
    std::string post(const std::string &target) const;
    void stop();

    int m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    std::string m_caPath;
    std::string m_dataDir;
};

} // namespace lunor::test
