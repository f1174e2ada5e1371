#include "guide.h"

#include "util.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

namespace panel {

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
constexpr int kDemoChannelCount = 13;

struct DemoSchedule {
    const char *epgId;
    int offsetMinutes;
    const char *titles[4];
};

// Four programmes per demo guide channel around now, one of them on air. Titles are XML
// text as written in the document: "&amp;lt;" decodes to "&lt;" in an XML parser, and to
// "<" in the client, which decodes "&amp;" first.
const DemoSchedule kDemoSchedules[] = {
    {"news24.uk", 0, {"Morning Briefing", "World Report", "Business Today", "The Evening Desk"}},
    {"sports.uk", 120, {"Match Highlights", "&amp;lt;Live&amp;gt; Match Night", "Inside the Paddock", "Goals of the Week"}},
    {"music.uk", -330, {"Chart Countdown", "Unplugged Sessions", "Classic Albums", "Late Night Mix"}},
    {"kids.uk", 0, {"Tom &amp; Jerry", "Planet Puzzle", "The Story Tree", "Robot Friends"}},
    {"welt.de", -330, {"Tagesjournal", "Wirtschaft kompakt", "Wetter und Verkehr", "Das Gespr\xC3\xA4""ch"}},
    {"cinema.fr", 120, {"Le Grand Voyage", "Cin\xC3\xA9-Club", "Les Nuits de Paris", "Court M\xC3\xA9trage"}},
    {"nature.uk", 60, {"Oceans Deep", "Wings over Africa", "The Living Forest", "Arctic Summer"}},
    {"cinema2.uk", 0, {"Midnight Express Lane", "The Quiet Harbour", "Double Feature", "Director's Cut"}},
    {"boxoffice.uk", 0, {"Premiere Night", "Red Carpet Live", "The Big Fight", "Encore"}},
};

// The tidy line-up's programme titles, one list per hand-written channel (XML text).
struct TidySchedule {
    int offsetMinutes;
    const char *titles[6];
};
const TidySchedule kTidySchedules[13] = {
    {0, {"Morning Briefing", "World Report", "Business Today", "The Evening Desk", "Newsnight", "Weather and Travel"}},
    {0, {"Match Highlights", "Live Match Night", "Inside the Paddock", "Goals of the Week", "Tennis Today", "The Boxing Hour"}},
    {0, {"Chart Countdown", "Unplugged Sessions", "Classic Albums", "Late Night Mix", "Live at the Forum", "Jazz Corner"}},
    {0, {"Tom &amp; Jerry", "Planet Puzzle", "The Story Tree", "Robot Friends", "Art Attack", "Junior Science"}},
    {60, {"Tagesjournal", "Wirtschaft kompakt", "Wetter und Verkehr", "Das Gespr\xC3\xA4""ch", "Sport am Abend", "Kulturzeit"}},
    {0, {"News at One", "Politics Live", "The Debate", "World Business", "Late Edition", "Headlines"}},
    {60, {"Le Grand Voyage", "Cin\xC3\xA9-Club", "Les Nuits de Paris", "Court M\xC3\xA9trage", "Le Film du Soir", "Cin\xC3\xA9ma d'Auteur"}},
    {0, {"Oceans Deep", "Wings over Africa", "The Living Forest", "Arctic Summer", "Desert Life", "Planet Earth Live"}},
    {0, {"Stand-Up Tonight", "The Sitcom Hour", "Comedy Classics", "Panel Games", "Sketch Show", "Late Laughs"}},
    {0, {"Midnight Express Lane", "The Quiet Harbour", "Double Feature", "Director's Cut", "Film Review", "Silver Screen"}},
    {0, {"Weather Now", "The Week Ahead", "Storm Watch", "Travel Weather", "Farming Forecast", "Weather Now Overnight"}},
    {60, {"F\xC3\xBAtbol en Directo", "Resumen de la Jornada", "La Liga Hoy", "Goles y M\xC3\xA1s", "El Partido", "Tiempo Extra"}},
    {0, {"Premiere Night", "Red Carpet Live", "The Big Fight", "Encore", "Box Office Top Ten", "Behind the Scenes"}},
};

void appendProgrammeXml(std::string &out, const Programme &p, const std::string &channel)
{
    const char *tag = p.upperCase ? "PROGRAMME" : "programme";
    out += "  <";
    out += tag;
    if (!p.noAttributes) {
        out += " start=\"";
        out += xmltvTime(p.start, p.offsetMinutes, !p.noZone);
        out += '"';
        if (!p.noStop) {
            out += " stop=\"";
            out += xmltvTime(p.stop, p.offsetMinutes, !p.noZone);
            out += '"';
        }
        if (!p.noChannel) {
            out += " channel=\"";
            out += xmlEscape(channel);
            out += '"';
        }
    }
    out += '>';
    // Titles are XML text already (see kDemoSchedules).
    if (!p.noTitle) {
        out += "<title lang=\"en\">";
        out += p.title;
        out += "</title>";
    }
    if (!p.description.empty()) {
        out += "<desc lang=\"en\">";
        out += xmlEscape(p.description);
        out += "</desc>";
    }
    out += "</";
    out += tag;
    out += ">\n";
}

// The text of an XML title as a parser reads it (one level of entities).
std::string xmlText(std::string_view xml)
{
    static const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < xml.size();) {
        bool replaced = false;
        for (const auto &[entity, c] : entities) {
            if (xml.substr(i, entity.size()) == entity) {
                out.push_back(c);
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out.push_back(xml[i++]);
    }
    return out;
}

int generatedOffset(int index)
{
    switch (index % 3) {
    case 1: return 120;
    case 2: return -330;
    default: return 0;
    }
}

int64_t dayStartOf(int64_t t)
{
    return t - ((t % kDay) + kDay) % kDay;
}

} // namespace

std::vector<Programme> Guide::demoProgrammes(const std::string &epgId, int64_t now) const
{
    std::vector<Programme> out;
    // Anchored to the half hour, so the demo guide stays put between two fetches.
    const int64_t anchor = now - ((now % 1800) + 1800) % 1800;
    for (const DemoSchedule &schedule : kDemoSchedules) {
        if (epgId != schedule.epgId)
            continue;
        for (int i = 0; i < 4; ++i) {
            Programme p;
            p.start = anchor - 90 * kMinute + i * 60 * kMinute;
            p.stop = p.start + 60 * kMinute;
            p.title = schedule.titles[i];
            p.description = "Today on " + epgId + ".";
            p.offsetMinutes = schedule.offsetMinutes;
            out.push_back(p);
        }
    }
    auto add = [&](int64_t start, int64_t stop, const char *title, auto &&tweak) {
        Programme p;
        p.start = start;
        p.stop = stop;
        p.title = title;
        tweak(p);
        out.push_back(p);
    };
    auto plain = [](Programme &) {};
    if (epgId == "kids.uk") // ended more than an hour ago, no catch-up: outside the window
        add(anchor - 180 * kMinute, anchor - 120 * kMinute, "Breakfast Cartoons", plain);
    if (epgId == "sports.uk") { // one day of catch-up
        add(anchor - 21 * kHour, anchor - 20 * kHour, "Yesterday&apos;s Final", plain);
        add(anchor - 31 * kHour, anchor - 30 * kHour, "Too Old to Replay", plain);
    }
    if (epgId == "news24.uk") { // three days of catch-up; one programme was not recorded
        add(anchor - 50 * kHour, anchor - 49 * kHour, "Election Special", [](Programme &p) { p.recorded = false; });
        add(anchor - 49 * kHour, anchor - 48 * kHour, "Election Results", plain);
        add(anchor - 4 * kDay - kHour, anchor - 4 * kDay, "Four Days Ago", plain);
    }
    if (epgId == "music.uk") { // the far edge of the window: one in, one out
        add(anchor + 23 * kHour, anchor + 24 * kHour, "Tomorrow&apos;s Chart", plain);
        add(anchor + 24 * kHour + 30 * kMinute, anchor + 25 * kHour, "Beyond the Window", plain);
        add(anchor + 150 * kMinute, anchor + 150 * kMinute, "Station Break", plain); // start == stop
    }
    if (epgId == "boxoffice.uk")
        add(anchor + 150 * kMinute, anchor + 210 * kMinute, "No Zone Given", [](Programme &p) { p.noZone = true; });
    if (epgId == "nature.uk")
        add(anchor + 150 * kMinute, anchor + 210 * kMinute, "", [](Programme &p) {
            p.noTitle = true;
            p.description = "A programme without a title element.";
        });
    if (epgId == "cinema2.uk")
        add(anchor + 150 * kMinute, anchor + 210 * kMinute, "Upper Case Element", [](Programme &p) { p.upperCase = true; });
    if (epgId == "cinema.fr")
        add(anchor + 150 * kMinute, anchor + 210 * kMinute, "Open End", [](Programme &p) { p.noStop = true; });
    if (epgId == "welt.de") {
        add(anchor + 150 * kMinute, anchor + 210 * kMinute, "Ohne Attribute", [](Programme &p) { p.noAttributes = true; });
        add(anchor + 150 * kMinute, anchor + 210 * kMinute, "Ohne Kanal", [](Programme &p) {
            p.noChannel = true;
            p.offsetMinutes = -330;
        });
    }
    return out;
}

int64_t Guide::tidyFrom(int64_t now)
{
    return dayStartOf(now) - 3 * kDay;
}

int64_t Guide::tidyTo(int64_t now)
{
    return dayStartOf(now) + 4 * kDay;
}

std::vector<Programme> Guide::tidyProgrammes(int index, int64_t now) const
{
    static const int64_t lengths[] = {30 * kMinute, 60 * kMinute, 60 * kMinute, 90 * kMinute, 120 * kMinute};
    std::vector<Programme> out;
    if (index < 0 || index >= kDemoChannelCount)
        return out;
    const TidySchedule &schedule = kTidySchedules[index];
    const ChannelInfo channel = m_catalog.channelAt(index, LineUp::Tidy);
    const uint64_t seed = m_catalog.sizes().seed;
    const int64_t to = tidyTo(now);
    int64_t start = tidyFrom(now);
    size_t lastTitle = 6;
    while (start < to) {
        // A slot depends on its start alone, so the guide stays put as days pass; no
        // title follows itself.
        const uint64_t h = hashOf(seed, 77, static_cast<uint64_t>(index), static_cast<uint64_t>(start));
        size_t title = (h >> 8) % 6;
        if (title == lastTitle)
            title = (title + 1) % 6;
        lastTitle = title;
        Programme p;
        p.start = start;
        p.stop = std::min(start + lengths[h % 5], to);
        p.title = schedule.titles[title];
        p.description = xmlText(p.title) + " on " + channel.name + ".";
        p.offsetMinutes = schedule.offsetMinutes;
        out.push_back(std::move(p));
        start = out.back().stop;
    }
    return out;
}

void Guide::generatedDay(int index, int64_t dayStart, std::vector<Programme> &out) const
{
    static const int64_t lengths[] = {60 * kMinute, 120 * kMinute, 180 * kMinute, 240 * kMinute};
    const uint64_t seed = m_catalog.sizes().seed;
    const int64_t day = dayStart / kDay;
    int64_t start = dayStart;
    if (const int titleBytes = m_catalog.sizes().guideTitleBytes; titleBytes > 0) {
        for (int64_t k = 0; k < 300; ++k) {
            Programme p;
            p.start = dayStart + k * (kDay / 300);
            p.stop = p.start + kDay / 300;
            p.title = "gen" + std::to_string(index) + " day " + std::to_string(day) + " #" + std::to_string(k) + " ";
            p.title.resize(std::max<size_t>(p.title.size(), static_cast<size_t>(titleBytes)), 'x');
            p.offsetMinutes = generatedOffset(index);
            out.push_back(std::move(p));
        }
        return;
    }
    for (uint64_t k = 0; start < dayStart + kDay; ++k) {
        const uint64_t h = hashOf(seed, static_cast<uint64_t>(index), static_cast<uint64_t>(day), k);
        Programme p;
        p.start = start;
        p.stop = std::min(start + lengths[h % 4], dayStart + kDay);
        p.title = xmlEscape(generatedTitle(seed, static_cast<uint64_t>(index) * 1000003 + static_cast<uint64_t>(day), k));
        p.offsetMinutes = generatedOffset(index);
        p.recorded = (h >> 20) % 11 != 0;
        out.push_back(std::move(p));
        start = out.back().stop;
    }
}

std::vector<Programme> Guide::programmes(const std::string &epgId, int generatedIndex, int64_t from, int64_t to,
                                         int64_t now, LineUp lineUp) const
{
    std::vector<Programme> out;
    if (generatedIndex < kDemoChannelCount && lineUp == LineUp::Tidy) {
        for (Programme &p : tidyProgrammes(generatedIndex, now))
            if (p.stop >= from && p.start <= to)
                out.push_back(std::move(p));
        return out;
    }
    if (generatedIndex < kDemoChannelCount) {
        for (Programme &p : demoProgrammes(epgId, now))
            if (p.stop >= from && p.start <= to)
                out.push_back(std::move(p));
        return out;
    }
    std::vector<Programme> day;
    for (int64_t dayStart = dayStartOf(from); dayStart <= to; dayStart += kDay) {
        day.clear();
        generatedDay(generatedIndex, dayStart, day);
        for (Programme &p : day)
            if (p.stop >= from && p.start <= to)
                out.push_back(std::move(p));
    }
    return out;
}

std::string Guide::smallXmltv(const std::string &origin, int64_t now) const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"lunor-test-panel\">\n";
    for (const DemoSchedule &schedule : kDemoSchedules)
        out += std::string("  <channel id=\"") + schedule.epgId + "\"><display-name>" + schedule.epgId +
               "</display-name></channel>\n";
    for (const DemoSchedule &schedule : kDemoSchedules)
        for (const Programme &p : demoProgrammes(schedule.epgId, now))
            if (!p.noAttributes && !p.noChannel && !p.upperCase)
                appendProgrammeXml(out, p, schedule.epgId);
    out += "</tv>\n";
    (void)origin;
    return out;
}

