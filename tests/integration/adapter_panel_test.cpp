// The backend adapter and the service pipeline against the test panel over HTTPS:
// status mappings of the panel requests, redirects, the probe, the list cache on the
// virtual clock, the exact encodings in the panel's request log, the named operations
// with and without a session, revocation and the offline flag.

#include "providers/connectivity_notifier.h"
#include "services/api_service.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "services/session_guard.h"
#include "support/panel_fixture.h"
#include "utils/clock.h"
#include "utils/http.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <variant>

using namespace lunor;
using namespace std::chrono_literals;
using test::PanelFault;
using test::TestPanel;

namespace {

// A task started now and run until it ends (or until the test gives up on it).
template <class T>
class Running {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    explicit Running(QCoro::Task<T> task)
        : m_state(std::make_shared<State>())
    {
        m_runner = drive(m_state, std::move(task));
    }
    bool finished() const { return m_state->done; }
    // Waits (on the event loop, at most 30 s of real time) and hands back the result or
    // rethrows the failure.
    T result()
    {
        if (!m_state->done) {
            QEventLoop loop;
            m_state->loop = &loop;
            QTimer::singleShot(30s, &loop, &QEventLoop::quit);
            loop.exec();
            m_state->loop = nullptr;
        }
        if (!m_state->done)
            throw std::runtime_error("task did not finish");
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<T>)
            return *m_state->value;
    }

private:
    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool done = false;
        QEventLoop *loop = nullptr;
    };
    static QCoro::Task<> drive(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                state->value.emplace();
            } else {
                state->value = co_await task;
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        if (state->loop)
            state->loop->quit();
    }
    std::shared_ptr<State> m_state;
    QCoro::Task<> m_runner;
};

template <class T>
T run(QCoro::Task<T> task)
{
    return Running<T>(std::move(task)).result();
}

// The word of the failure a task ends with; empty when it succeeds.
template <class T>
std::string failureWord(QCoro::Task<T> task)
{
    try {
        run(std::move(task));
    } catch (const ApiException &error) {
        return error.code().toStdString();
    } catch (const HttpError &error) {
        return error.word.toStdString();
    } catch (const PanelReplyError &error) {
        return error.word.toStdString();
    }
    return {};
}

Json parsed(const std::string &text)
{
    return Json::parse(QByteArrayView(text.data(), qsizetype(text.size()))).value_or(Json());
}

QString qs(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Every log line written while it lives.
class LogCapture {
public:
    LogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("lunor.*=true"));
        std::lock_guard lock(mutex());
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString text() const
    {
        std::lock_guard lock(mutex());
        return lines().join('\n');
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard lock(mutex());
        lines() << message;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler m_previous = nullptr;
};

class AdapterPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<TestPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        panel().reset();
        HttpClient::setTestCaFile(QString::fromStdString(panel().caPath()));
        SablewaveBackend::resetForTests();
        ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel().httpsOrigin()))));
        SessionGuard::resetForTests();
        ConnectivityNotifier::instance().resetForTests();
        LocalStorage::resetForTests();
        run(LocalStorage::init(m_dir.path()));
        panel().clearLog();
    }

    void TearDown() override
    {
        Clock::setInstance(nullptr);
        SablewaveBackend::resetForTests();
        SablewaveBackend::setOriginForTests(QUrl());
        HttpClient::setTestCaFile(QString());
        LocalStorage::resetForTests();
    }

    static TestPanel &panel() { return *s_panel; }

    // Stores the session token of these credentials, as a sign-in does.
    static void storeSession(const QString &user, const QString &password)
    {
        run(LocalStorage::setToken(SablewaveBackend::token(user, password)));
        SessionGuard::clearReported();
    }

    static std::shared_ptr<VirtualClock> useVirtualClock()
    {
        auto clock = std::make_shared<VirtualClock>();
        Clock::setInstance(clock);
        return clock;
    }

    static std::size_t requests(const std::string &prefix = "/") { return panel().log(prefix).size(); }

    // Once the panel holds the request, `pending` ends exactly when `deadline` of
    // virtual time has passed.
    template <class T>
    static void expectEndsAt(VirtualClock &clock, Running<T> &pending, const std::string &prefix,
                             std::chrono::milliseconds deadline)
    {
        QElapsedTimer waited;
        waited.start();
        while (requests(prefix) == 0 && !waited.hasExpired(10'000))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_GT(requests(prefix), 0u);
        clock.advance(deadline - 1ms);
        EXPECT_FALSE(pending.finished());
        clock.advance(1ms);
        ASSERT_TRUE(pending.finished());
    }

    static QString demoToken() { return SablewaveBackend::token("edge", "edge-pass"); }

private:
    static inline std::unique_ptr<TestPanel> s_panel;
    QTemporaryDir m_dir;
};

// A fault of the test panel on a path prefix, spelled out step by step.
class Fault {
public:
    explicit Fault(std::string prefix) { m_fault.prefix = std::move(prefix); }
    Fault &query(std::string text) { return set(&PanelFault::query, std::move(text)); }
    Fault &times(int n) { return set(&PanelFault::times, n); }
    Fault &status(int code) { return set(&PanelFault::status, code); }
    Fault &delay(int ms) { return set(&PanelFault::delayMs, ms); }
    Fault &drop() { return set(&PanelFault::drop, true); }
    Fault &body(std::string mode) { return set(&PanelFault::body, std::move(mode)); }
    Fault &contentType(std::string type) { return set(&PanelFault::contentType, std::move(type)); }
    Fault &charset(std::string name) { return set(&PanelFault::charset, std::optional<std::string>(std::move(name))); }
    Fault &latin1() { return set(&PanelFault::latin1, true); }
    Fault &header(std::string name, std::string value)
    {
        m_fault.headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    operator PanelFault() const { return m_fault; }
    const PanelFault &get() const { return m_fault; }

private:
    template <class M, class V>
    Fault &set(M PanelFault::*member, V value)
    {
        m_fault.*member = std::move(value);
        return *this;
    }
    PanelFault m_fault;
};

SwEpisode episodeOf(const QString &id, const QString &extension)
{
    SwEpisode episode;
    episode.id = id;
    episode.extension = extension;
    return episode;
}

using AdapterRequests = AdapterPanel;
using AdapterOperations = AdapterPanel;

} // namespace

// --- Panel requests ---------------------------------------------------------------------

TEST_F(AdapterRequests, GetStatusAndBodyMappings)
{
    const QUrl demo = SablewaveBackend::api("edge", "edge-pass");
    EXPECT_TRUE(SablewaveBackend::authOk(run(SablewaveBackend::get(demo))));

    // Rejected credentials, whatever the body.
    for (int status : {401, 403}) {
        panel().reset();
        panel().fault(Fault("/player_api.php").status(status));
        EXPECT_EQ(run(SablewaveBackend::get(demo)).serialize(), R"({"user_info":{"auth":0}})") << status;
    }
    // Any other status: the JSON body, whatever its type.
    panel().reset();
    panel().fault(Fault("/player_api.php").status(500));
    const Json empty = run(SablewaveBackend::get(SablewaveBackend::api("edge", "edge-pass", {{"action", "no_such_action"}})));
    EXPECT_TRUE(empty.isArray());
    EXPECT_EQ(empty.size(), 0u);

    struct BadBody {
        PanelFault fault;
        std::string word;
    };
    const std::vector<BadBody> bad = {
        {Fault("/player_api.php").body("html"), "not_json"},
        {Fault("/player_api.php").body("nonjson"), "not_json"},
        {Fault("/player_api.php").body("empty"), "not_json"},
        {Fault("/player_api.php").body("garbage"), "bad_text"},
    };
    for (const BadBody &b : bad) {
        panel().reset();
        panel().fault(b.fault);
        EXPECT_EQ(failureWord(SablewaveBackend::get(demo)), b.word) << b.fault.body;
    }
    panel().reset();
    panel().fault(Fault("/player_api.php").body("truncated"));
    EXPECT_FALSE(failureWord(SablewaveBackend::get(demo)).empty());
}

TEST_F(AdapterRequests, CharsetOfTheReply)
{
    const QUrl films = SablewaveBackend::api("edge", "edge-pass", {{"action", "get_vod_streams"}});
    const Json original = run(SablewaveBackend::get(films));
    const QString expected = original.serializeText();

    // Declared Latin-1 and sent as Latin-1: the same names, where Latin-1 can hold them.
    panel().fault(Fault("/player_api.php").charset("iso-8859-1").latin1());
    const Json latin1 = run(SablewaveBackend::get(films));
    ASSERT_EQ(latin1.size(), original.size());
    int compared = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const QString name = original.at(i)[u"name"].string();
        const bool fits = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() <= 0xff; });
        const bool plain = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (fits && !plain) {
            EXPECT_EQ(latin1.at(i)[u"name"].string(), name);
            ++compared;
        }
    }
    EXPECT_GT(compared, 0) << "the demo films have Latin-1 names";
    // No charset at all, not even a JSON type: read as UTF-8.
    panel().reset();
    panel().fault(Fault("/player_api.php").contentType("text/html"));
    EXPECT_EQ(run(SablewaveBackend::get(films)).serializeText(), expected);
    // Declared UTF-8 but Latin-1 bytes: a failure, not mojibake.
    panel().reset();
    panel().fault(Fault("/player_api.php").charset("utf-8").latin1());
    EXPECT_EQ(failureWord(SablewaveBackend::get(films)), "bad_text");
}

