// The guide service against the test panel's external guides: the cache and the
// failure memo on the virtual clock, shared downloads, redirects, the https retry,
// body rules, eviction, and at most five downloads at once.

#include "services/epg_service.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/concurrency.h"
#include "utils/http.h"

#include "support/panel_fixture.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace lunor;
using namespace std::chrono_literals;
using test::PanelFault;
using test::TestPanel;

namespace {

// The guide service's log lines written while it lives.
class GuideLog {
public:
    GuideLog()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("lunor.epg.debug=true"));
        std::lock_guard lock(mutex());
        linesRef().clear();
        m_previous = qInstallMessageHandler(&GuideLog::handle);
    }
    ~GuideLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    QStringList lines() const
    {
        std::lock_guard lock(mutex());
        return linesRef();
    }
    QString text() const { return lines().join(u'\n'); }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (qstrcmp(context.category, "lunor.epg") != 0)
            return;
        std::lock_guard lock(mutex());
        linesRef() << message;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &linesRef()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler m_previous = nullptr;
};

std::vector<QString> titles(const EpgList &list)
{
    std::vector<QString> out;
    for (const EPG &e : *list)
        out.push_back(e.title());
    return out;
}

bool hasTitle(const EpgList &list, const QString &title)
{
    const auto all = titles(list);
    return std::find(all.begin(), all.end(), title) != all.end();
}

class EpgServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_panel = std::make_unique<TestPanel>();
        // Before the shared client exists, so that it trusts the panel's test CA.
        HttpClient::setTestCaFile(QString::fromStdString(s_panel->caPath()));
    }
    static void TearDownTestSuite()
    {
        HttpClient::setTestCaFile(QString());
        s_panel.reset();
    }
    void SetUp() override
    {
        EpgService::resetForTests();
        panel().reset();
        panel().clearLog();
    }
    void TearDown() override { EpgService::resetForTests(); }

    static TestPanel &panel() { return *s_panel; }
    static QString http(const std::string &pathAndQuery)
    {
        return QString::fromStdString(panel().httpOrigin() + pathAndQuery);
    }
    static QString https(const std::string &pathAndQuery)
    {
        return QString::fromStdString(panel().httpsOrigin() + pathAndQuery);
    }
    static std::size_t requests() { return panel().log("/epg/").size(); }
    static EpgList fetch(const QString &address) { return blockingWait(EpgService::fetchEpg(address)); }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scoped{clock};

private:
    static inline std::unique_ptr<TestPanel> s_panel;
};

TEST_F(EpgServiceTest, AGuideIsFetchedOnceAndKeptForAnHour)
{
    GuideLog log;
    const QString address = http("/epg/small.xml?key=s3cret");
    const EpgList first = fetch(address);
    ASSERT_FALSE(first->empty());
    EXPECT_TRUE(hasTitle(first, QStringLiteral("Tom & Jerry")));
    EXPECT_TRUE(hasTitle(first, QStringLiteral("&lt;Live&gt; Match Night"))); // one level of entities
    EXPECT_TRUE(hasTitle(first, QString::fromUtf8("Cin\xC3\xA9-Club")));
    for (const EPG &e : *first) {
        EXPECT_FALSE(e.title().isEmpty());
        EXPECT_TRUE(e.startMs().has_value()) << e.title().toStdString(); // every time normalised
    }
    EXPECT_EQ(requests(), 1u);
    EXPECT_EQ(log.lines(),
              QStringList(QStringLiteral("EPG parsed %1 programs from %2")
                              .arg(first->size())
                              .arg(http("/epg/small.xml"))));

    clock->advance(1h - 1ms);
    EXPECT_EQ(fetch(address), first); // the same list, no request
    EXPECT_EQ(requests(), 1u);
    clock->advance(1ms);
    const EpgList again = fetch(address);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->size(), first->size());
    EXPECT_EQ(requests(), 2u);
    EXPECT_FALSE(log.text().contains(QStringLiteral("s3cret")));
}

TEST_F(EpgServiceTest, SimultaneousCallersShareOneDownload)
{
    const QString address = https("/epg/small.xml");
    QCoro::Task<EpgList> a = EpgService::fetchEpg(address);
    QCoro::Task<EpgList> b = EpgService::fetchEpg(address);
    const EpgList fromA = blockingWait(std::move(a));
    const EpgList fromB = blockingWait(std::move(b));
    EXPECT_FALSE(fromA->empty());
    EXPECT_EQ(fromA, fromB);
    EXPECT_EQ(requests(), 1u);
}

