// The test panel's generated media: it decodes from the panel's addresses, films serve
// byte ranges, looped live clips stay continuous, and the per-user stream limit holds.
// Needs ffmpeg/ffprobe; the first test to run makes the media (once per build tree).

#include "panel_test_http.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace lunor::test;

namespace {

struct Probe {
    int exitCode = -1;
    QJsonArray streams;
    double duration = 0;
    QString errors;
};

Probe ffprobe(const std::string &url)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-rw_timeout"), QStringLiteral("20000000"),
                   QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_type,codec_name,width,height,sample_aspect_ratio:stream_tags=language,title:"
                                 "format=duration"),
                   QStringLiteral("-of"), QStringLiteral("json"), QString::fromStdString(url)});
    Probe probe;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return probe;
    }
    probe.exitCode = process.exitCode();
    probe.errors = QString::fromUtf8(process.readAllStandardError());
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    probe.streams = root.value(QLatin1String("streams")).toArray();
    probe.duration = root.value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString().toDouble();
    return probe;
}

int countStreams(const Probe &probe, const char *type, const char *codec, const char *language = nullptr)
{
    int n = 0;
    for (const QJsonValue &value : probe.streams) {
        const QJsonObject s = value.toObject();
        if (s.value(QLatin1String("codec_type")).toString() != QLatin1String(type) ||
            s.value(QLatin1String("codec_name")).toString() != QLatin1String(codec))
            continue;
        if (language &&
            s.value(QLatin1String("tags")).toObject().value(QLatin1String("language")).toString() != QLatin1String(language))
            continue;
        ++n;
    }
    return n;
}

QString ffmpegWarnings(const std::string &url)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                             QStringLiteral("-v"), QStringLiteral("warning"), QStringLiteral("-i"),
                                             QString::fromStdString(url), QStringLiteral("-f"), QStringLiteral("null"),
                                             QStringLiteral("-")});
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("ffmpeg did not finish");
    }
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitCode() == 0 ? errors : QStringLiteral("exit %1: %2").arg(process.exitCode()).arg(errors);
}

} // namespace

class PanelMediaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<TestPanel>(PanelOptions{true, {}}); }
    static void TearDownTestSuite() { s_panel.reset(); }
    void SetUp() override { panel().reset(); }
    static TestPanel &panel() { return *s_panel; }
    static std::string url(const char *kind, const std::string &tail)
    {
        return panel().httpOrigin() + TestPanel::streamTarget(kind, kEdgeUser, kEdgePassword, tail);
    }

    static std::unique_ptr<TestPanel> s_panel;
};

std::unique_ptr<TestPanel> PanelMediaTest::s_panel;

TEST_F(PanelMediaTest, StreamsDecodeFromTheirAddresses)
{
    const Probe live = ffprobe(url("live", "101.ts"));
    EXPECT_EQ(live.exitCode, 0) << live.errors.toStdString();
    EXPECT_EQ(countStreams(live, "video", "h264"), 1);
    EXPECT_EQ(countStreams(live, "audio", "aac"), 1);

    const Probe variant = ffprobe(url("live", "101/v3.m3u8"));
    EXPECT_EQ(variant.exitCode, 0) << variant.errors.toStdString();
    EXPECT_EQ(countStreams(variant, "video", "h264"), 1);
    EXPECT_EQ(countStreams(variant, "audio", "aac"), 1);

    const Probe separateAudio = ffprobe(url("live", std::to_string(kAltAudioChannelId) + ".m3u8"));
    EXPECT_EQ(separateAudio.exitCode, 0) << separateAudio.errors.toStdString();
    EXPECT_GE(countStreams(separateAudio, "audio", "aac", "eng"), 1);
    EXPECT_GE(countStreams(separateAudio, "audio", "aac", "ger"), 1);

    const Probe mkv = ffprobe(url("movie", std::to_string(kMkvFilmId) + ".mkv"));
    EXPECT_EQ(mkv.exitCode, 0) << mkv.errors.toStdString();
    EXPECT_EQ(countStreams(mkv, "video", "h264"), 1);
    EXPECT_EQ(countStreams(mkv, "audio", "aac", "eng"), 2); // one of them titled
    EXPECT_EQ(countStreams(mkv, "audio", "aac", "ger"), 1);
    EXPECT_EQ(countStreams(mkv, "subtitle", "subrip", "eng"), 1);
    EXPECT_GE(mkv.duration, 90.0);

    const Probe mp4 = ffprobe(url("movie", std::to_string(kMp4FilmId) + ".mp4"));
    EXPECT_EQ(mp4.exitCode, 0) << mp4.errors.toStdString();
    EXPECT_EQ(countStreams(mp4, "video", "h264"), 1);
    EXPECT_EQ(countStreams(mp4, "audio", "aac"), 1);

    const Probe episode = ffprobe(url("series", "9001.mp4"));
    EXPECT_EQ(episode.exitCode, 0) << episode.errors.toStdString();
}