TEST_F(AdapterRequests, WholeAnswerDeadlineOnTheVirtualClock)
{
    auto clock = useVirtualClock();
    panel().fault(Fault("/player_api.php").delay(60000));
    Running<Json> pending(SablewaveBackend::get(SablewaveBackend::api("edge", "edge-pass")));
    expectEndsAt(*clock, pending, "/player_api.php", 20s);
    try {
        pending.result();
        FAIL() << "no failure";
    } catch (const HttpError &error) {
        EXPECT_EQ(error.word, "timeout");
    }
}

TEST_F(AdapterRequests, RedirectsStayWithinThePanelOrigin)
{
    const std::string target = TestPanel::apiTarget("edge", "edge-pass");
    // Same origin: followed.
    panel().fault(Fault("/player_api.php").query("action=hop").status(302).header("Location", target));
    EXPECT_TRUE(SablewaveBackend::authOk(
        run(SablewaveBackend::get(SablewaveBackend::api("edge", "edge-pass", {{"action", "hop"}})))));
    // Another origin (the panel's own plain-http port): refused, the password stays home.
    panel().reset();
    panel().fault(Fault("/player_api.php").query("action=hop").status(302).header("Location", panel().httpOrigin() + target));
    panel().clearLog();
    EXPECT_EQ(failureWord(SablewaveBackend::get(SablewaveBackend::api("edge", "edge-pass", {{"action", "hop"}}))),
              "redirect_refused");
    for (const auto &entry : panel().log())
        EXPECT_EQ(entry.scheme, "https") << entry.target;
}

TEST_F(AdapterRequests, QrPostStatusMappings)
{
    const Json start = Json::object({{"device", "Living room"}});
    EXPECT_TRUE(run(SablewaveBackend::post("/qr/start", start))[u"pair_code"].isString());

    struct Case {
        PanelFault fault;
        const char *reply; // nullptr: the panel's own object
    };
    const std::vector<Case> cases = {
        {Fault("/qr/").status(429), R"({"status":"err","msg":"slow_down"})"},
        {Fault("/qr/").status(429).body("html"), R"({"status":"err","msg":"slow_down"})"},
        {Fault("/qr/").status(404), nullptr},
        {Fault("/qr/").status(404).body("html"), R"({"status":"err","msg":"access_denied"})"},
        {Fault("/qr/").status(503).body("html"), R"({"status":"err","msg":"server"})"},
    };
    for (const Case &c : cases) {
        panel().reset();
        panel().fault(c.fault);
        const Json reply = run(SablewaveBackend::post("/qr/start", start));
        if (c.reply) {
            EXPECT_EQ(reply.serialize(), c.reply) << c.fault.status << c.fault.body;
        } else {
            EXPECT_TRUE(reply[u"pair_code"].isString()) << reply.serialize().constData();
        }
    }
    // A connection that breaks off is a failure of its own.
    panel().reset();
    panel().fault(Fault("/qr/").body("truncated"));
    EXPECT_FALSE(failureWord(SablewaveBackend::post("/qr/start", start)).empty());

    // The body went out as JSON.
    const auto sent = panel().log("/qr/start");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().body, R"({"device":"Living room"})");
    EXPECT_EQ(sent.back().header("content-type"), "application/json");
}

TEST_F(AdapterRequests, AccountExtensionNeedsTheStoredSession)
{
    const AppReply signedOut = run(SablewaveBackend::app("/app/account", Json::object()));
    EXPECT_EQ(signedOut.status, 401);
    EXPECT_EQ(signedOut.json.serialize(), R"({"status":"err","msg":"unauthorized"})");
    EXPECT_TRUE(signedOut.headers.isEmpty());
    EXPECT_EQ(requests("/app/"), 0u);

    storeSession("edge", "edge-pass");
    const AppReply account = run(SablewaveBackend::app("/app/account", Json::object()));
    EXPECT_EQ(account.status, 200);
    EXPECT_EQ(account.json[u"username"].string(), "edge");
    EXPECT_TRUE(account.headers.value("content-type").startsWith("application/json"));

    run(SablewaveBackend::app("/app/redeem", Json::object({{"code", "NOPE"}})));
    EXPECT_EQ(panel().log("/app/redeem").back().body, R"({"username":"edge","password":"edge-pass","code":"NOPE"})");

    // Whatever the status; a body that is not an object is {}.
    panel().fault(Fault("/app/").status(500).body("html"));
    const AppReply broken = run(SablewaveBackend::app("/app/account", Json::object()));
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(broken.json.serialize(), "{}");
    panel().reset();
    panel().fault(Fault("/app/").status(404));
    EXPECT_EQ(run(SablewaveBackend::app("/app/favourites", Json::object())).status, 404);
}

