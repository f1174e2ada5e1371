// The image cache against a small picture server on loopback: age limits with the
// virtual clock, entity-tag revalidation, refused and oversized downloads, eviction,
// download sharing and the concurrency cap, and the QML image provider.

#include "services/image_cache.h"
#include "services/image_cache_provider.h"
#include "utils/clock.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace lunor;
using namespace std::chrono_literals;

namespace {

// Encodes a plain one-colour picture in memory. The QBuffer writes straight into `bytes`, so the
// array holds the whole PNG once save() returns.
QByteArray png(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A real 7000 x 7000 grey PNG of about 50 KB: 196 MB once decoded to 32 bits, more
// than one picture may take. Written row by row, so making it takes little memory.
const std::string &hugeGreyPicture()
{
    // A function-local static is built on the first call only, and the language makes that safe
    // when several server workers ask at once. Later calls return the same string by reference.
    static const std::string bytes = [] {
        constexpr uint32_t kSide = 7000;
        // Builds one PNG chunk: length, four-letter type, data, CRC, with both numbers in
        // big-endian order. The length counts the data alone, while the CRC covers type and data
        // together; that is why `body` is joined first. An empty IEND therefore has length 0 but
        // still a CRC over its type.
        auto chunk = [](const char *type, const std::string &data) {
            std::string out;
            const uint32_t n = uint32_t(data.size());
            out += char(n >> 24), out += char(n >> 16), out += char(n >> 8), out += char(n);
            const std::string body = std::string(type, 4) + data;
            out += body;
            const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size())));
            out += char(crc >> 24), out += char(crc >> 16), out += char(crc >> 8), out += char(crc);
            return out;
        };
        std::string header;
        // Width, then height, each as four big-endian bytes: 7000 is 0x1B58 and goes out as 00 00
        // 1B 58.
        for (uint32_t v : {kSide, kSide})
            header += char(v >> 24), header += char(v >> 16), header += char(v >> 8), header += char(v);
        // The explicit length 5 is needed because the literal contains zero bytes; without it the
        // string would end after the first byte and the header would be too short.
        header += std::string("\x08\x00\x00\x00\x00", 5); // 8-bit grey

        z_stream z{};
        deflateInit(&z, Z_BEST_SPEED);
        // One row is 7001 bytes: filter type 0 (none) and 7000 pixels of one byte each. The same
        // row is fed in 7000 times, which is why the result compresses so well.
        std::string row(kSide + 1, '\0'); // filter byte, then the pixels
        std::string compressed;
        char out[65536];
        for (uint32_t y = 0; y < kSide; ++y) {
            z.next_in = reinterpret_cast<Bytef *>(row.data());
            z.avail_in = uInt(row.size());
            // Only the last row asks zlib to finish the stream. Until then it may keep input back,
            // so a call can produce no output at all.
            const int flush = y + 1 == kSide ? Z_FINISH : Z_NO_FLUSH;
            // A full output buffer means zlib may have more to give, so deflate runs again with an
            // emptied buffer. Space left over means this row has been taken in completely, and on
            // the last row that the stream is ended.
            do {
                z.next_out = reinterpret_cast<Bytef *>(out);
                z.avail_out = sizeof out;
                deflate(&z, flush);
                compressed.append(out, sizeof out - z.avail_out);
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed)
            + chunk("IEND", "");
    }();
    return bytes;
}

// Where requests for "hold-*" wait until released; shared by servers on several
// loopback addresses (the network layer opens at most six connections per host).
struct HoldGate
{
    // Guards the three fields below, which server workers change while the test thread polls them.
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    int held = 0;
    int mostHeld = 0;

