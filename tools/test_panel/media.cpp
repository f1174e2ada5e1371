#include "media.h"

#include "util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace panel {

namespace fs = std::filesystem;

namespace {

// Bump when the media changes in a way the commands below do not show.
constexpr const char *kRecipeVersion = "media-4";
constexpr const char *kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

const char *const kShapes[] = {"640x360", "640x266", "640x400", "640x270", "480x480", "720x576"};

const char *const kVariantLabels[] = {"800k", "1400k", "2800k", "5000k"};
const char *const kVariantSizes[] = {"256:144", "426:240", "512:288", "640:360"};
const char *const kVariantRates[] = {"200k", "300k", "450k", "600k"};

std::string label(const std::string &text, int size, const char *y)
{
    return "drawtext=fontfile=" + std::string(kFont) + ":text='" + text + "':fontsize=" + std::to_string(size) +
           ":fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=8:x=(w-tw)/2:y=" + y;
}

std::string clock(int size)
{
    return "drawtext=fontfile=" + std::string(kFont) + ":text='%{pts\\:hms}':fontsize=" + std::to_string(size) +
           ":fontcolor=yellow:box=1:boxcolor=black@0.6:boxborderw=6:x=(w-tw)/2:y=h-th-16";
}

std::vector<std::string> ffmpeg()
{
    return {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
}

void append(std::vector<std::string> &to, std::initializer_list<std::string> items)
{
    to.insert(to.end(), items.begin(), items.end());
}

std::string seconds(double s)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", s);
    return buf;
}

const std::vector<std::string> kVideoCodec = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                              "-g", "25", "-keyint_min", "25", "-sc_threshold", "0"};

std::string subtitles()
{
    auto at = [](int second) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "00:%02d:%02d,500", second / 60, second % 60);
        return std::string(buf);
    };
    std::string srt;
    for (int i = 0; i < 9; ++i)
        srt += std::to_string(i + 1) + "\n" + at(i * 10 + 1) + " --> " + at(i * 10 + 8) + "\nSubtitle line " +
               std::to_string(i + 1) + " of the test film\n\n";
    return srt;
}