TEST_F(EpgServiceTest, AFailureBlocksItsAddressForAnHour)
{
    GuideLog log;
    const QString address = http("/epg/missing.xml");
    EXPECT_TRUE(fetch(address)->empty());
    EXPECT_TRUE(EpgService::isMemoisedForTests(address));
    EXPECT_TRUE(fetch(address)->empty());
    EXPECT_EQ(requests(), 1u);
    clock->advance(1h - 1ms);
    EXPECT_TRUE(fetch(address)->empty());
    EXPECT_EQ(requests(), 1u);
    clock->advance(1ms);
    EXPECT_TRUE(fetch(address)->empty());
    EXPECT_EQ(requests(), 2u);
    EXPECT_TRUE(log.lines().isEmpty()); // a plain non-200 answer is not logged

    // Not an address at all: no request and no memo.
    for (const char *text : {"news24.uk", "ftp://127.0.0.1/epg/small.xml", ""}) {
        EXPECT_TRUE(fetch(QString::fromUtf8(text))->empty());
        EXPECT_FALSE(EpgService::isMemoisedForTests(QString::fromUtf8(text)));
    }
    EXPECT_EQ(requests(), 2u);
}

TEST_F(EpgServiceTest, RedirectsAreFollowedOnceAndOnlyToTheWeb)
{
    // Absolute, relative to the document and relative to the root: the guide is kept
    // under the address first asked for.
    for (const char *path : {"/epg/moved-abs.xml", "/epg/moved-rel.xml", "/epg/moved-root.xml"}) {
        const QString address = http(path);
        const EpgList list = fetch(address);
        EXPECT_TRUE(hasTitle(list, QStringLiteral("Tom & Jerry"))) << path;
        EXPECT_TRUE(EpgService::isCachedForTests(address)) << path;
        EXPECT_FALSE(EpgService::isCachedForTests(http("/epg/small.xml"))) << path;
    }
    EXPECT_EQ(requests(), 6u);

    GuideLog log;
    // A page that is not XML, and a second redirect that is not followed: parse errors.
    for (const char *path : {"/epg/to-html.xml", "/epg/twice.xml"}) {
        const QString address = https(path);
        EXPECT_TRUE(fetch(address)->empty()) << path;
        EXPECT_TRUE(EpgService::isMemoisedForTests(address)) << path;
    }
    EXPECT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines().value(0).startsWith(QStringLiteral("EPG XML parse error: ")));
    EXPECT_TRUE(log.lines().value(1).startsWith(QStringLiteral("EPG XML parse error: ")));
    EXPECT_EQ(panel().log("/epg/moved-rel.xml").size(), 2u); // once above, once as the second hop

    // A redirect to a local file is refused, and memoised like any failure.
    const QString toFile = https("/epg/to-file.xml");
    EXPECT_TRUE(fetch(toFile)->empty());
    EXPECT_TRUE(EpgService::isMemoisedForTests(toFile));
    EXPECT_EQ(log.lines().value(2), QStringLiteral("EPG fetch failed for %1: redirect_refused").arg(toFile));
}

TEST_F(EpgServiceTest, AnHttpAddressThatFailsIsTriedOnceOverHttps)
{
    GuideLog log;
    // The https port, asked in plain http: the first attempt fails, the retry works.
    const QString address = QStringLiteral("http://127.0.0.1:%1/epg/small.xml").arg(panel().httpsPort());
    const EpgList list = fetch(address);
    EXPECT_TRUE(hasTitle(list, QStringLiteral("Tom & Jerry")));
    EXPECT_TRUE(EpgService::isCachedForTests(address));
    EXPECT_FALSE(EpgService::isMemoisedForTests(address));
    EXPECT_FALSE(log.text().contains(QStringLiteral("EPG fetch failed")));
    const auto served = panel().log("/epg/small.xml");
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].scheme, "https");
}

TEST_F(EpgServiceTest, ATimeOutIsTriedOverHttpsThenLoggedWithTheFirstError)
{
    GuideLog log;
    // The https retry goes to the plain http port, and fails too.
    const QString address = http("/epg/hang.xml?token=abc");
    QCoro::Task<EpgList> pending = EpgService::fetchEpg(address);
    clock->advance(EpgService::kRequestTimeout);
    EXPECT_TRUE(blockingWait(std::move(pending))->empty());
    EXPECT_TRUE(EpgService::isMemoisedForTests(address));
    EXPECT_EQ(log.lines(), QStringList(QStringLiteral("EPG fetch failed for %1: timeout").arg(http("/epg/hang.xml"))));
}