    // Blocks the calling server worker until release() or the time limit. The peak is taken under
    // the same lock as the increment, so no moment with more waiting requests can be missed. The
    // wait gives the mutex up, which lets other workers enter and be counted.
    void hold()
    {
        std::unique_lock lock(mutex);
        mostHeld = std::max(mostHeld, ++held);
        // Bounded, so that a server always stops by itself.
        cv.wait_for(lock, 20s, [this] { return released; });
        --held;
    }
    // Opens the gate for good: `released` is never set back, so later hold() calls pass straight
    // through. Calling it again does no harm, which matters because the test, its drain guard and
    // each server sharing the gate all do so.
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        cv.notify_all();
    }
    int heldNow()
    {
        std::lock_guard lock(mutex);
        return held;
    }
};

// Pictures on a loopback address, each path with its own caching headers. Counts what
// it sends. Stops (and releases held requests) when destroyed.
class PictureServer
{
public:
    // Without a gate argument each server gets a gate of its own. The port is bound before the
    // listening thread starts, so `m_port` is final and url() is usable as soon as the constructor
    // returns.
    explicit PictureServer(const char *host = "127.0.0.1", std::shared_ptr<HoldGate> gate = std::make_shared<HoldGate>())
        : m_host(QString::fromLatin1(host))
        , m_gate(std::move(gate))
        , m_small(png(40, 30, Qt::red).toStdString())
    {
        // The captured group is the bare picture name, which serve() uses to pick its behaviour. A
        // query string is not part of the matched path, so "/img/ten.png?x=1" still counts as
        // "ten".
        m_server.Get(R"(/img/([\w-]+)\.png)", [this](const httplib::Request &req, httplib::Response &res) {
            serve(req, res);
        });
        // Enough workers for every request the cache may hold open, and no idle
        // keep-alive connections to wait for when stopping.
        m_server.new_task_queue = [] { return new httplib::ThreadPool(16); };
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port(host);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // The order matters. Held workers must be let go first, or stopping would have to wait for
    // them; stop() then makes the listening call return, and join() ends the thread before the
    // members it uses are destroyed. Destroying a thread that is still joinable would terminate
    // the program.
    ~PictureServer()
    {
        m_gate->release();
        m_server.stop();
        m_thread.join();
    }

    // Name and query are filled in by one two-argument call, so a "%4" inside the name would not
    // be mistaken for a place marker.
    QUrl url(const char *name, const char *query = "") const
    {
        return QUrl(QStringLiteral("http://%1:%2/img/%3.png%4")
                        .arg(m_host)
                        .arg(m_port)
                        .arg(QString::fromUtf8(name), QString::fromUtf8(query)));
    }

    // Full answers (200) sent for `name`, and 304 answers.
    int downloads(const std::string &name) const
    {
        // Workers write the map while the test reads it. find() is used rather than operator[] so
        // that asking about an unknown name gives 0 without adding an entry.
        std::lock_guard lock(m_mutex);
        auto it = m_downloads.find(name);
        return it == m_downloads.end() ? 0 : it->second;
    }
    int totalDownloads() const
    {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const auto &[name, count] : m_downloads)
            n += count;
        return n;
    }
    int notModified() const { return m_notModified; }
    int requests() const { return m_requests; }