TEST_F(PanelMediaTest, ShapeSwitchServesOddFrameShapes)
{
    struct Case {
        const char *size;
        int width;
        int height;
        const char *sampleAspect;
    };
    const Case cases[] = {{"640x266", 640, 266, "1:1"}, {"480x480", 480, 480, "1:1"}, {"720x576", 720, 576, "16:15"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        panel().streamShape(kMp4FilmId, c.size);
        const Probe probe = ffprobe(url("movie", std::to_string(kMp4FilmId) + ".mp4"));
        ASSERT_EQ(probe.exitCode, 0) << probe.errors.toStdString();
        bool found = false;
        for (const QJsonValue &value : probe.streams) {
            const QJsonObject s = value.toObject();
            if (s.value(QLatin1String("codec_type")).toString() != QLatin1String("video"))
                continue;
            found = true;
            EXPECT_EQ(s.value(QLatin1String("width")).toInt(), c.width);
            EXPECT_EQ(s.value(QLatin1String("height")).toInt(), c.height);
            EXPECT_EQ(s.value(QLatin1String("sample_aspect_ratio")).toString(), QLatin1String(c.sampleAspect));
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(PanelMediaTest, FilmsServeByteRanges)
{
    const std::string mkv = TestPanel::streamTarget("movie", kEdgeUser, kEdgePassword, std::to_string(kMkvFilmId) + ".mkv");
    const auto head = panelClient(panel()).Head(mkv.c_str());
    ASSERT_TRUE(head);
    ASSERT_EQ(head->status, 200);
    const long long size = std::stoll(head->get_header_value("Content-Length"));
    ASSERT_GT(size, 1000);
    const std::string n = std::to_string(size);

    struct Case {
        std::string range;
        int status;
        std::string contentRange;
        size_t length;
    };
    const Case cases[] = {
        {"bytes=0-0", 206, "bytes 0-0/" + n, 1},
        {"bytes=0-3", 206, "bytes 0-3/" + n, 4},
        {"bytes=-10", 206, "bytes " + std::to_string(size - 10) + "-" + std::to_string(size - 1) + "/" + n, 10},
        {"bytes=" + std::to_string(size - 100) + "-", 206,
         "bytes " + std::to_string(size - 100) + "-" + std::to_string(size - 1) + "/" + n, 100},
        {"bytes=" + n + "-", 416, "bytes */" + n, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range);
        const auto res = panelGet(panel(), mkv, {{"Range", c.range}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
        EXPECT_EQ(res->body.size(), c.length);
    }
    EXPECT_EQ(panelGet(panel(), mkv, {{"Range", "bytes=0-3"}})->body, std::string("\x1A\x45\xDF\xA3", 4)); // EBML

    // faststart: the index comes before the media data.
    const auto start = panelGet(panel(), TestPanel::streamTarget("movie", kEdgeUser, kEdgePassword,
                                                                 std::to_string(kMp4FilmId) + ".mp4"),
                                {{"Range", "bytes=0-65535"}});
    ASSERT_TRUE(start);
    const size_t moov = start->body.find("moov");
    ASSERT_NE(moov, std::string::npos);
    EXPECT_LT(moov, start->body.find("mdat"));
}

TEST_F(PanelMediaTest, LoopedClipsStayContinuous)
{
    // A catch-up recording is the channel's clip looped; every pass is re-timed, so a
    // decoder sees neither a timestamp jump back nor a continuity error.
    const QString warnings = ffmpegWarnings(url("timeshift", "1/2024-05-01:20-00/101.ts"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();

    // Live HLS playlists slide over the same loop: consecutive sequence numbers whose
    // segments are whole TS packets.
    const auto playlist = panelGet(panel(), TestPanel::streamTarget("live", kEdgeUser, kEdgePassword, "101/v0.m3u8"));
    ASSERT_TRUE(playlist);
    ASSERT_EQ(playlist->status, 200);
    const QStringList lines = QString::fromStdString(playlist->body).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList segments;
    for (const QString &line : lines)
        if (!line.startsWith(QLatin1Char('#')))
            segments.append(line);
    ASSERT_EQ(segments.size(), 6);
    const qint64 first = segments.first().section(QLatin1Char('/'), 1).section(QLatin1Char('.'), 0, 0).toLongLong();
    EXPECT_TRUE(lines.contains(QStringLiteral("#EXT-X-MEDIA-SEQUENCE:%1").arg(first)));
    EXPECT_EQ(segments.last(), QStringLiteral("v0/%1.ts").arg(first + 5));
    const auto segment = panelGet(panel(), TestPanel::streamTarget("live", kEdgeUser, kEdgePassword,
                                                                   "101/" + segments.last().toStdString()));
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->status, 200);
    EXPECT_EQ(segment->body.size() % 188, 0u);
    EXPECT_EQ(segment->body[0], '\x47');
}

TEST_F(PanelMediaTest, PerUserStreamLimitRefusesTheSecondStream)
{
    panel().userLimit(kEdgeUser, 1);
    const std::string live = TestPanel::streamTarget("live", kEdgeUser, kEdgePassword, "102.ts");

    std::atomic<bool> stop{false};
    std::promise<int> started;
    std::thread watcher([&] {
        bool told = false;
        auto client = panelClient(panel());
        const auto res = client.Get(
            live.c_str(), httplib::Headers{},
            [&](const httplib::Response &response) {
                started.set_value(response.status);
                told = true;
                return response.status == 200;
            },
            [&](const char *, size_t) { return !stop.load(); });
        if (!told)
            started.set_value(res ? res->status : -1);
    });
    auto firstStatus = started.get_future();
    ASSERT_EQ(firstStatus.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(firstStatus.get(), 200);

    const auto second = panelGet(panel(), live, {{"Range", "bytes=0-0"}});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 403);
    EXPECT_EQ(second->get_header_value("x-sablewave-reason"), "MAX_CONNECTIONS");

    stop = true;
    watcher.join();
    // The slot frees once the panel notices the first viewer has gone.
    int status = 0;
    for (int i = 0; i < 200 && status != 206; ++i) {
        const auto again = panelGet(panel(), live, {{"Range", "bytes=0-0"}});
        status = again ? again->status : -1;
        if (status != 206)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(status, 206);
}