// Every ffmpeg run that makes the media, for the folder `dir`.
std::vector<std::vector<std::string>> recipe(const std::string &dir)
{
    std::vector<std::vector<std::string>> jobs;
    const std::string loop = seconds(kLoopSeconds);
    // The AAC encoder adds one frame (1024 samples) of priming: a sine one frame short
    // of the loop gives audio exactly one loop long, so loops join without overlap.
    const std::string audioLoop = seconds(kLoopSeconds - 1024.0 / 48000.0);

    // Twelve live channels: a test picture tinted per channel, its number, a clock, and
    // a sine of its own frequency.
    for (int k = 0; k < kLiveClips; ++k) {
        auto job = ffmpeg();
        append(job, {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=" + loop, "-f", "lavfi", "-i",
                     "sine=frequency=" + std::to_string(300 + 60 * k) + ":sample_rate=48000:duration=" + audioLoop, "-vf",
                     "hue=h=" + std::to_string(30 * k) + "," + label("CH " + std::to_string(k + 1), 96, "(h-th)/2-50") +
                         "," + clock(30)});
        job.insert(job.end(), kVideoCodec.begin(), kVideoCodec.end());
        append(job, {"-b:v", "450k", "-maxrate", "500k", "-bufsize", "500k", "-c:a", "aac", "-b:a", "64k", "-ac", "1",
                     "-metadata:s:a:0", "language=eng", "-metadata", "service_name=Lunor test " + std::to_string(k + 1),
                     "-f", "mpegts", dir + "/live/ch" + std::to_string(k) + ".ts"});
        jobs.push_back(std::move(job));
    }

    // HLS with four muxed variants, each showing its label.
    {
        auto job = ffmpeg();
        append(job, {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=" + loop, "-f", "lavfi", "-i",
                     "sine=frequency=523:sample_rate=48000:duration=" + audioLoop});
        std::string graph = "[0:v]split=4[s0][s1][s2][s3]";
        for (int v = 0; v < 4; ++v)
            graph += ";[s" + std::to_string(v) + "]scale=" + kVariantSizes[v] + "," +
                     label(kVariantLabels[v], 20 + 12 * v, "(h-th)/2") + "," + clock(12 + 4 * v) + "[v" +
                     std::to_string(v) + "]";
        append(job, {"-filter_complex", graph});
        for (int v = 0; v < 4; ++v)
            append(job, {"-map", "[v" + std::to_string(v) + "]", "-map", "1:a"});
        job.insert(job.end(), kVideoCodec.begin(), kVideoCodec.end());
        for (int v = 0; v < 4; ++v)
            append(job, {"-b:v:" + std::to_string(v), kVariantRates[v]});
        append(job, {"-c:a", "aac", "-b:a", "64k", "-ac", "1", "-f", "hls", "-hls_time", "2", "-hls_playlist_type",
                     "vod", "-hls_segment_type", "mpegts", "-hls_segment_filename", dir + "/hls/v%v/seg%03d.ts",
                     "-var_stream_map", "v:0,a:0 v:1,a:1 v:2,a:2 v:3,a:3", dir + "/hls/v%v/index.m3u8"});
        jobs.push_back(std::move(job));
    }

    // HLS with video-only variants and two separate audio renditions.
    {
        auto job = ffmpeg();
        append(job, {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=" + loop, "-f", "lavfi", "-i",
                     "sine=frequency=330:sample_rate=48000:duration=" + audioLoop, "-f", "lavfi", "-i",
                     "sine=frequency=660:sample_rate=48000:duration=" + audioLoop, "-filter_complex",
                     "[0:v]split=2[a][b];[a]scale=426:240," + label("ALT 800k", 36, "(h-th)/2") + "," + clock(16) +
                         "[x0];[b]" + label("ALT 2800k", 64, "(h-th)/2") + "," + clock(24) + "[x1]",
                     "-map", "[x0]", "-map", "[x1]", "-map", "1:a", "-map", "2:a"});
        job.insert(job.end(), kVideoCodec.begin(), kVideoCodec.end());
        append(job, {"-b:v:0", "250k", "-b:v:1", "500k", "-c:a", "aac", "-b:a", "64k", "-ac", "1", "-f", "hls",
                     "-hls_time", "2", "-hls_playlist_type", "vod", "-hls_segment_type", "mpegts",
                     "-hls_segment_filename", dir + "/alt/%v/seg%03d.ts", "-var_stream_map",
                     "v:0,name:x0 v:1,name:x1 a:0,name:a_eng a:1,name:a_ger", dir + "/alt/%v/index.m3u8"});
        jobs.push_back(std::move(job));
    }

    // A 90-second MKV: two untitled audio tracks (eng, ger), one titled track, and a
    // default SRT subtitle track.
    {
        auto job = ffmpeg();
        append(job, {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=90", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000:duration=90", "-f", "lavfi", "-i",
                     "sine=frequency=550:sample_rate=48000:duration=90", "-f", "lavfi", "-i",
                     "sine=frequency=660:sample_rate=48000:duration=90", "-i", dir + "/film/subs_en.srt", "-vf",
                     label("FILM MKV", 72, "(h-th)/2-50") + "," + clock(30), "-map", "0:v", "-map", "1:a", "-map",
                     "2:a", "-map", "3:a", "-map", "4:s"});
        job.insert(job.end(), kVideoCodec.begin(), kVideoCodec.end());
        append(job, {"-b:v", "450k", "-c:a", "aac", "-b:a", "64k", "-ac", "1", "-c:s", "srt", "-metadata:s:a:0",
                     "language=eng", "-metadata:s:a:1", "language=ger", "-metadata:s:a:2", "language=eng",
                     "-metadata:s:a:2", "title=Director's commentary", "-metadata:s:s:0", "language=eng",
                     "-disposition:s:0", "default", dir + "/film/film.mkv"});
        jobs.push_back(std::move(job));
    }

    // Frame shapes for the aspect-ratio handling: 8-s clips, the last one with
    // non-square pixels (720x576 at 16:15 shows as 4:3).
    for (const char *shape : kShapes) {
        const std::string size = shape;
        const std::string sar = size == "720x576" ? "16/15" : "1";
        auto job = ffmpeg();
        append(job, {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=8", "-f", "lavfi", "-i",
                     "sine=frequency=700:sample_rate=48000:duration=8", "-vf",
                     "setsar=" + sar + "," + label(size, 48, "(h-th)/2") + "," + clock(24)});
        job.insert(job.end(), kVideoCodec.begin(), kVideoCodec.end());
        append(job, {"-b:v", "300k", "-c:a", "aac", "-b:a", "48k", "-ac", "1", "-movflags", "+faststart",
                     dir + "/shape/" + size + ".mp4"});
        jobs.push_back(std::move(job));
    }

    // A two-minute MP4 with its index at the front.
    {
        auto job = ffmpeg();
        append(job, {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=120", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000:duration=120", "-vf",
                     label("FILM MP4", 72, "(h-th)/2-50") + "," + clock(30)});
        job.insert(job.end(), kVideoCodec.begin(), kVideoCodec.end());
        append(job, {"-b:v", "400k", "-c:a", "aac", "-b:a", "64k", "-ac", "1", "-movflags", "+faststart",
                     dir + "/film/film.mp4"});
        jobs.push_back(std::move(job));
    }
    return jobs;
}