    // Affects only "flaky", which answers 500 while this is set.
    void setFailing(bool failing) { m_failing = failing; }
    // Changes only the entity tag of "week"; the picture bytes stay the same. A cache holding the
    // old tag then gets a full answer instead of a 304.
    void setVersion(int version) { m_version = version; }

private:
    // Runs on the server's worker threads, possibly several at once, so it touches shared state
    // only through atomics or under `m_mutex`. The name alone decides the answer. Each request is
    // counted before it can be held or refused, so requests() includes failures, 304s and requests
    // still waiting.
    void serve(const httplib::Request &req, httplib::Response &res)
    {
        ++m_requests;
        const std::string name = req.matches[1];
        // After the wait a "hold-*" request goes on like an ordinary picture: a week of max-age
        // and one counted download.
        if (name.rfind("hold-", 0) == 0)
            m_gate->hold();
        // This answer and the other early returns below leave before the download counter, so
        // these names appear in requests() but never in downloads().
        if (name == "missing") {
            res.status = 404;
            return;
        }
        if (name == "page") {
            res.set_content("<html><body>Not here</body></html>", "text/html");
            return;
        }
        // A valid PNG with a small body, so it gets past a limit on downloaded bytes and tests the
        // limit on decoded size instead.
        if (name == "bomb") {
            res.set_content(hugeGreyPicture(), "image/png");
            return;
        }
        if (name == "huge") {
            // 21 MB, 22,020,096 bytes, under a picture's content type; the test expects it to be
            // refused for its size with "too_large".
            res.set_content(std::string(21 * 1024 * 1024, 'x'), "image/png");
            return;
        }
        if (name == "flaky" && m_failing) {
            res.status = 500;
            return;
        }
        if (name == "week") {
            // The quotes belong to the tag, so version 1 is sent as "w1" with its quotes and must
            // come back in exactly that form to match. The headers are set before the comparison,
            // so a 304 carries the max-age and the tag too.
            const std::string tag = "\"w" + std::to_string(m_version.load()) + "\"";
            res.set_header("Cache-Control", "public, max-age=604800");
            res.set_header("ETag", tag);
            if (req.get_header_value("If-None-Match") == tag) {
                ++m_notModified;
                res.status = 304;
                return;
            }
        } else if (name == "ten" || name == "flaky") {
            res.set_header("Cache-Control", "max-age=600");
        } else if (name != "plain") {
            // Names with no rule of their own, such as "n1", "large" or "hold-0", also get a week
            // but no entity tag. "plain" falls through with no caching header at all.
            res.set_header("Cache-Control", "max-age=604800");
        }
        {
            // Reached only by full picture answers. The lock covers just the map update, so
            // sending does not hold up other workers.
            std::lock_guard lock(m_mutex);
            ++m_downloads[name];
        }
        res.set_content(name == "large" ? largePicture() : m_small, "image/png");
    }

    const QString m_host;
    const std::shared_ptr<HoldGate> m_gate;
    // 4000 x 3000, made once.
    static const std::string &largePicture()
    {
        static const std::string bytes = png(4000, 3000, Qt::blue).toStdString();
        return bytes;
    }

    const std::string m_small;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;

    // Protects `m_downloads` only; the single values below are atomic instead. It is mutable so
    // that the const counting methods can lock it.
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_downloads;
    std::atomic<int> m_notModified{0};
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_failing{false};
    std::atomic<int> m_version{1};
};

// Runs a task to its end and hands back its value or rethrows its failure
// (QCoro::waitFor never returns from a task that throws).
template <class T>
T runToEnd(QCoro::Task<T> task)
{
    // The locals here are captured by reference in the coroutine below, so this function must not
    // return before that coroutine has ended.
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    // Wraps the task so that a failure is caught and kept instead of escaping from the coroutine.
    // Either way `done` is set and the loop is told to quit.
    auto drive = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            value = co_await std::move(t);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = drive(std::move(task));
    // A task that never suspends, for example one answered at once, has already finished here. Its
    // quit() came before exec() and had no effect, so entering the loop now would wait forever.
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    // Without an error `value` has been set, so it can be dereferenced. Moving it out also allows
    // result types that cannot be copied.
    return std::move(*value);
}

// Turns the expected failure into its short word for comparison. Exceptions of other types pass
// through and fail the test, and a success gives a text that matches none of the expected words.
QString failureOf(AppImageCache &cache, const QUrl &url)
{
    try {
        runToEnd(cache.getFile(url));
    } catch (const ImageCacheError &e) {
        return e.word;
    }
    return QStringLiteral("(no failure)");
}

class ImageCacheHttp : public ::testing::Test
{
protected:
    // The virtual clock is installed before the test body creates a cache. Time in the tests then
    // moves by explicit advance() calls, so hours pass without waiting.
    void SetUp() override { Clock::setInstance(clock); }
    void TearDown() override { Clock::setInstance(nullptr); }

