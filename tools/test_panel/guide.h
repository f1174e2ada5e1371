// The programme guide: XMLTV documents and per-channel listings, relative to now.
#pragma once

#include "catalog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace panel {

struct Programme {
    int64_t start = 0;
    int64_t stop = 0;
    std::string title;       // XML text, escaped as it stands in the document
    std::string description;
    int offsetMinutes = 0;   // zone the times are written in
    bool recorded = true;    // in the catch-up archive once it has ended
    // Awkward forms the client must cope with:
    bool noZone = false;     // times without a zone offset
    bool noTitle = false;    // no <title> element
    bool noStop = false;     // no stop attribute
    bool upperCase = false;  // <PROGRAMME>
    bool noAttributes = false;
    bool noChannel = false;  // no channel attribute
};

class Guide
{
public:
    explicit Guide(const Catalog &catalog) : m_catalog(catalog) {}

    // Programmes of one guide channel id between from and to (both epoch seconds).
    std::vector<Programme> programmes(const std::string &epgId, int generatedIndex, int64_t from, int64_t to,
                                      int64_t now, LineUp lineUp) const;

    // The whole XMLTV document of a line-up, streamed.
    Chunker xmltv(const std::string &origin, int64_t now, LineUp lineUp) const;
    // A small guide of the demo channels for the external-guide paths.
    std::string smallXmltv(const std::string &origin, int64_t now) const;

    // get_simple_data_table for a stream id.
    std::string simpleDataTable(int64_t streamId, int64_t now, LineUp lineUp) const;

    // The tidy line-up's guide: the week from three days before today's start (UTC) to
    // four days after it, gap-free and in start order on every channel.
    static int64_t tidyFrom(int64_t now);
    static int64_t tidyTo(int64_t now);

private:
    std::vector<Programme> demoProgrammes(const std::string &epgId, int64_t now) const;
    std::vector<Programme> tidyProgrammes(int index, int64_t now) const;
    void generatedDay(int index, int64_t dayStart, std::vector<Programme> &out) const;

    const Catalog &m_catalog;
};

} // namespace panel