bool runJobs(const std::vector<std::vector<std::string>> &jobs, std::string &error)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t parallel = std::clamp<size_t>(cores / 2, 1, 4);
    std::vector<std::pair<pid_t, size_t>> running;
    size_t next = 0;
    bool ok = true;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // ffmpeg must not write to our stdout (the listening lines are read from it).
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    while ((next < jobs.size() && ok) || !running.empty()) {
        while (ok && next < jobs.size() && running.size() < parallel) {
            std::vector<char *> argv;
            for (const std::string &arg : jobs[next])
                argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            pid_t pid = 0;
            if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
                error = "cannot start ffmpeg (is it installed?)";
                ok = false;
                break;
            }
            running.emplace_back(pid, next++);
        }
        if (running.empty())
            break;
        int status = 0;
        const pid_t done = ::waitpid(-1, &status, 0);
        if (done < 0)
            break;
        auto it = std::find_if(running.begin(), running.end(), [done](const auto &r) { return r.first == done; });
        if (it == running.end())
            continue;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ok = false;
            error = "ffmpeg failed on media job " + std::to_string(it->second + 1) + " of " +
                    std::to_string(jobs.size());
        }
        running.erase(it);
    }
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

void shiftTimestamp(unsigned char *b, int64_t offset)
{
    uint64_t ts = (static_cast<uint64_t>((b[0] >> 1) & 7) << 30) | (static_cast<uint64_t>(b[1]) << 22) |
                  (static_cast<uint64_t>(b[2] >> 1) << 15) | (static_cast<uint64_t>(b[3]) << 7) |
                  static_cast<uint64_t>(b[4] >> 1);
    ts = (ts + static_cast<uint64_t>(offset)) & ((1ULL << 33) - 1);
    b[0] = static_cast<unsigned char>((b[0] & 0xF0) | ((ts >> 29) & 0x0E) | 1);
    b[1] = static_cast<unsigned char>(ts >> 22);
    b[2] = static_cast<unsigned char>(((ts >> 14) & 0xFE) | 1);
    b[3] = static_cast<unsigned char>(ts >> 7);
    b[4] = static_cast<unsigned char>(((ts << 1) & 0xFE) | 1);
}

bool loadHlsTrack(const fs::path &folder, HlsTrack &track, std::string &error)
{
    std::ifstream in(folder / "index.m3u8");
    if (!in) {
        error = "missing " + (folder / "index.m3u8").string();
        return false;
    }
    std::string line;
    double pending = -1;
    const int64_t loop90k = static_cast<int64_t>(std::llround(kLoopSeconds * 90000));
    while (std::getline(in, line)) {
        if (startsWith(line, "#EXTINF:")) {
            pending = std::atof(line.c_str() + 8);
        } else if (!line.empty() && line[0] != '#' && pending >= 0) {
            // A sliver left at the end of an audio-only track is dropped; the next
            // loop starts there.
            if (pending >= 0.1) {
                HlsSegment segment;
                segment.seconds = pending;
                segment.clip.data = readFile((folder / line).string());
                if (!analyseTs(segment.clip, kLoopSeconds) || segment.clip.data.empty()) {
                    error = "bad segment " + (folder / line).string();
                    return false;
                }
                segment.clip.loop90k = loop90k;
                track.segments.push_back(std::move(segment));
            }
            pending = -1;
        }
    }
    if (track.segments.empty()) {
        error = "no segments in " + folder.string();
        return false;
    }
    // The segments continue each other's counters within a loop; a new loop moves them
    // on by the whole loop's count.
    std::map<int, int> perLoop;
    for (const HlsSegment &segment : track.segments)
        for (const auto &[pid, count] : segment.clip.payloadPackets)
            perLoop[pid] = (perLoop[pid] + count) % 16;
    for (HlsSegment &segment : track.segments)
        segment.clip.payloadPackets = perLoop;
    return true;
}

} // namespace