Chunker Guide::xmltv(const std::string &origin, int64_t now, LineUp lineUp) const
{
    enum class Stage { Header, Channels, DemoProgrammes, Generated, Done };
    struct State {
        Stage stage = Stage::Header;
        int next = 0;
        std::set<std::string> seenDemoIds;
    };
    auto state = std::make_shared<State>();
    const int channels = m_catalog.channelCount();
    const int demoCount = std::min(channels, kDemoChannelCount);
    const int64_t from = dayStartOf(now) - kDay;
    const int64_t to = dayStartOf(now) + static_cast<int64_t>(m_catalog.sizes().guideDays) * kDay;

    // A generated channel writes its guide unless its id is shared with the channel before.
    auto ownsGuide = [this](int index) {
        const ChannelInfo info = m_catalog.channelAt(index, LineUp::Awkward);
        return !info.epgId.empty() && info.epgId == "gen" + std::to_string(index) + ".tv";
    };

    return [=, this](std::string &out) {
        switch (state->stage) {
        case Stage::Header:
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
                   "<tv generator-info-name=\"lunor-test-panel\" generator-info-url=\"" +
                   xmlEscape(origin) + "\">\n";
            state->stage = Stage::Channels;
            return true;
        case Stage::Channels: {
            const int end = std::min(channels, state->next + 2000);
            for (; state->next < end; ++state->next) {
                const int index = state->next;
                const ChannelInfo info = m_catalog.channelAt(index, lineUp);
                if (info.epgId.empty())
                    continue;
                if (index < demoCount) {
                    if (!state->seenDemoIds.insert(info.epgId).second)
                        continue;
                } else if (!ownsGuide(index)) {
                    continue;
                }
                out += "  <channel id=\"" + xmlEscape(info.epgId) + "\"><display-name>" + xmlEscape(info.name) +
                       "</display-name>";
                const std::string icon = m_catalog.channelIcon(origin, index, lineUp);
                if (!icon.empty())
                    out += "<icon src=\"" + xmlEscape(icon) + "\"/>";
                out += "</channel>\n";
            }
            if (state->next >= channels) {
                state->stage = Stage::DemoProgrammes;
                state->next = 0;
            }
            return true;
        }
        case Stage::DemoProgrammes:
            if (lineUp == LineUp::Tidy) {
                // One guide id per channel: each channel's week in start order.
                for (int index = 0; index < demoCount; ++index) {
                    const std::string epgId = m_catalog.channelAt(index, lineUp).epgId;
                    for (const Programme &p : tidyProgrammes(index, now))
                        appendProgrammeXml(out, p, epgId);
                }
            } else {
                for (const std::string &epgId : state->seenDemoIds)
                    for (const Programme &p : demoProgrammes(epgId, now))
                        appendProgrammeXml(out, p, epgId);
            }
            state->stage = Stage::Generated;
            state->next = demoCount;
            return true;
        case Stage::Generated: {
            const int end = std::min(channels, state->next + 200);
            std::vector<Programme> list;
            for (; state->next < end; ++state->next) {
                const int index = state->next;
                if (!ownsGuide(index))
                    continue;
                const std::string epgId = "gen" + std::to_string(index) + ".tv";
                list.clear();
                for (int64_t day = from; day < to; day += kDay)
                    generatedDay(index, day, list);
                for (const Programme &p : list)
                    appendProgrammeXml(out, p, epgId);
            }
            if (state->next >= channels) {
                out += "</tv>\n";
                state->stage = Stage::Done;
                return false;
            }
            return true;
        }
        case Stage::Done:
            return false;
        }
        return false;
    };
}