TEST_F(AdapterRequests, ProbeReadsTheRefusalFromTheHeadOnly)
{
    const auto address = [&](int64_t id) {
        return QString::fromStdString(panel().httpsOrigin()
                                      + TestPanel::streamTarget("live", "edge", "edge-pass", std::to_string(id) + ".ts"));
    };
    EXPECT_EQ(run(SablewaveBackend::probe(address(test::kRefusedChannelId))),
              (ProbeResult{QStringLiteral("max_connections"), 403}));
    EXPECT_EQ(panel().log("/live/").back().header("range"), "bytes=0-0");

    panel().streamMode(105, "refuse", 451, "Not_Allowed");
    EXPECT_EQ(run(SablewaveBackend::probe(address(105))), (ProbeResult{QStringLiteral("not_allowed"), 451}));

    // An endless body: the head is enough.
    panel().streamMode(104, "endless");
    EXPECT_EQ(run(SablewaveBackend::probe(address(104))), (ProbeResult{std::nullopt, 200}));

    // Failures of any kind: status 0.
    EXPECT_EQ(run(SablewaveBackend::probe("http://127.0.0.1:1/live/a/b/1.ts")), ProbeResult{});
    EXPECT_EQ(run(SablewaveBackend::probe("not an address")), ProbeResult{});
    EXPECT_EQ(run(SablewaveBackend::probe("file:///etc/hostname")), ProbeResult{});
}

TEST_F(AdapterRequests, ProbeGivesUpAfterSixSecondsWithoutAHead)
{
    auto clock = useVirtualClock();
    panel().fault(Fault("/live/").delay(60000));
    Running<ProbeResult> pending(SablewaveBackend::probe(QString::fromStdString(
        panel().httpsOrigin() + TestPanel::streamTarget("live", "edge", "edge-pass", "101.ts"))));
    expectEndsAt(*clock, pending, "/live/", 6s);
    EXPECT_EQ(pending.result(), ProbeResult{});
}

