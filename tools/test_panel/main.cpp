// test_panel: a loopback streaming panel for tests and the demo. See README.md.

#include "catalog.h"
#include "media.h"
#include "server.h"
#include "tls.h"
#include "util.h"

#include <httplib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

const char *const kUsage = R"(usage: test_panel [options]
  --port N               http port on 127.0.0.1 (0, the default: a free port)
  --https-port N         https port on 127.0.0.1 (0, the default: a free port)
  --data-dir DIR         where ca.pem and the media cache go (default ~/.cache/lunor-test-panel)
  --media-dir DIR        media cache (default DIR/media of the data dir)
  --size small|large     demo data (default) or 50,000 channels, 150,000 films, 5,000 series, 7 guide days
  --channels N --films N --series N --guide-days N   explicit sizes (after --size)
  --guide-title-bytes N  a hostile guide: 300 programmes a day per generated channel,
                         each with its own title of N bytes
  --seed N               seed of the generated data (default 1)
  --no-media             skip the sample media; stream paths answer 404
  --clock-offset S       serve the guide, account dates and catch-up as if the wall clock read S seconds later
  --exit-on-stdin-eof    stop when standard input closes
Prints "listening on http://127.0.0.1:N", "listening on https://127.0.0.1:M" and
"ca <path>" once it serves, then runs until SIGTERM or SIGINT.
)";

std::atomic<bool> g_stop{false};

bool parseCount(const char *text, int &out)
{
    const int64_t value = panel::toInt(text ? text : "", -1);
    if (value < 0 || value > 10000000)
        return false;
    out = static_cast<int>(value);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int port = 0;
    int httpsPort = 0;
    std::string dataDir;
    std::string mediaDir;
    bool noMedia = false;
    bool exitOnEof = false;
    panel::Sizes sizes;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needValue = [&] {
            if (!value) {
                std::fprintf(stderr, "test_panel: %s needs a value\n%s", arg.c_str(), kUsage);
                std::exit(2);
            }
            ++i;
            return std::string(value);
        };
        auto count = [&](int &into) {
            const std::string text = needValue();
            if (!parseCount(text.c_str(), into)) {
                std::fprintf(stderr, "test_panel: bad number for %s\n", arg.c_str());
                std::exit(2);
            }
        };
        if (arg == "--port") {
            count(port);
        } else if (arg == "--https-port") {
            count(httpsPort);
        } else if (arg == "--data-dir") {
            dataDir = needValue();
        } else if (arg == "--media-dir") {
            mediaDir = needValue();
        } else if (arg == "--size") {
            const std::string size = needValue();
            if (size == "large") {
                sizes.channels = 50000;
                sizes.films = 150000;
                sizes.series = 5000;
                sizes.guideDays = 7;
            } else if (size != "small") {
                std::fprintf(stderr, "test_panel: --size is small or large\n");
                return 2;
            }
        } else if (arg == "--channels") {
            count(sizes.channels);
        } else if (arg == "--films") {
            count(sizes.films);
        } else if (arg == "--series") {
            count(sizes.series);
        } else if (arg == "--guide-days") {
            count(sizes.guideDays);
        } else if (arg == "--guide-title-bytes") {
            count(sizes.guideTitleBytes);
        } else if (arg == "--seed") {
            int seed = 0;
            count(seed);
            sizes.seed = static_cast<uint64_t>(seed);
        } else if (arg == "--clock-offset") {
            const std::string text = needValue();
            char *end = nullptr;
            const long long seconds = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0') {
                std::fprintf(stderr, "test_panel: bad number for %s\n", arg.c_str());
                return 2;
            }
            panel::setWallOffsetSeconds(seconds);
        } else if (arg == "--no-media") {
            noMedia = true;
        } else if (arg == "--exit-on-stdin-eof") {
            exitOnEof = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "test_panel: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (port > 65535 || httpsPort > 65535) {
        std::fprintf(stderr, "test_panel: ports go up to 65535\n");
        return 2;
    }

    namespace fs = std::filesystem;
    if (dataDir.empty()) {
        const char *cache = std::getenv("XDG_CACHE_HOME");
        const char *home = std::getenv("HOME");
        dataDir = cache && *cache ? std::string(cache) + "/lunor-test-panel"
                                  : std::string(home && *home ? home : "/tmp") + "/.cache/lunor-test-panel";
    }
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    dataDir = fs::absolute(dataDir, ec).lexically_normal().string();
    if (mediaDir.empty())
        mediaDir = dataDir + "/media";

    std::signal(SIGPIPE, SIG_IGN);
    // SIGTERM and SIGINT are taken by the main thread below; every other thread starts
    // with them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    panel::MediaLibrary media;
    if (!noMedia) {
        std::string error;
        if (!media.prepare(mediaDir, error)) {
            std::fprintf(stderr, "test_panel: %s\n", error.c_str());
            return 1;
        }
    }

    panel::TestCertificates certificates;
    {
        std::string error;
        if (!panel::makeTestCertificates(dataDir, certificates, error)) {
            std::fprintf(stderr, "test_panel: %s\n", error.c_str());
            return 1;
        }
    }

    const panel::Catalog catalog(sizes);
    panel::Panel handler(catalog, media);
    httplib::Server http;
    httplib::SSLServer https(certificates.leaf, certificates.leafKey);
    if (!https.is_valid()) {
        std::fprintf(stderr, "test_panel: cannot set up TLS\n");
        return 1;
    }
    handler.install(http, false);
    handler.install(https, true);

    // Only SO_REUSEADDR: the library's default adds SO_REUSEPORT, with which a second
    // panel on a taken port would share it silently instead of failing.
    const auto socketOptions = [](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    };
    http.set_socket_options(socketOptions);
    https.set_socket_options(socketOptions);
    auto bind = [](httplib::Server &server, int wanted) {
        if (wanted == 0)
            return server.bind_to_any_port("127.0.0.1");
        return server.bind_to_port("127.0.0.1", wanted) ? wanted : -1;
    };
    const int boundHttp = bind(http, port);
    const int boundHttps = bind(https, httpsPort);
    if (boundHttp <= 0 || boundHttps <= 0) {
        if (boundHttp <= 0)
            std::fprintf(stderr, "test_panel: cannot listen on 127.0.0.1:%d (http): the port is taken or not allowed\n", port);
        if (boundHttps <= 0)
            std::fprintf(stderr, "test_panel: cannot listen on 127.0.0.1:%d (https): the port is taken or not allowed\n",
                         httpsPort);
        return 1;
    }
    handler.setPorts(boundHttp, boundHttps);

    std::thread httpThread([&] { http.listen_after_bind(); });
    std::thread httpsThread([&] { https.listen_after_bind(); });

    std::printf("listening on http://127.0.0.1:%d\n", boundHttp);
    std::printf("listening on https://127.0.0.1:%d\n", boundHttps);
    std::printf("ca %s\n", certificates.caPath.c_str());
    std::fflush(stdout);

    if (exitOnEof) {
        std::thread([] {
            char buffer[256];
            while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            }
            g_stop = true;
        }).detach();
    }

    while (!g_stop) {
        timespec wait{0, 200 * 1000 * 1000};
        if (sigtimedwait(&stopSignals, nullptr, &wait) > 0)
            break;
    }
    http.stop();
    https.stop();
    httpThread.join();
    httpsThread.join();
    std::fflush(stdout);
    std::fflush(stderr);
    // Connections may still be streaming on their own threads; leave without unwinding.
    std::_Exit(0);
}