void retimeTs(char *packets, size_t size, int64_t loop, const TsClip &clip)
{
    if (loop == 0)
        return;
    const int64_t offset = loop * clip.loop90k;
    for (size_t at = 0; at + kTsPacket <= size; at += kTsPacket) {
        auto *b = reinterpret_cast<unsigned char *>(packets + at);
        if (b[0] != 0x47)
            continue;
        const int pid = ((b[1] & 0x1F) << 8) | b[2];
        const int control = (b[3] >> 4) & 3;
        const bool unitStart = (b[1] & 0x40) != 0;
        if (control & 1) {
            const auto it = clip.payloadPackets.find(pid);
            const int perLoop = it == clip.payloadPackets.end() ? 0 : it->second;
            const int counter = static_cast<int>(((b[3] & 15) + (loop % 16) * perLoop) % 16);
            b[3] = static_cast<unsigned char>((b[3] & 0xF0) | counter);
        }
        size_t payload = 4;
        if (control & 2) {
            const int length = b[4];
            if (length >= 7 && (b[5] & 0x10)) {
                uint64_t base = (static_cast<uint64_t>(b[6]) << 25) | (static_cast<uint64_t>(b[7]) << 17) |
                                (static_cast<uint64_t>(b[8]) << 9) | (static_cast<uint64_t>(b[9]) << 1) |
                                static_cast<uint64_t>(b[10] >> 7);
                base = (base + static_cast<uint64_t>(offset)) & ((1ULL << 33) - 1);
                b[6] = static_cast<unsigned char>(base >> 25);
                b[7] = static_cast<unsigned char>(base >> 17);
                b[8] = static_cast<unsigned char>(base >> 9);
                b[9] = static_cast<unsigned char>(base >> 1);
                b[10] = static_cast<unsigned char>((b[10] & 0x7F) | ((base & 1) << 7));
            }
            payload = 5 + static_cast<size_t>(length);
        }
        if ((control & 1) && unitStart && payload + 19 <= kTsPacket) {
            unsigned char *pes = b + payload;
            if (pes[0] == 0 && pes[1] == 0 && pes[2] == 1) {
                const int flags = (pes[7] >> 6) & 3;
                if (flags & 2)
                    shiftTimestamp(pes + 9, offset);
                if (flags == 3)
                    shiftTimestamp(pes + 14, offset);
            }
        }
    }
}

bool analyseTs(TsClip &clip, double seconds)
{
    if (clip.data.empty() || clip.data.size() % kTsPacket != 0)
        return false;
    clip.payloadPackets.clear();
    for (size_t at = 0; at < clip.data.size(); at += kTsPacket) {
        const auto *b = reinterpret_cast<const unsigned char *>(clip.data.data() + at);
        if (b[0] != 0x47)
            return false;
        const int pid = ((b[1] & 0x1F) << 8) | b[2];
        if ((b[3] >> 4) & 1)
            clip.payloadPackets[pid] = (clip.payloadPackets[pid] + 1) % 16;
    }
    clip.loop90k = static_cast<int64_t>(std::llround(seconds * 90000));
    return true;
}

int64_t HlsTrack::sequenceAt(double elapsed) const
{
    const auto n = static_cast<int64_t>(segments.size());
    const auto loops = static_cast<int64_t>(std::floor(elapsed / loopSeconds));
    double within = elapsed - static_cast<double>(loops) * loopSeconds;
    int64_t i = 0;
    for (; i + 1 < n; ++i) {
        if (within < segments[static_cast<size_t>(i)].seconds)
            break;
        within -= segments[static_cast<size_t>(i)].seconds;
    }
    return loops * n + i;
}

double HlsTrack::startOf(int64_t sequence) const
{
    const auto n = static_cast<int64_t>(segments.size());
    double t = static_cast<double>(sequence / n) * loopSeconds;
    for (int64_t i = 0; i < sequence % n; ++i)
        t += segments[static_cast<size_t>(i)].seconds;
    return t;
}

const HlsSegment &HlsTrack::segment(int64_t sequence) const
{
    return segments[static_cast<size_t>(sequence % static_cast<int64_t>(segments.size()))];
}