std::string Guide::simpleDataTable(int64_t streamId, int64_t now, LineUp lineUp) const
{
    const auto channel = m_catalog.channelById(streamId, lineUp);
    if (!channel || channel->epgId.empty())
        return R"({"epg_listings":[]})";
    const int64_t from = now - std::max(channel->archiveDays, 1) * kDay;
    const int64_t to = now + kDay;
    std::string out = R"({"epg_listings":[)";
    int n = 0;
    for (const Programme &p : programmes(channel->epgId, channel->index, from, to, now, lineUp)) {
        if (p.noAttributes || p.noStop || p.noZone)
            continue;
        const bool ended = p.stop <= now;
        const bool archived = ended && channel->archiveDays > 0 &&
                              p.start >= now - static_cast<int64_t>(channel->archiveDays) * kDay && p.recorded;
        if (n++)
            out += ',';
        const std::string id = std::to_string(streamId * 100000 + n);
        out += R"({"id":")" + id + R"(","epg_id":")" + id + R"(","title":")" + base64(xmlText(p.title)) +
               R"(","lang":"en","start":")" + wallClockText(p.start, berlinOffsetSeconds(p.start)) + R"(","end":")" +
               wallClockText(p.stop, berlinOffsetSeconds(p.stop)) + R"(","description":")" +
               base64(p.description) + R"(","channel_id":)" + jsonString(channel->epgId) +
               R"(,"start_timestamp":")" + std::to_string(p.start) + R"(","stop_timestamp":")" +
               std::to_string(p.stop) + R"(","now_playing":)" + (p.start <= now && now < p.stop ? "1" : "0") +
               R"(,"has_archive":)" + (archived ? "1" : "0") + '}';
    }
    out += "]}";
    return out;
}

} // namespace panel