TEST_F(AdapterRequests, ListCacheKeepsOneEntryPerActionFor120Seconds)
{
    auto clock = useVirtualClock();
    const QString awkwardUser = qs(test::kAwkwardUser);
    const QString awkwardPassword = qs(test::kAwkwardPassword);
    const auto fetch = [](const QString &user, const QString &password) {
        return run(SablewaveBackend::cached(user, password, "get_live_categories"));
    };
    const auto asked = [] { return requests("/player_api.php"); };

    const Json first = fetch("edge", "edge-pass");
    EXPECT_TRUE(first.isArray());
    EXPECT_GT(first.size(), 0u);
    EXPECT_EQ(asked(), 1u);
    clock->advance(119'000ms);
    EXPECT_EQ(fetch("edge", "edge-pass"), first);
    EXPECT_EQ(asked(), 1u);
    clock->advance(1'000ms);
    fetch("edge", "edge-pass");
    EXPECT_EQ(asked(), 2u);

    // Another user asks at once and takes the entry over.
    fetch(awkwardUser, awkwardPassword);
    EXPECT_EQ(asked(), 3u);
    fetch("edge", "edge-pass");
    EXPECT_EQ(asked(), 4u);

    // A failed request leaves the entry as it was: still edge's, still fresh.
    panel().fault(Fault("/player_api.php").times(1).body("html"));
    EXPECT_EQ(failureWord(SablewaveBackend::cached(awkwardUser, awkwardPassword, "get_live_categories")), "not_json");
    EXPECT_EQ(asked(), 5u);
    EXPECT_EQ(fetch("edge", "edge-pass"), first);
    EXPECT_EQ(asked(), 5u);

    // An answer that is not a list counts as [].
    clock->advance(120'000ms);
    panel().fault(Fault("/player_api.php").status(401));
    EXPECT_EQ(fetch("edge", "edge-pass").serialize(), "[]");
    EXPECT_EQ(asked(), 6u);
    // Other actions keep entries of their own.
    panel().reset();
    run(SablewaveBackend::cached("edge", "edge-pass", "get_series_categories"));
    EXPECT_EQ(asked(), 7u);
    EXPECT_EQ(fetch("edge", "edge-pass").serialize(), "[]");
    EXPECT_EQ(asked(), 7u);

    SablewaveBackend::clearCache();
    fetch("edge", "edge-pass");
    EXPECT_EQ(asked(), 8u);
}

TEST_F(AdapterRequests, AwkwardCredentialsTravelInTheExactEncodings)
{
    const QString user = qs(test::kAwkwardUser);
    const QString password = qs(test::kAwkwardPassword);
    const Json reply = run(ApiService().post("/api/login", Json::object({{"login", user}, {"password", password}})));
    const auto credentials = SablewaveBackend::creds(reply);
    ASSERT_TRUE(credentials.has_value());
    EXPECT_EQ(credentials->user, user);
    EXPECT_EQ(credentials->pass, password);
    auto log = panel().log("/player_api.php");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, TestPanel::apiTarget(test::kAwkwardUser, test::kAwkwardPassword));
    EXPECT_NE(log[0].target.find("username=j%C3%BCrgen+d%C3%B6%2F%25%2B%26&"), std::string::npos);

    // A stream path: the episode address, probed as the player would.
    run(LocalStorage::setToken(reply[u"token"].string()));
    SwEpisode episode;
    episode.id = "9001";
    episode.extension = "mp4";
    run(SablewaveBackend::probe(SablewaveBackend::episodeStreamUrl(episode)));
    episode.id = "7/8?9";
    run(SablewaveBackend::probe(SablewaveBackend::episodeStreamUrl(episode)));
    log = panel().log("/series/");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target, TestPanel::streamTarget("series", test::kAwkwardUser, test::kAwkwardPassword, "9001.mp4"));
    EXPECT_NE(log[0].target.find("/j%C3%BCrgen%20d%C3%B6%2F%25%2B%26/s3cr%2Ft%20%25%2B%26%20'%C3%A9/"), std::string::npos);
    EXPECT_EQ(log[1].path, TestPanel::streamTarget("series", test::kAwkwardUser, test::kAwkwardPassword, "7%2F8%3F9.mp4"));
    EXPECT_TRUE(log[1].query.empty());
}

TEST_F(AdapterRequests, DirectOperationsNeedASession)
{
    EXPECT_TRUE(run(SablewaveBackend::liveCategories()).isEmpty());
    EXPECT_TRUE(run(SablewaveBackend::seriesCategories()).isEmpty());
    EXPECT_TRUE(run(SablewaveBackend::seriesList()).isEmpty());
    EXPECT_THROW(run(SablewaveBackend::seriesInfo("7")), SignedOutError);
    EXPECT_EQ(SablewaveBackend::episodeStreamUrl(episodeOf("9001", "mp4")), QString());
    EXPECT_EQ(requests(), 0u);

    storeSession("edge", "edge-pass");
    run(SablewaveBackend::liveCategories());
    run(SablewaveBackend::liveCategories()); // from the list cache
    run(SablewaveBackend::seriesInfo("7"));
    run(SablewaveBackend::seriesInfo("7")); // never cached
    EXPECT_EQ(panel().log("/player_api.php").size(), 3u);
    EXPECT_EQ(panel().log("/player_api.php").back().target,
              TestPanel::apiTarget("edge", "edge-pass", {{"action", "get_series_info"}, {"series_id", "7"}}));
    // Their failures reach the caller, and they leave the offline flag alone.
    panel().fault(Fault("/player_api.php").body("html"));
    EXPECT_EQ(failureWord(SablewaveBackend::seriesInfo("7")), "not_json");
    EXPECT_FALSE(ConnectivityNotifier::instance().isOffline());
}

// --- Named operations ---------------------------------------------------------------------

TEST_F(AdapterOperations, DispatchWithoutASession)
{
    struct Case {
        const char *path;
        const char *body;
        const char *reply; // the reply, or "error: <word>"
        bool asksPanel;
    };
    const Case cases[] = {
        {"/api/login", R"({"login":"edge"})", "error: login_faild", false},
        {"/api/login", R"({"password":"edge-pass"})", "error: login_faild", false},
        {"/api/login", R"({"login":"  ","password":"edge-pass"})", "error: login_faild", false},
        {"/api/login", R"({"login":"edge","password":"wrong"})", "error: login_faild", true},
        {"/api/login", R"({"login":"banned","password":"banned-pass"})", "error: login_faild", true},
        {"/api/logout", "{}", R"({"status":"ok"})", false},
        {"/api/log-activity", R"({"event":"open"})", R"({"status":"ok"})", false},
        {"/api/request-trial", R"({"email":"a@b.c"})", "error: send_email_faild", false},
        {"/api/qr-poll", R"({"session_code":"nope"})", "error: expired_token", true},
        {"/api/qr-approve", R"({"pair_code":"00"})", "error: unauthorized", false},
        {"/api/qr-deny", R"({"token":"garbage","pair_code":"00"})", "error: unauthorized", false},
        {"/api/get-profile", "{}", "error: unauthorized", false},
        {"/api/get-playlist", "{}", "error: unauthorized", false},
        {"/api/get-vod", "{}", "error: unauthorized", false},
        {"/api/get-categories", "{}", "error: unauthorized", false},
        {"/api/get-home-section", "{}", "error: unauthorized", false},
        {"/api/nope", "{}", "error: unauthorized", false},
    };
    for (const Case &c : cases) {
        panel().clearLog();
        std::string outcome;
        try {
            outcome = run(ApiService().post(c.path, parsed(c.body))).serialize().toStdString();
        } catch (const ApiException &error) {
            outcome = "error: " + error.code().toStdString();
        }
        EXPECT_EQ(outcome, c.reply) << c.path << ' ' << c.body;
        EXPECT_EQ(requests() > 0, c.asksPanel) << c.path << ' ' << c.body;
    }
    const Json started = run(ApiService().post("/api/qr-start", Json::object({{"platform", "linux"}, {"uid", "x"}})));
    EXPECT_EQ(started[u"pair_code"].string().size(), 32);
    EXPECT_EQ(panel().log("/qr/start").back().body, R"({"device":"linux","platform":"linux"})");
    run(ApiService().post("/api/qr-start", Json::object()));
    EXPECT_EQ(panel().log("/qr/start").back().body, R"({"device":"TV"})");
}

TEST_F(AdapterOperations, DispatchWithASession)
{
    const Json session = Json::object({{"token", demoToken()}});
    const auto call = [&](const char *path, ServiceQuery query = {}) {
        panel().clearLog();
        return run(ApiService().post(path, session, query));
    };

    const Json profile = call("/api/get-profile");
    const QString expireDate = QDateTime::fromSecsSinceEpoch(1924992000).toLocalTime().date().toString(Qt::ISODate);
    EXPECT_EQ(profile.serialize(),
              QStringLiteral(R"({"id":"edge","name":"edge","expire_date":"%1","device_limit":"2"})").arg(expireDate).toUtf8());
    EXPECT_EQ(SablewaveBackend::serverTimezone, "Europe/Berlin");
    EXPECT_EQ(SablewaveBackend::maxConnections, 2);
    EXPECT_EQ(SablewaveBackend::expiresAt, 1924992000);
    EXPECT_TRUE(SablewaveBackend::serverOffset.has_value());

    const Json categories = call("/api/get-categories");
    EXPECT_EQ(categories[u"status"].string(), "ok");
    EXPECT_EQ(categories[u"data"].serialize(),
              R"([{"id":"10","name":"Drama","is_deleted":null},{"id":"11","name":"Documentary","is_deleted":null},)"
              R"({"id":"12","name":" Adventure ","is_deleted":null}])");
    EXPECT_EQ(panel().log().back().target,
              TestPanel::apiTarget("edge", "edge-pass", {{"action", "get_vod_categories"}}));

    EXPECT_EQ(call("/api/get-home-section", {{"type", "3"}}).serialize(), R"({"status":"ok","type":"vod","data":[]})");
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(call("/api/get-home-section").serialize(), R"({"status":"ok","type":"vod","data":[]})");
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(call("/api/get-home-section", {{"type", "4"}, {"limit", "-5"}})[u"type"].string(), "live");
    EXPECT_EQ(panel().log().back().target,
              TestPanel::apiTarget("edge", "edge-pass", {{"action", "get_live_streams"}}));
    // A failed rail fetch is an empty rail, not a failure.
    panel().fault(Fault("/player_api.php").body("html"));
    EXPECT_EQ(call("/api/get-home-section", {{"type", "1"}}).serialize(), R"({"status":"ok","type":"vod","data":[]})");
    panel().reset();

    EXPECT_TRUE(call("/api/get-playlist").isArray());
    EXPECT_TRUE(call("/api/get-vod", {{"category_id", "10"}}).isArray());
    try {
        call("/api/nope");
        FAIL() << "no exception";
    } catch (const ApiException &error) {
        EXPECT_EQ(error.code(), "unknown_endpoint");
    }
}

TEST_F(AdapterOperations, SignInTrimsTheLoginOnly)
{
    const Json reply = run(ApiService().post("/api/login", Json::object({{"login", "  edge\t"}, {"password", "edge-pass"}})));
    EXPECT_EQ(SablewaveBackend::creds(reply), (PanelCredentials{"edge", "edge-pass"}));
    EXPECT_EQ(reply[u"token"].string(), demoToken());
    EXPECT_EQ(panel().log().back().target, TestPanel::apiTarget("edge", "edge-pass"));
    EXPECT_EQ(failureWord(ApiService().post("/api/login", Json::object({{"login", "edge"}, {"password", " edge-pass"}}))),
              "login_faild");
}

TEST_F(AdapterOperations, ProfileOfOddAccounts)
{
    const auto profileOf = [](const char *user, const char *password) {
        return run(ApiService().post("/api/get-profile",
                                     Json::object({{"token", SablewaveBackend::token(qs(user), qs(password))}})));
    };
    const Json unlimited = profileOf(test::kNoExpiryUser, test::kNoExpiryPassword);
    EXPECT_EQ(unlimited[u"expire_date"].string(), "2099-12-31");
    EXPECT_EQ(unlimited[u"device_limit"].string(), "3.0");
    EXPECT_EQ(SablewaveBackend::expiresAt, std::nullopt);
    EXPECT_EQ(SablewaveBackend::maxConnections, 3);

    const Json expired = profileOf(test::kExpiredUser, test::kExpiredPassword);
    EXPECT_EQ(expired[u"expire_date"].string(),
              QDateTime::fromSecsSinceEpoch(1577836800).toLocalTime().date().toString(Qt::ISODate));

    const Json awkward = profileOf(test::kAwkwardUser, test::kAwkwardPassword);
    EXPECT_EQ(awkward[u"id"].string(), qs(test::kAwkwardUser));
    EXPECT_FALSE(awkward[u"device_limit"].string().isEmpty());
}

TEST_F(AdapterOperations, QrPairingRoundTrip)
{
    const Json started = run(ApiService().post("/api/qr-start", Json::object({{"device", "Den TV"}})));
    const QString pairCode = started[u"pair_code"].string();
    const QString sessionCode = started[u"session_code"].text();
    const Json pollBody = Json::object({{"session_code", sessionCode}});
    EXPECT_EQ(run(ApiService().post("/api/qr-poll", pollBody)).serialize(), R"({"status":"pending"})");

    // The phone's panel credentials are wrong: "unauthorized", so its guard signs it out.
    const Json badPhone = Json::object({{"token", SablewaveBackend::token("edge", "wrong")}, {"pair_code", pairCode}});
    EXPECT_EQ(failureWord(ApiService().post("/api/qr-approve", badPhone)), "unauthorized");

    const Json phone = Json::object({{"token", demoToken()}, {"pair_code", pairCode}});
    const Json approved = run(ApiService().post("/api/qr-approve", phone));
    EXPECT_EQ(approved.serialize(), R"({"status":"ok","device":"Den TV"})");
    EXPECT_EQ(panel().log("/qr/approve").back().body,
              QStringLiteral(R"({"username":"edge","password":"edge-pass","pair_code":"%1"})").arg(pairCode).toStdString());
    // Other error objects pass through unchanged.
    EXPECT_EQ(failureWord(ApiService().post("/api/qr-deny", phone)), "already_used");

    const Json token = run(ApiService().post("/api/qr-poll", pollBody));
    EXPECT_EQ(token.serialize(), Json::object({{"token", demoToken()}}).serialize());

    panel().fault(Fault("/qr/").status(429));
    EXPECT_EQ(failureWord(ApiService().post("/api/qr-poll", pollBody)), "slow_down");
}

TEST_F(AdapterOperations, ConcurrentRejectionsRevokeOnce)
{
    storeSession(test::kRejectedUser, test::kRejectedPassword);
    const Json body = Json::object({{"token", *LocalStorage::getToken()}});
    Running<Json> first(ApiService().post("/api/get-profile", body));
    Running<Json> second(ApiService().post("/api/get-profile", body));
    EXPECT_FALSE(first.finished());
    EXPECT_FALSE(second.finished());
    for (Running<Json> *call : {&first, &second}) {
        try {
            call->result();
            ADD_FAILURE() << "no exception";
        } catch (const ApiException &error) {
            EXPECT_EQ(error.code(), "unauthorized");
        }
    }
    EXPECT_EQ(SessionGuard::revoked(), 1);
    EXPECT_EQ(panel().log("/player_api.php").size(), 2u);
    // The panel did answer: not offline.
    EXPECT_FALSE(ConnectivityNotifier::instance().isOffline());
}

TEST_F(AdapterOperations, FailureBelowTheAdapterIsNetworkAndNamesNoSecret)
{
    LogCapture logs;
    storeSession(test::kAwkwardUser, test::kAwkwardPassword);
    const Json body = Json::object({{"token", *LocalStorage::getToken()}});
    ConnectivityNotifier &connectivity = ConnectivityNotifier::instance();

    struct Case {
        PanelFault fault;
        const char *message;
    };
    const std::vector<Case> cases = {
        {Fault("/player_api.php").drop(), nullptr},
        {Fault("/player_api.php").body("html"), "Network unavailable. not_json"},
        {Fault("/player_api.php").body("garbage"), "Network unavailable. bad_text"},
    };
    for (const Case &c : cases) {
        panel().reset();
        panel().fault(c.fault);
        connectivity.resetForTests();
        try {
            run(ApiService().post("/api/get-profile", body));
            ADD_FAILURE() << "no exception";
        } catch (const ApiException &error) {
            EXPECT_EQ(error.code(), "network");
            EXPECT_TRUE(error.message().startsWith("Network unavailable. ")) << error.message().toStdString();
            if (c.message) {
                EXPECT_EQ(error.message(), c.message);
            }
        }
        EXPECT_TRUE(connectivity.isOffline());
    }
    // Nothing listening.
    ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl("https://127.0.0.1:1")));
    EXPECT_EQ(failureWord(ApiService().post("/api/get-profile", body)), "network");
    EXPECT_TRUE(connectivity.isOffline());

    // A reply from the panel, even an error reply, clears the flag again.
    ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel().httpsOrigin()))));
    panel().reset();
    EXPECT_EQ(failureWord(ApiService().post("/api/login", Json::object({{"login", "edge"}, {"password", "x"}}))),
              "login_faild");
    EXPECT_FALSE(connectivity.isOffline());

    const QString written = logs.text();
    EXPECT_TRUE(written.contains("[API] sablewave /api/get-profile error:")) << written.toStdString();
    for (const QString &secret : {qs(test::kAwkwardPassword), QString::fromLatin1(TestPanel::queryEncode(test::kAwkwardPassword).c_str()),
                                  QString::fromLatin1(TestPanel::pathEncode(test::kAwkwardPassword).c_str()),
                                  qs(test::kAwkwardUser), *LocalStorage::getToken()})
        EXPECT_FALSE(written.contains(secret)) << secret.toStdString();
}