std::string MediaLibrary::recipeKey()
{
    std::string text = kRecipeVersion;
    for (const auto &job : recipe("{D}"))
        for (const std::string &arg : job)
            text += '\x1f' + arg;
    text += subtitles();
    char buf[32];
    std::snprintf(buf, sizeof buf, "r%016llx", static_cast<unsigned long long>(hashText(text)));
    return buf;
}

bool MediaLibrary::knownShape(const std::string &shape)
{
    return std::find(std::begin(kShapes), std::end(kShapes), shape) != std::end(kShapes);
}

std::string MediaLibrary::shapePath(const std::string &shape) const
{
    return knownShape(shape) && m_ready ? m_dir + "/shape/" + shape + ".mp4" : std::string();
}

const HlsTrack *MediaLibrary::track(const std::string &name) const
{
    const auto it = m_tracks.find(name);
    return it == m_tracks.end() ? nullptr : &it->second;
}

bool MediaLibrary::prepare(const std::string &mediaDir, std::string &error)
{
    std::error_code ec;
    fs::create_directories(mediaDir, ec);
    const fs::path finalDir = fs::path(mediaDir) / recipeKey();
    if (fs::exists(finalDir / "complete"))
        return load(finalDir.string(), error);

    // One generator at a time across processes; the others wait and then load.
    const std::string lockPath = (fs::path(mediaDir) / ".lock").string();
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        error = "cannot lock " + lockPath;
        if (lock >= 0)
            ::close(lock);
        return false;
    }
    bool ok = true;
    if (!fs::exists(finalDir / "complete")) {
        const fs::path work = fs::path(mediaDir) / ("tmp-" + std::to_string(::getpid()));
        fs::remove_all(work, ec);
        for (const char *sub : {"live", "hls/v0", "hls/v1", "hls/v2", "hls/v3", "alt", "film", "shape"})
            fs::create_directories(work / sub, ec);
        std::fprintf(stderr, "test_panel: generating sample media in %s (once per recipe)\n", finalDir.c_str());
        ok = writeFileAtomic((work / "film/subs_en.srt").string(), subtitles()) && runJobs(recipe(work.string()), error);
        if (ok) {
            writeFileAtomic((work / "complete").string(), recipeKey());
            fs::remove_all(finalDir, ec);
            fs::rename(work, finalDir, ec);
            if (ec) {
                ok = false;
                error = "cannot move the media into " + finalDir.string() + ": " + ec.message();
            } else {
                // Media of earlier recipes is not used any more.
                for (const auto &entry : fs::directory_iterator(mediaDir, ec)) {
                    const std::string name = entry.path().filename().string();
                    if (entry.is_directory() && name.size() == 17 && name[0] == 'r' && entry.path() != finalDir)
                        fs::remove_all(entry.path(), ec);
                }
            }
        }
        if (!ok)
            fs::remove_all(work, ec);
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return ok && load(finalDir.string(), error);
}

bool MediaLibrary::load(const std::string &dir, std::string &error)
{
    const fs::path root(dir);
    for (int k = 0; k < kLiveClips; ++k) {
        TsClip &clip = m_live[static_cast<size_t>(k)];
        clip.data = readFile((root / "live" / ("ch" + std::to_string(k) + ".ts")).string());
        if (!analyseTs(clip, kLoopSeconds)) {
            error = "bad live clip " + std::to_string(k) + " in " + dir;
            return false;
        }
    }
    for (const char *name : {"v0", "v1", "v2", "v3"})
        if (!loadHlsTrack(root / "hls" / name, m_tracks[name], error))
            return false;
    for (const char *name : {"x0", "x1", "a_eng", "a_ger"})
        if (!loadHlsTrack(root / "alt" / name, m_tracks[name], error))
            return false;
    for (const char *shape : kShapes)
        if (!fs::exists(root / "shape" / (std::string(shape) + ".mp4"))) {
            error = std::string("shape clip ") + shape + " missing in " + dir;
            return false;
        }
    m_dir = dir;
    m_mkv = (root / "film" / "film.mkv").string();
    m_mp4 = (root / "film" / "film.mp4").string();
    if (!fs::exists(m_mkv) || !fs::exists(m_mp4)) {
        error = "films missing in " + dir;
        return false;
    }
    m_ready = true;
    return true;
}

} // namespace panel