    // Each call uses the same folder within one test, so a second cache finds what the first one
    // stored; the restart test relies on this. The default of 200 objects is far above what the
    // tests store, so eviction happens only where a smaller limit is passed.
    std::unique_ptr<AppImageCache> makeCache(int maxObjects = 200)
    {
        ImageCacheConfig config;
        config.folder = dir.filePath(QStringLiteral("lunorImageCache"));
        config.maxObjects = maxObjects;
        return std::make_unique<AppImageCache>(config);
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    QTemporaryDir dir;
    PictureServer server;
};

} // namespace

TEST_F(ImageCacheHttp, DownloadsAreValidAsTheServerSaysButNeverMoreThanSixHours)
{
    struct Case {
        const char *name;
        std::chrono::seconds validFor;
        bool revalidates; // has an entity tag: refreshed with 304, not downloaded again
    };
    const Case cases[] = {
        {"week", 6h, true},   // a week allowed: 6 hours
        {"ten", 600s, false}, // 10 minutes
        {"plain", 6h, false}, // no caching headers: the default, capped at 6 hours
    };
    auto cache = makeCache();
    for (const Case &c : cases) {
        const QUrl url = server.url(c.name);
        const CachedImageFile first = runToEnd(cache->getFile(url));
        EXPECT_FALSE(first.fromCache) << c.name;
        EXPECT_FALSE(first.bytes.isEmpty()) << c.name;
        ASSERT_TRUE(QFileInfo::exists(first.path)) << c.name;
        EXPECT_EQ(server.downloads(c.name), 1) << c.name;

        // Probes both sides of the limit. For "ten" this makes the entry 599 seconds old and still
        // valid; the later step of 2 seconds makes it 601 and expired.
        clock->advance(c.validFor - 1s);
        const CachedImageFile again = runToEnd(cache->getFile(url));
        EXPECT_TRUE(again.fromCache) << c.name;
        EXPECT_EQ(again.path, first.path) << c.name;
        EXPECT_EQ(server.downloads(c.name), 1) << c.name;

        // Exactly one more request must follow expiry in each case. For "week" it ends in a 304,
        // so the stored file is used and downloads stay at 1; the other two have no tag and
        // download a second time.
        const int before = server.requests();
        clock->advance(2s);
        const CachedImageFile later = runToEnd(cache->getFile(url));
        EXPECT_EQ(server.requests(), before + 1) << c.name;
        EXPECT_EQ(later.fromCache, c.revalidates) << c.name;
        EXPECT_EQ(server.downloads(c.name), c.revalidates ? 1 : 2) << c.name;
        EXPECT_TRUE(QFileInfo::exists(later.path)) << c.name;
    }
    // Only "week" sends an entity tag, so it alone can have produced a 304.
    EXPECT_EQ(server.notModified(), 1);
}

TEST_F(ImageCacheHttp, RevalidationRenewsTheStoredFileUntilThePictureChanges)
{
    auto cache = makeCache();
    const QUrl url = server.url("week");
    const QString path = runToEnd(cache->getFile(url)).path;
    // One second past the six-hour cap, although the server allowed a week.
    clock->advance(6h + 1s);
    EXPECT_TRUE(runToEnd(cache->getFile(url)).fromCache); // 304
    EXPECT_EQ(server.notModified(), 1);

    // The 304 renewed the validity: no request for another 6 hours.
    const int before = server.requests();
    clock->advance(6h - 1s);
    EXPECT_EQ(runToEnd(cache->getFile(url)).path, path);
    EXPECT_EQ(server.requests(), before);

    // A changed picture (a new entity tag) is downloaded again once its time is up.
    server.setVersion(2);
    clock->advance(2s);
    // The entry is now 6 hours and 1 second past its renewal. The cache still offers tag w1, the
    // server is at w2, and so a full answer comes back and the 304 count stays at 1.
    EXPECT_FALSE(runToEnd(cache->getFile(url)).fromCache);
    EXPECT_EQ(server.downloads("week"), 2);
    EXPECT_EQ(server.notModified(), 1);
}

