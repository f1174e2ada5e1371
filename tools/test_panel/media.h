// The panel's sample media: generated with ffmpeg at first start into a cache folder
// keyed by the recipe, then served from memory (live clips, HLS segments) or from disk
// (films).
//
// Live streams never end: a short MPEG-TS clip is sent again and again, and every pass
// is re-timed (PCR, PTS, DTS moved on by the clip's length, continuity counters carried
// on), so a player sees one continuous stream.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace panel {

constexpr int kTsPacket = 188;
constexpr int kLiveClips = 12;
constexpr double kLoopSeconds = 16.0; // length of every live clip and HLS loop

struct TsClip {
    std::string data;                  // whole packets
    int64_t loop90k = 0;               // clip length in 90 kHz ticks
    std::map<int, int> payloadPackets; // per PID: packets carrying payload, mod 16
};

// Re-times the packets of pass `loop` of a clip in place: timestamps move on by
// loop × clip length, continuity counters by loop × the clip's count per PID.
void retimeTs(char *packets, size_t size, int64_t loop, const TsClip &clip);
// Works out a clip's per-PID counts; false when the data is not whole TS packets.
bool analyseTs(TsClip &clip, double seconds);

struct HlsSegment {
    double seconds = 0;
    TsClip clip; // the segment's packets (loop90k is the whole loop's length)
};

struct HlsTrack {
    std::vector<HlsSegment> segments;
    double loopSeconds = kLoopSeconds;
    // Sequence number of the segment on air at `elapsed` seconds since the origin,
    // and the start time of a sequence number, for a track that loops forever.
    int64_t sequenceAt(double elapsed) const;
    double startOf(int64_t sequence) const;
    const HlsSegment &segment(int64_t sequence) const;
};

class MediaLibrary
{
public:
    // Generates what is missing under mediaDir (serialised between processes by a lock
    // file) and loads it. Returns false, with a message, when generation failed.
    bool prepare(const std::string &mediaDir, std::string &error);
    bool ready() const { return m_ready; }

    const TsClip &liveClip(int slot) const { return m_live[static_cast<size_t>(slot % kLiveClips)]; }
    // "v0".."v3": muxed variants; "x0", "x1": video only; "a_eng", "a_ger": audio only.
    const HlsTrack *track(const std::string &name) const;
    // Short MP4 clips of odd frame shapes ("640x360", "640x266", "640x400", "640x270",
    // "480x480", "720x576" with a 16:15 sample aspect, i.e. 4:3 on screen); empty when
    // the shape is unknown.
    std::string shapePath(const std::string &shape) const;
    static bool knownShape(const std::string &shape);
    const std::string &mkvPath() const { return m_mkv; }
    const std::string &mp4Path() const { return m_mp4; }

    static std::string recipeKey();

private:
    bool load(const std::string &dir, std::string &error);

    bool m_ready = false;
    std::array<TsClip, kLiveClips> m_live;
    std::map<std::string, HlsTrack> m_tracks;
    std::string m_dir;
    std::string m_mkv;
    std::string m_mp4;
};

} // namespace panel