// --- Channel list, guide and film list ----------------------------------------------------

namespace {

// A list operation's raw answer, read back from its text.
Json listAnswer(const char *path, const char *user = test::kEdgeUser, const char *password = test::kEdgePassword,
                ServiceQuery query = {})
{
    const HandledReply handled = run(SablewaveBackend::handle(
        qs(path), Json::object({{"token", SablewaveBackend::token(qs(user), qs(password))}}), query, ReplyForm::Text));
    const std::optional<Json> decoded = Json::parse(QStringView(handled.text));
    EXPECT_TRUE(decoded && decoded->isArray());
    EXPECT_EQ(decoded.value_or(Json()), handled.reply);
    return decoded.value_or(Json::array());
}

const Json &channel(const Json &list, const char *id)
{
    static const Json none;
    for (const Json &item : list.items()) {
        if (item.textOf(u"id") == qs(id))
            return item;
    }
    ADD_FAILURE() << "no channel " << id;
    return none;
}

} // namespace

using AdapterPlaylist = AdapterPanel;

TEST_F(AdapterPlaylist, ChannelsOfTheDemoPanel)
{
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Json list = listAnswer("/api/get-playlist");
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(list.size(), 13u);

    // Numbers ascending; blank, non-numeric ones last; " 2" and "2" read alike.
    qint64 previous = std::numeric_limits<qint64>::min();
    for (const Json &item : list.items()) {
        bool ok = false;
        qint64 number = item.textOf(u"channel_number").trimmed().toLongLong(&ok);
        if (!ok)
            number = qint64(1) << 30;
        EXPECT_GE(number, previous) << item.serialize().toStdString();
        previous = number;
    }
    EXPECT_TRUE(list.at(list.size() - 1).textOf(u"channel_number") == "x"
                || list.at(list.size() - 1).textOf(u"channel_number").isEmpty());

    const Json &first = list.at(0);
    QStringList keys;
    for (const Json::Member &member : first.members())
        keys << member.first;
    EXPECT_EQ(keys, (QStringList{"id", "channel_name", "channel_number", "channel_url", "epg_file", "channel_image",
                                 "comment", "category_id", "tv_archive_days", "epg"}));

    const QString origin = QString::fromStdString(panel().httpsOrigin());
    EXPECT_EQ(channel(list, "101")[u"channel_url"].string(), origin + "/live/edge/edge-pass/101.ts");
    EXPECT_EQ(channel(list, "101")[u"tv_archive_days"].text(), "3");
    EXPECT_EQ(channel(list, "102")[u"tv_archive_days"].text(), "1");
    EXPECT_EQ(channel(list, "103")[u"tv_archive_days"].text(), "1");
    EXPECT_EQ(channel(list, "104")[u"tv_archive_days"].text(), "0");
    EXPECT_EQ(channel(list, "105")[u"tv_archive_days"].text(), "7");
    EXPECT_EQ(channel(list, "109")[u"epg_file"].string(), "");
    EXPECT_EQ(channel(list, "111")[u"epg_file"].string(), "");
    for (const Json &item : list.items()) {
        EXPECT_FALSE(QRegularExpression("^[A-Z]{2}\\s*:").match(item.textOf(u"channel_name")).hasMatch());
        EXPECT_EQ(item.textOf(u"comment"), "");
    }

    // Shared guide ids share their entries; every entry lies in its channel's window.
    EXPECT_EQ(channel(list, "101")[u"epg_file"].string(), "news24.uk");
    EXPECT_GT(channel(list, "101")[u"epg"].size(), 0u);
    EXPECT_EQ(channel(list, "101")[u"epg"], channel(list, "106")[u"epg"]);
    // The catch-up window belongs to the guide id (a later stream with it wins).
    QHash<QString, qint64> archive;
    for (const Json &item : list.items()) {
        if (item[u"tv_archive_days"].text().toLongLong() >= 1)
            archive.insert(item.textOf(u"epg_file"), item[u"tv_archive_days"].text().toLongLong());
    }
    QStringList titles;
    for (const Json &item : list.items()) {
        const qint64 days = archive.value(item.textOf(u"epg_file"));
        for (const Json &entry : item[u"epg"].items()) {
            titles << entry.textOf(u"title");
            EXPECT_LE(entry.textOf(u"start").toLongLong(), after + 86400);
            EXPECT_GE(entry.textOf(u"stop").toLongLong(), before - (days >= 1 ? days * 86400 : 3600));
            EXPECT_EQ(entry.textOf(u"categories"), "");
        }
    }
    EXPECT_TRUE(titles.contains("Tom & Jerry"));
    EXPECT_TRUE(titles.contains("<Live> Match Night")); // "&amp;" decoded first, then "&lt;"

    // The live format setting.
    run(LocalStorage::setLiveFormat(QStringLiteral("m3u8")));
    SablewaveBackend::clearCache();
    EXPECT_EQ(channel(listAnswer("/api/get-playlist"), "101")[u"channel_url"].string(),
              origin + "/live/edge/edge-pass/101.m3u8");
}