TEST_F(EpgServiceTest, BodiesFollowTheirDeclaredCharset)
{
    // Latin-1 without a charset is read as Latin-1.
    PanelFault latin1;
    latin1.path = "/epg/small.xml";
    latin1.charset = "none";
    latin1.latin1 = true;
    panel().fault(latin1);
    EXPECT_TRUE(hasTitle(fetch(https("/epg/small.xml")), QString::fromUtf8("Cin\xC3\xA9-Club")));

    // Bytes that are not UTF-8 under a declared UTF-8 fail the fetch.
    panel().reset();
    PanelFault broken;
    broken.path = "/epg/small.xml";
    broken.body = "garbage";
    broken.contentType = "application/xml; charset=utf-8";
    panel().fault(broken);
    GuideLog log;
    const QString address = https("/epg/small.xml?n=2");
    EXPECT_TRUE(fetch(address)->empty());
    EXPECT_TRUE(EpgService::isMemoisedForTests(address));
    EXPECT_TRUE(log.text().startsWith(QStringLiteral("EPG fetch failed for ")));

    // An empty 200 body and a gzip-encoded guide.
    panel().reset();
    PanelFault empty;
    empty.path = "/epg/small.xml";
    empty.body = "empty";
    panel().fault(empty);
    EXPECT_TRUE(fetch(https("/epg/small.xml?n=3"))->empty());
    EXPECT_TRUE(hasTitle(fetch(https("/epg/gzip.xml")), QStringLiteral("Tom & Jerry")));
}

TEST_F(EpgServiceTest, AGuideWhoseTransferFailsPartwayIsNeitherPublishedNorKept)
{
    // The guide is read as it arrives: the programmes of the half that came must not
    // come out of a transfer that did not end: a plain body short of its length, a gzip
    // body without the end of its stream.
    for (const auto &[path, mode] : {std::pair{"/epg/small.xml", "truncated"}, std::pair{"/epg/gzip.xml", "halved"}}) {
        panel().reset();
        PanelFault cut;
        cut.path = path;
        cut.body = mode;
        panel().fault(cut);
        const QString address = https(std::string(path) + "?cut=1");
        EXPECT_TRUE(fetch(address)->empty()) << path;
        EXPECT_FALSE(EpgService::isCachedForTests(address)) << path;
        EXPECT_TRUE(EpgService::isMemoisedForTests(address)) << path;
    }
    // The same guide whole.
    panel().reset();
    EXPECT_TRUE(hasTitle(fetch(https("/epg/gzip.xml?cut=2")), QStringLiteral("Tom & Jerry")));
}

TEST_F(EpgServiceTest, TheThirteenthGuideEvictsTheFirstAndClearingForgetsEverything)
{
    std::vector<QString> addresses;
    for (int i = 1; i <= 13; ++i)
        addresses.push_back(https("/epg/small.xml?n=" + std::to_string(i)));
    for (int i = 0; i < 12; ++i)
        ASSERT_FALSE(fetch(addresses[std::size_t(i)])->empty());
    EXPECT_EQ(EpgService::cacheSizeForTests(), 12);
    ASSERT_FALSE(fetch(addresses[12])->empty());
    EXPECT_EQ(EpgService::cacheSizeForTests(), 12);
    EXPECT_FALSE(EpgService::isCachedForTests(addresses[0]));
    EXPECT_TRUE(EpgService::isCachedForTests(addresses[1]));
    EXPECT_TRUE(EpgService::isCachedForTests(addresses[12]));

    const QString missing = https("/epg/missing.xml");
    fetch(missing);
    EpgService::clearCache();
    EXPECT_EQ(EpgService::cacheSizeForTests(), 0);
    EXPECT_FALSE(EpgService::isMemoisedForTests(missing));
    panel().clearLog();
    fetch(missing);
    fetch(addresses[12]);
    EXPECT_EQ(requests(), 2u);
}

TEST_F(EpgServiceTest, AScreenFillingGuidesRunsAtMostFiveDownloadsAtOnce)
{
    PanelFault slow;
    slow.prefix = "/epg/small.xml";
    slow.delayMs = 150;
    panel().fault(slow);
    std::vector<QString> addresses;
    for (int i = 1; i <= 12; ++i)
        addresses.push_back(https("/epg/small.xml?channel=" + std::to_string(i)));

    int running = 0;
    int peak = 0;
    std::vector<std::size_t> sizes;
    auto fill = [&](const QString &address) -> QCoro::Task<> {
        peak = std::max(peak, ++running);
        const EpgList list = co_await EpgService::fetchEpg(address);
        --running;
        sizes.push_back(list->size());
    };
    blockingWait(mapConcurrent(addresses, fill));
    EXPECT_EQ(peak, 5);
    ASSERT_EQ(sizes.size(), 12u);
    EXPECT_TRUE(std::none_of(sizes.begin(), sizes.end(), [](std::size_t n) { return n == 0; }));
    EXPECT_EQ(requests(), 12u);

    // All cached now: a second pass asks nothing.
    sizes.clear();
    blockingWait(mapConcurrent(addresses, fill));
    EXPECT_EQ(sizes.size(), 12u);
    EXPECT_EQ(requests(), 12u);
}

} // namespace