TEST_F(ImageCacheHttp, EntriesSurviveARestartOfTheCache)
{
    const QUrl url = server.url("week");
    // The cache is a temporary, destroyed at the end of this statement. The second one therefore
    // has only the files on disk to work from, and the single request counted below shows that
    // they were enough.
    runToEnd(makeCache()->getFile(url));
    clock->advance(1h);
    const CachedImageFile again = runToEnd(makeCache()->getFile(url));
    EXPECT_TRUE(again.fromCache);
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(ImageCacheHttp, FailedAndOversizedDownloadsAreNotStored)
{
    auto cache = makeCache();
    EXPECT_EQ(failureOf(*cache, server.url("huge")), u"too_large");
    EXPECT_EQ(failureOf(*cache, server.url("missing")), u"status_404");
    EXPECT_EQ(failureOf(*cache, server.url("page")), u"not_an_image");
    EXPECT_EQ(failureOf(*cache, QUrl(QStringLiteral("file:///etc/hostname"))), u"bad_address");
    // Checked after all four refusals, so none of them may leave an entry or a partly written file
    // behind.
    EXPECT_EQ(cache->objectCount(), 0);
    EXPECT_TRUE(QDir(cache->config().folder).isEmpty());
    // Nothing was remembered as a failure: the next request asks again.
    const int before = server.requests();
    EXPECT_EQ(failureOf(*cache, server.url("missing")), u"status_404");
    EXPECT_EQ(server.requests(), before + 1);
}

TEST_F(ImageCacheHttp, TheStoredFileIsServedWhenRefreshingFails)
{
    auto cache = makeCache();
    const QUrl url = server.url("flaky");
    const CachedImageFile first = runToEnd(cache->getFile(url));
    server.setFailing(true);
    // "flaky" allows 10 minutes, so after 11 the cache has to ask again, and this time the server
    // answers 500.
    clock->advance(11min);
    const CachedImageFile stale = runToEnd(cache->getFile(url));
    EXPECT_TRUE(stale.fromCache);
    EXPECT_EQ(stale.path, first.path);
    EXPECT_TRUE(QFileInfo::exists(stale.path));

    // Still expired: the next request tries again, and takes the new download.
    server.setFailing(false);
    EXPECT_FALSE(runToEnd(cache->getFile(url)).fromCache);
    // The first download and the one just made. The 500 in between was not counted.
    EXPECT_EQ(server.downloads("flaky"), 2);
}

TEST_F(ImageCacheHttp, KeepsTheMostRecentlyRequestedAndForgetsUnrequestedFiles)
{
    auto cache = makeCache(3);
    const char *names[] = {"n1", "n2", "n3"};
    for (const char *name : names) {
        runToEnd(cache->getFile(server.url(name)));
        // Gives every request its own time, so the order of last use is unambiguous.
        clock->advance(1s);
    }
    runToEnd(cache->getFile(server.url("n1"))); // n1 is now more recent than n2
    clock->advance(1s);
    runToEnd(cache->getFile(server.url("n4")));
    // Last requests were n2 at 1 s, n3 at 2 s, n1 at 3 s and n4 at 4 s. With room for three, n2 is
    // the oldest and goes, even though n1 was downloaded before it.
    EXPECT_EQ(cache->objectCount(), 3);
    EXPECT_TRUE(QFileInfo::exists(cache->filePathFor(server.url("n1"))));
    EXPECT_FALSE(QFileInfo::exists(cache->filePathFor(server.url("n2"))));
    EXPECT_TRUE(QFileInfo::exists(cache->filePathFor(server.url("n3"))));
    EXPECT_TRUE(QFileInfo::exists(cache->filePathFor(server.url("n4"))));

    // Thirty days without a request: gone (and fetched again when asked for).
    clock->advance(24h * 30 + 1s);
    runToEnd(cache->getFile(server.url("n5")));
    // The request for n5 also cleared out n1, n3 and n4, which had all gone more than 30 days
    // unrequested, so n5 is the only one left.
    EXPECT_EQ(cache->objectCount(), 1);
    EXPECT_FALSE(QFileInfo::exists(cache->filePathFor(server.url("n1"))));
    EXPECT_FALSE(runToEnd(cache->getFile(server.url("n1"))).fromCache);
    EXPECT_EQ(server.downloads("n1"), 2);
}

TEST_F(ImageCacheHttp, OneDownloadPerAddressAndAtMostTenAtOnce)
{
    // Three loopback hosts, so that the network layer's own per-host limit stays out
    // of the way.
    auto gate = std::make_shared<HoldGate>();
    // The servers are built in place in the array, without a move. That is required: their
    // handlers and threads hold `this`, and the mutex and atomics cannot be moved.
    PictureServer hosts[] = {PictureServer("127.0.0.1", gate), PictureServer("127.0.0.2", gate),
                             PictureServer("127.0.0.3", gate)};
    auto cache = makeCache();
    int finished = 0;
    int failed = 0;
    // The coroutine takes the address by value, so that its own copy lasts across suspension.
    // Counters and cache are captured by reference and must outlive every fetch.
    auto fetch = [&](QUrl url) -> QCoro::Task<> {
        try {
            co_await cache->getFile(url);
            ++finished;
        } catch (const ImageCacheError &) {
            ++failed;
        }
    };
    std::vector<QCoro::Task<>> tasks;
    // Whatever happens below, the fetches end before the test's state goes away.
    struct Drain {
        // Declared after the tasks, counters, cache and servers, so it is destroyed before them. A
        // failed ASSERT returns from the test early, and this destructor then still opens the gate
        // and runs the event loop until every fetch has ended.
        HoldGate &gate;
        std::function<bool()> allDone;
        ~Drain()
        {
            gate.release();
            if (!QTest::qWaitFor(allDone, 20000))
                ADD_FAILURE() << "fetches still running";
        }
    } drain{*gate, [&] { return finished + failed == int(tasks.size()); }};

    // Three fetches of one address must share a single download. With the eleven others below that
    // makes 14 fetches but 12 addresses, four on each host and so below the limit of six
    // connections.
    for (int i = 0; i < 3; ++i)
        tasks.push_back(fetch(hosts[0].url("hold-0")));
    for (int i = 1; i < 12; ++i)
        tasks.push_back(fetch(hosts[i % 3].url(QStringLiteral("hold-%1").arg(i).toUtf8().constData())));

    // Waits for the state itself rather than for a fixed time, running the event loop meanwhile.
    // With the gate shut, ten requests stay held and the counts below cannot shift: 12 addresses
    // less 10 active leaves 2 queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->heldNow() == 10; }, 10000));
    EXPECT_EQ(cache->activeDownloads(), 10);
    EXPECT_EQ(cache->queuedDownloads(), 2);

    gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished + failed == 14; }, 10000));
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(hosts[0].downloads("hold-0"), 1);
    EXPECT_EQ(hosts[0].totalDownloads() + hosts[1].totalDownloads() + hosts[2].totalDownloads(), 12);
    // The last two requests also passed through hold() after the release, so the peak would show
    // 11 or 12 if they had started before a slot was free.
    EXPECT_EQ(gate->mostHeld, 10);
    EXPECT_EQ(cache->activeDownloads(), 0);
    EXPECT_EQ(cache->objectCount(), 12);
}