TEST_F(AdapterPlaylist, AddressesOfAnAwkwardAccount)
{
    const Json list = listAnswer("/api/get-playlist", test::kAwkwardUser, test::kAwkwardPassword);
    ASSERT_GT(list.size(), 0u);
    const std::string expected =
        panel().httpsOrigin() + TestPanel::streamTarget("live", test::kAwkwardUser, test::kAwkwardPassword, "101.ts");
    EXPECT_EQ(channel(list, "101")[u"channel_url"].string().toStdString(), expected);
    EXPECT_EQ(panel().log("/xmltv.php").back().target,
              "/xmltv.php?username=" + TestPanel::queryEncode(test::kAwkwardUser)
                  + "&password=" + TestPanel::queryEncode(test::kAwkwardPassword));
}

TEST_F(AdapterPlaylist, GuideIsReusedForTwentyMinutesPerUser)
{
    auto clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc());
    Clock::setInstance(clock);
    listAnswer("/api/get-playlist");
    listAnswer("/api/get-playlist");
    EXPECT_EQ(requests("/xmltv.php"), 1u);
    EXPECT_EQ(requests("/player_api.php"), 3u); // two stream lists, the server information once

    listAnswer("/api/get-playlist", test::kNoExpiryUser, test::kNoExpiryPassword);
    EXPECT_EQ(requests("/xmltv.php"), 2u);

    clock->advance(std::chrono::minutes(20) - 1ms);
    listAnswer("/api/get-playlist", test::kNoExpiryUser, test::kNoExpiryPassword);
    EXPECT_EQ(requests("/xmltv.php"), 2u);
    clock->advance(1ms);
    listAnswer("/api/get-playlist", test::kNoExpiryUser, test::kNoExpiryPassword);
    EXPECT_EQ(requests("/xmltv.php"), 3u);

    SablewaveBackend::clearCache();
    listAnswer("/api/get-playlist", test::kNoExpiryUser, test::kNoExpiryPassword);
    EXPECT_EQ(requests("/xmltv.php"), 4u);
}

TEST_F(AdapterPlaylist, FailedGuideIsAnEmptyGuideForTwentyMinutes)
{
    auto clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc());
    Clock::setInstance(clock);
    panel().fault(Fault("/xmltv.php").status(404));
    for (int i = 0; i < 2; ++i) {
        const Json list = listAnswer("/api/get-playlist");
        ASSERT_EQ(list.size(), 13u);
        for (const Json &item : list.items())
            EXPECT_EQ(item[u"epg"].size(), 0u);
    }
    EXPECT_EQ(requests("/xmltv.php"), 1u);

    // A guide that cannot be fetched at all is the same; the channels still come.
    panel().reset();
    panel().fault(Fault("/xmltv.php").drop());
    clock->advance(std::chrono::minutes(20));
    const Json unguided = listAnswer("/api/get-playlist");
    for (const Json &item : unguided.items())
        EXPECT_EQ(item[u"epg"].size(), 0u);
    const std::size_t asked = requests("/xmltv.php");
    EXPECT_GT(asked, 1u);
    EXPECT_EQ(listAnswer("/api/get-playlist").size(), 13u);
    EXPECT_EQ(requests("/xmltv.php"), asked);
}

