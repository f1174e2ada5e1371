#pragma once
// Reading guide entries against the clock: the start as a local date-time, how far
// the programme on air has run, and which entry is on air now. "Now" is the wall time
// of lunor::Clock.

#include "model/list.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace lunor::epg_helpers {

// The entry's start as a local date-time; none when its start is unknown.
std::optional<QDateTime> epgProgramStartTime(const EPG &entry);

// (now - start) / (stop - start), clamped to 0..1; none for no entry, an unknown
// start or stop, or a stop that is not after the start.
std::optional<double> epgLiveProgress(const EPG *entry);

// The first entry, in list order, with a known start and stop and
// start <= now <= stop (both bounds included); null when none is. Now is read once.
const EPG *epgCurrentProgram(const std::vector<EPG> &entries);

} // namespace lunor::epg_helpers