TEST_F(ImageCacheHttp, FilesArePrivateAndNamedByHashAndNoAddressIsStored)
{
    auto cache = makeCache();
    // The query holds recognisable words to search for later. The server ignores it and treats the
    // request as "ten".
    const QUrl url = server.url("ten", "?username=viewer&password=s3cr3t-pass");
    const CachedImageFile file = runToEnd(cache->getFile(url));
    const QFileInfo info(file.path);
    EXPECT_EQ(info.fileName().size(), 64); // SHA-256 in hex
    // The mask keeps the owner, group and other bits and leaves out Qt's separate bits for the
    // current user. Readable and writable by the owner alone is then exactly 0x6000; any group or
    // other bit makes the comparison fail.
    EXPECT_EQ(info.permissions() & QFile::Permissions(0x7077), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QFileInfo(cache->config().folder).permissions() & QFile::Permissions(0x7077),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Starts at the temporary folder rather than the cache folder, so files written beside the
    // cache, hidden ones included, are searched as well.
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        EXPECT_FALSE(content.contains("s3cr3t") || content.contains("127.0.0.1") || content.contains("viewer"))
            << it.filePath().toStdString();
        ++files;
    }
    EXPECT_GE(files, 2); // the picture and the object database
}

TEST_F(ImageCacheHttp, ProviderDecodesBoundedPicturesAndKeepsThemInMemory)
{
    auto cache = makeCache();
    CachedImageProvider provider(cache.get());
    // The memory cache is static and so shared by all providers; clearing it keeps pictures from
    // elsewhere in the process out of the counts below.
    CachedImageProvider::clearMemoryCache();

    struct Result {
        QImage image;
        QString error;
    };
    auto request = [&](const QString &address, QSize size) {
        const QString source = CachedImageProvider::sourceFor(address);
        const QString id = source.isEmpty() ? QString() : source.mid(int(qstrlen("image://cached/")));
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, size));
        QSignalSpy done(response.get(), &QQuickImageResponse::finished);
        // wait() notices only signals that arrive after it starts, so the count is looked at
        // first.
        EXPECT_TRUE(done.count() > 0 || done.wait(10000)) << address.toStdString();
        Result r;
        r.error = response->errorString();
        // The caller owns the returned factory, hence the unique_ptr. If there is none, the image
        // stays null and its size matches none of those expected.
        if (std::unique_ptr<QQuickTextureFactory> factory{response->textureFactory()})
            r.image = factory->image();
        return r;
    };

    const QString large = server.url("large").toString();
    const Result whole = request(large, QSize());
    EXPECT_TRUE(whole.error.isEmpty()) << whole.error.toStdString();
    // With no size requested, the 4000 x 3000 picture is reduced by a factor of 5.
    EXPECT_EQ(whole.image.size(), QSize(800, 600));
    const Result logo = request(large, QSize(120, 80));
    // 120 / 4000 of 3000 is 90, which is more than the 80 asked for; fitting inside the box would
    // have given about 107 x 80.
    EXPECT_EQ(logo.image.size(), QSize(120, 90)); // the width decides
    EXPECT_EQ(server.downloads("large"), 1);

    // Decoded pictures come from memory, even when the disk cache is gone...
    cache->emptyCache();
    EXPECT_EQ(request(large, QSize()).image.size(), QSize(800, 600));
    EXPECT_EQ(server.requests(), 1);
    // ...until the memory cache is cleared.
    CachedImageProvider::clearMemoryCache();
    EXPECT_EQ(request(large, QSize()).image.size(), QSize(800, 600));
    // Both the disk and the memory copy were gone by then, so the server had to send the picture
    // again.
    EXPECT_EQ(server.downloads("large"), 2);

    EXPECT_EQ(request(QString(), QSize()).error, u"empty url");
    EXPECT_EQ(request(QStringLiteral("file:///etc/hostname"), QSize()).error, u"bad_address");
    EXPECT_EQ(request(server.url("missing").toString(), QSize()).error, u"status_404");
    // A small file of a huge picture is refused, not decoded.
    EXPECT_EQ(request(server.url("bomb").toString(), QSize(100, 100)).error, u"not_an_image");
}