TEST_F(AdapterPlaylist, AGuideThatDidNotArriveWholeIsNoGuide)
{
    // A gzip guide cut at half its length (the connection closes early, or the answer
    // is complete but its stream lacks the end) is a failed fetch: no channel keeps
    // the programmes that happened to arrive, and the empty guide is what is reused.
    auto clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc());
    Clock::setInstance(clock);
    panel().forceXmltvGzip(true);
    for (const char *cut : {"truncated", "halved"}) {
        SablewaveBackend::clearCache();
        panel().fault(Fault("/xmltv.php").body(cut).times(1));
        for (int i = 0; i < 2; ++i) {
            const Json list = listAnswer("/api/get-playlist");
            ASSERT_EQ(list.size(), 13u) << cut;
            for (const Json &item : list.items())
                EXPECT_EQ(item[u"epg"].size(), 0u) << cut << " " << item.textOf(u"id").toStdString();
        }
    }
    EXPECT_EQ(requests("/xmltv.php"), 2u);
    // The same guide sent whole is read.
    SablewaveBackend::clearCache();
    const Json whole = listAnswer("/api/get-playlist");
    EXPECT_GT(channel(whole, "101")[u"epg"].size(), 0u);
}

TEST_F(AdapterPlaylist, RejectedCredentialsGiveEmptyLists)
{
    EXPECT_EQ(listAnswer("/api/get-playlist", test::kRejectedUser, test::kRejectedPassword).size(), 0u);
    EXPECT_EQ(requests("/xmltv.php"), 0u);
    EXPECT_EQ(listAnswer("/api/get-vod", test::kRejectedUser, test::kRejectedPassword).size(), 0u);
    panel().fault(Fault("/player_api.php").body("html"));
    EXPECT_EQ(failureWord(SablewaveBackend::playlist("edge", "edge-pass")), "not_json");
}

