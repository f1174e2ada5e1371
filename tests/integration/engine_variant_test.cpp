// The stream-quality policy's reading of HLS masters against the test panel: the
// variant by setting, the 10-minute cache on the virtual clock, the fallbacks to the
// master (404, no answer within 4 s, a body that is no playlist, separate audio
// renditions), addresses that are never read, credentials that need encoding, https.

#include "support/fake_engine.h"
#include "support/panel_fixture.h"

#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"
#include "utils/stream_quality.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace lunor;
using namespace std::chrono_literals;
using lunor::test::PanelFault;
using lunor::test::TestPanel;

namespace {

QCoro::Task<> resolveInto(QString address, bool preview, std::shared_ptr<std::optional<QString>> out)
{
    *out = co_await stream_quality::resolveHlsVariant(std::move(address), preview);
}

class VariantTest : public test::EnginePanelTest
{
protected:
    static QString live(const std::string &tail, const std::string &origin = {}, const char *user = test::kDemoUser,
                        const char *password = test::kDemoPassword)
    {
        return streamAddress("live", tail, origin, user, password);
    }
    static std::string masterPath(const std::string &tail) { return streamPath("live", tail); }
    static size_t requests(const std::string &path) { return panel().log(path).size(); }

    // Starts a resolution; the answer lands in the returned slot.
    std::shared_ptr<std::optional<QString>> begin(const QString &address, bool preview = false)
    {
        auto out = std::make_shared<std::optional<QString>>();
        detach(resolveInto(address, preview, out), "variant test");
        return out;
    }
    QString resolve(const QString &address, bool preview = false)
    {
        auto out = begin(address, preview);
        if (!QTest::qWaitFor([&] { return out->has_value(); }, 30'000))
            return QStringLiteral("unanswered");
        return **out;
    }
    void setQuality(const char *quality) { blockingWait(LocalStorage::setStreamQuality(QString::fromLatin1(quality))); }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scopedClock{clock};
    test::ScopedLocalStore store;
};

TEST_F(VariantTest, TheSettingPicksTheVariant)
{
    const QString master = live("105.m3u8");
    struct Case
    {
        const char *quality;
        bool preview;
        std::string variant;
    };
    for (const Case &c : {Case{"Auto", false, "105/v3.m3u8"}, Case{"HD", false, "105/v3.m3u8"},
                          Case{"SD", false, "105/v2.m3u8"}, Case{"Low", false, "105/v0.m3u8"},
                          Case{"HD", true, "105/v0.m3u8"}}) {
        setQuality(c.quality);
        EXPECT_EQ(resolve(master, c.preview), live(c.variant)) << c.quality << (c.preview ? " preview" : "");
    }
}

TEST_F(VariantTest, AChoiceIsReusedForTenMinutesPerRateAndAddress)
{
    const QString master = live("105.m3u8");
    const std::string path = masterPath("105.m3u8");
    EXPECT_EQ(resolve(master), live("105/v3.m3u8"));
    clock->advance(599s);
    EXPECT_EQ(resolve(master), live("105/v3.m3u8"));
    EXPECT_EQ(requests(path), 1u);
    // Another rate is another entry.
    EXPECT_EQ(resolve(master, true), live("105/v0.m3u8"));
    EXPECT_EQ(requests(path), 2u);
    clock->advance(1s); // 600 s old: read again
    EXPECT_EQ(resolve(master), live("105/v3.m3u8"));
    EXPECT_EQ(requests(path), 3u);
}

TEST_F(VariantTest, FailuresPlayTheMasterAndAreNotKept)
{
    struct Case
    {
        const char *name;
        PanelFault fault;
    };
    PanelFault notFound;
    notFound.status = 404;
    PanelFault garbage;
    garbage.body = "garbage";
    PanelFault dropped;
    dropped.drop = true;
    PanelFault html;
    html.body = "html";
    html.status = 200;
    for (Case c : {Case{"404", notFound}, Case{"garbage", garbage}, Case{"dropped", dropped}, Case{"html", html}}) {
        panel().reset();
        panel().clearLog();
        const std::string path = masterPath("107.m3u8");
        c.fault.path = path;
        panel().fault(c.fault);
        const QString master = live("107.m3u8");
        EXPECT_EQ(resolve(master), master) << c.name;
        // Nothing was kept: the next open reads the master again.
        panel().reset();
        const size_t before = requests(path);
        EXPECT_EQ(resolve(master), live("107/v3.m3u8")) << c.name;
        EXPECT_EQ(requests(path), before + 1) << c.name;
        stream_quality::resetForTests();
    }
}

TEST_F(VariantTest, AMasterThatTakesLongerThanFourSecondsPlaysItself)
{
    PanelFault slow;
    slow.path = masterPath("108.m3u8");
    slow.delayMs = 60'000;
    panel().fault(slow);
    const QString master = live("108.m3u8");
    auto answer = begin(master);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(slow.path) == 1; }, 30'000));
    clock->advance(3999ms);
    EXPECT_FALSE(answer->has_value());
    clock->advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, 30'000));
    EXPECT_EQ(**answer, master);
}

TEST_F(VariantTest, MastersWithoutUsableVariantsPlayThemselves)
{
    // No variants at all.
    panel().streamMode(109, "novariants");
    EXPECT_EQ(resolve(live("109.m3u8")), live("109.m3u8"));
    // Separate audio renditions: the variant alone would be silent. Not kept either.
    const QString separate = live(std::to_string(test::kAltAudioChannelId) + ".m3u8");
    EXPECT_EQ(resolve(separate), separate);
    EXPECT_EQ(resolve(separate), separate);
    EXPECT_EQ(requests(masterPath(std::to_string(test::kAltAudioChannelId) + ".m3u8")), 2u);
    // The query counts for nothing when deciding to read, and it reaches the panel.
    const QString withQuery = live("105.m3u8") + QStringLiteral("?audio=separate");
    EXPECT_EQ(resolve(withQuery), withQuery);
    EXPECT_EQ(panel().log(masterPath("105.m3u8")).back().query, "audio=separate");
}

TEST_F(VariantTest, OnlyMasterPathsAreReadInAnyLetterCase)
{
    for (const char *tail : {"105.ts", "105.mp4", "105.m3u8.ts"})
        EXPECT_EQ(resolve(live(tail)), live(tail));
    EXPECT_TRUE(panel().log("/live/").empty());
    // Read, even though this panel has no such address (404: the address itself).
    EXPECT_EQ(resolve(live("105.M3U8")), live("105.M3U8"));
    EXPECT_EQ(requests(masterPath("105.M3U8")), 1u);
}

TEST_F(VariantTest, CredentialsThatNeedEncodingSurviveTheResolution)
{
    setQuality("SD");
    const QString master = live("105.m3u8", {}, test::kAwkwardUser, test::kAwkwardPassword);
    const QString variant = resolve(master);
    EXPECT_EQ(variant, live("105/v2.m3u8", {}, test::kAwkwardUser, test::kAwkwardPassword));
}

TEST_F(VariantTest, HttpsMastersAreReadWithTheTrustedAuthorities)
{
    const QString master = live("105.m3u8", panel().httpsOrigin());
    // Unknown authority: the master plays (and mpv, verifying too, decides for itself).
    EXPECT_EQ(resolve(master), master);
    HttpClient::setTestCaFile(QString::fromStdString(panel().caPath()));
    stream_quality::resetForTests();
    // The relative variant keeps the https origin; the absolute ones name the panel's
    // http origin, as it wrote them.
    setQuality("SD");
    EXPECT_EQ(resolve(master), live("105/v2.m3u8", panel().httpsOrigin()));
}

} // namespace