TEST_F(AdapterPlaylist, AGuideAskedForBesideABrokenListIsNotKept)
{
    // The guide is asked for as soon as the stream list is in and looks like a list. A
    // list that then does not read fails the channel list as before; the guide asked
    // for beside it is neither used nor kept, so the next channel list asks again.
    auto clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc());
    Clock::setInstance(clock);
    panel().fault(Fault("/player_api.php").query("get_live_streams").body("halved").times(1));
    EXPECT_EQ(failureWord(SablewaveBackend::playlist("edge", "edge-pass")), "not_json");
    QElapsedTimer waited;
    waited.start();
    while (requests("/xmltv.php") == 0 && !waited.hasExpired(10'000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(requests("/xmltv.php"), 1u);

    const Json list = listAnswer("/api/get-playlist");
    ASSERT_EQ(list.size(), 13u);
    EXPECT_GT(channel(list, "101")[u"epg"].size(), 0u);
    EXPECT_EQ(requests("/xmltv.php"), 2u);

    // An answer that is not a list asks for nothing else.
    panel().fault(Fault("/player_api.php").query("get_live_streams").body("html").times(1));
    EXPECT_EQ(failureWord(SablewaveBackend::playlist("edge", "edge-pass")), "not_json");
    panel().fault(Fault("/player_api.php").query("get_live_streams").body("nonjson").times(1));
    EXPECT_EQ(failureWord(SablewaveBackend::playlist("edge", "edge-pass")), "not_json");
    SablewaveBackend::clearCache();
    EXPECT_EQ(listAnswer("/api/get-playlist", test::kRejectedUser, test::kRejectedPassword).size(), 0u);
    EXPECT_EQ(requests("/xmltv.php"), 2u);
}

// The catalogue takes the list operation's records directly: they must be exactly what
// reading the operation's text back gives, in the catalogue's order, for each account
// (the awkward one has a different password in every address), and an error reply is
// the same error.
TEST_F(AdapterPlaylist, RecordsAreWhatTheTextReadsBackAs)
{
    const auto describe = [](const ChannelVector &channels) {
        QStringList lines;
        for (const ListModelPtr &c : channels) {
            lines << QStringList{c->id(), c->name(), c->number(), c->url(), c->epgFile(), c->image(), c->comment(),
                                 c->categoryId(), QString::number(c->archiveDays())}
                         .join(u'|');
            for (const EPG &e : *c->epg())
                lines << QStringLiteral("  %1|%2|%3|%4|%5")
                             .arg(e.start(), e.stop(), e.title(), QString::number(e.startMs().value_or(-1)),
                                  QString::number(e.stopMs().value_or(-1)));
        }
        return lines;
    };
    for (const auto &[user, password] : {std::pair{test::kEdgeUser, test::kEdgePassword},
                                         std::pair{test::kAwkwardUser, test::kAwkwardPassword}}) {
        const Json body = Json::object({{"token", SablewaveBackend::token(qs(user), qs(password))}});
        const ChannelList records = run(ApiService().postChannels(QStringLiteral("/api/get-playlist"), body));
        ChannelVector sorted = *records;
        CatalogRepository::sortByChannelNumber(sorted);
        const auto read = CatalogRepository::parsePlaylistBody(
            run(ApiService().postRaw(QStringLiteral("/api/get-playlist"), body)));
        ASSERT_TRUE(std::holds_alternative<ChannelVector>(read));
        const QStringList expected = describe(std::get<ChannelVector>(read));
        EXPECT_EQ(describe(sorted), expected) << user;
        EXPECT_GT(expected.size(), 13 * 2) << "the channels carry guide entries";
    }
    try {
        run(ApiService().postChannels(QStringLiteral("/api/get-playlist"), Json::object({{"token", "not-a-token"}})));
        ADD_FAILURE() << "no error";
    } catch (const ApiException &error) {
        EXPECT_EQ(error.code(), "unauthorized");
    }
}

// The catalogue takes the film list operation's records, read straight from the
// panel's answer; they must be exactly what reading the operation's text (the film maps
// written out) back gives, for each account, query and odd answer, and a broken answer
// must fail both ways with the same word.
TEST_F(AdapterPlaylist, FilmRecordsAreWhatTheTextReadsBackAs)
{
    const auto outcome = [](QCoro::Task<HandledReply> task, bool records) -> std::string {
        try {
            const HandledReply handled = run(std::move(task));
            const auto listText = [](const VodVector &films) {
                Json list = Json::array();
                for (const VodModel &film : films)
                    list.append(film.toJson());
                return list.serialize().toStdString();
            };
            if (!records) {
                const auto read = CatalogRepository::parseVodBody(handled.text);
                if (const auto *error = std::get_if<ApiException>(&read))
                    return "answer: " + error->code().toStdString();
                return listText(std::get<VodVector>(read));
            }
            if (!handled.films)
                return "no records";
            return listText(*handled.films);
        } catch (const PanelReplyError &error) {
            return "failed: " + error.word.toStdString();
        } catch (const HttpError &error) {
            return "failed: " + error.word.toStdString();
        }
    };
    const auto both = [&](const char *user, const char *password, ServiceQuery query) {
        const Json body = Json::object({{"token", SablewaveBackend::token(qs(user), qs(password))}});
        const std::string records = outcome(SablewaveBackend::handle("/api/get-vod", body, query, ReplyForm::Records), true);
        const std::string text = outcome(SablewaveBackend::handle("/api/get-vod", body, query, ReplyForm::Text), false);
        EXPECT_EQ(records, text) << user << " " << query.value("search").toStdString();
        return records;
    };

    // Both accounts (the awkward one has a different password in every address), with
    // and without the queries.
    const std::string all = both(test::kDemoUser, test::kDemoPassword, {});
    EXPECT_NE(all.find("/movie/demo/lunor-demo/"), std::string::npos) << all;
    both(test::kAwkwardUser, test::kAwkwardPassword, {});
    const Json films = *Json::parse(QByteArrayView(all.data(), qsizetype(all.size())));
    ASSERT_EQ(films.size(), 6u);
    const QString part = films.at(0).textOf(u"name").mid(1, 3);
    EXPECT_NE(both(test::kDemoUser, test::kDemoPassword, {{"search", part}}), "[]");
    both(test::kDemoUser, test::kDemoPassword, {{"category_id", "10"}});
    EXPECT_EQ(both(test::kRejectedUser, test::kRejectedPassword, {}), "[]");

    // Odd and broken answers of the panel's film list.
    struct Case {
        const char *what;
        Fault fault;
        const char *expected = nullptr; // the outcome, when it is not a list of films
    };
    const Case cases[] = {
        {"declared and sent as Latin-1", Fault("/player_api.php").query("get_vod_streams").charset("iso-8859-1").latin1()},
        {"no charset, not even a JSON type", Fault("/player_api.php").query("get_vod_streams").contentType("text/html")},
        {"another status", Fault("/player_api.php").query("get_vod_streams").status(500)},
        {"rejected", Fault("/player_api.php").query("get_vod_streams").status(401), "[]"},
        {"declared UTF-8, sent as Latin-1", Fault("/player_api.php").query("get_vod_streams").charset("utf-8").latin1(),
         "failed: bad_text"},
        {"not JSON", Fault("/player_api.php").query("get_vod_streams").body("nonjson"), "failed: not_json"},
        {"an HTML page", Fault("/player_api.php").query("get_vod_streams").body("html"), "failed: not_json"},
        {"cut short", Fault("/player_api.php").query("get_vod_streams").body("halved"), "failed: not_json"},
        {"the categories rejected", Fault("/player_api.php").query("get_vod_categories").status(403)},
    };
    for (const Case &c : cases) {
        panel().reset();
        panel().fault(c.fault);
        const std::string got = both(test::kDemoUser, test::kDemoPassword, {});
        if (c.expected)
            EXPECT_EQ(got, c.expected) << c.what;
        else
            EXPECT_EQ(got.front(), '[') << c.what << ": " << got;
    }
    panel().reset();

    // Through the service interface: an error reply is the same error.
    try {
        run(ApiService().postFilms(QStringLiteral("/api/get-vod"), Json::object({{"token", "not-a-token"}})));
        ADD_FAILURE() << "no error";
    } catch (const ApiException &error) {
        EXPECT_EQ(error.code(), "unauthorized");
    }
}

TEST_F(AdapterPlaylist, FilmsOfTheDemoPanel)
{
    const Json films = listAnswer("/api/get-vod");
    ASSERT_EQ(films.size(), 6u);
    EXPECT_EQ(panel().log("/player_api.php")[0].target,
              TestPanel::apiTarget("edge", "edge-pass", {{"action", "get_vod_streams"}}));
    EXPECT_EQ(panel().log("/player_api.php")[1].target,
              TestPanel::apiTarget("edge", "edge-pass", {{"action", "get_vod_categories"}}));
    QStringList keys;
    for (const Json::Member &member : films.at(0).members())
        keys << member.first;
    EXPECT_EQ(keys, (QStringList{"id", "name", "url", "number", "category", "description", "logo"}));
    const QString prefix = QString::fromStdString(panel().httpsOrigin()) + "/movie/edge/edge-pass/";
    QStringList urls;
    for (const Json &film : films.items()) {
        urls << film.textOf(u"url");
        EXPECT_TRUE(film.textOf(u"url").startsWith(prefix + film.textOf(u"id") + "."));
        EXPECT_FALSE(film.textOf(u"url").endsWith("."));
    }
    // A missing and an empty extension both give "mp4".
    EXPECT_GE(urls.filter(QRegularExpression("\\.mp4$")).size(), 3) << urls.join(' ').toStdString();
    QStringList categories;
    for (const Json &film : films.items())
        categories << film.textOf(u"category");
    EXPECT_TRUE(categories.contains(""));
    EXPECT_TRUE(categories.contains("Drama"));

    // Search is case-sensitive, anywhere in the name; the category goes to the panel.
    const QString name = films.at(0).textOf(u"name");
    const QString part = name.mid(1, 3);
    EXPECT_GE(listAnswer("/api/get-vod", test::kEdgeUser, test::kEdgePassword, {{"search", part}}).size(), 1u);
    EXPECT_EQ(listAnswer("/api/get-vod", test::kEdgeUser, test::kEdgePassword, {{"search", name.toUpper() + "\x01"}})
                  .size(),
              0u);
    panel().clearLog();
    listAnswer("/api/get-vod", test::kEdgeUser, test::kEdgePassword, {{"category_id", "10"}});
    EXPECT_EQ(panel().log("/player_api.php")[0].target,
              TestPanel::apiTarget("edge", "edge-pass", {{"action", "get_vod_streams"}, {"category_id", "10"}}));
}

TEST_F(AdapterPlaylist, RailsOneAndTwoShareOneFilmList)
{
    const auto rail = [](const char *type) {
        return run(ApiService().post("/api/get-home-section", Json::object({{"token", demoToken()}}),
                                     {{"type", type}, {"limit", "20"}}));
    };
    const Json rated = rail("1");
    const Json newest = rail("2");
    EXPECT_EQ(requests("/player_api.php"), 1u);
    EXPECT_GT(rated[u"data"].size(), 0u);
    EXPECT_EQ(newest[u"data"].size(), 6u);
    EXPECT_EQ(rail("4")[u"data"].size(), 13u);
}

TEST_F(AdapterPlaylist, SeriesRecordsOfTheDemoPanel)
{
    storeSession("edge", "edge-pass");
    const QList<SwSeries> series = run(SablewaveBackend::seriesList());
    ASSERT_EQ(series.size(), 3);
    EXPECT_EQ(series[0].modifiedAt, 1714550000);
    const SwSeriesInfo seven = run(SablewaveBackend::seriesInfo("7"));
    EXPECT_EQ(seven.seasonNumbers(), (QList<int>{1, 2, 3}));
    const SwSeriesInfo eight = run(SablewaveBackend::seriesInfo("8"));
    EXPECT_FALSE(eight.seasons.empty());
    const SwSeriesInfo unknown = run(SablewaveBackend::seriesInfo("404"));
    EXPECT_TRUE(unknown.seasons.empty());
    EXPECT_FALSE(run(SablewaveBackend::liveCategories()).isEmpty());
}
