#pragma once
// The rails Discover derives from the local lists (channels, films, the recently
// watched history), and the programme slot that gives each channel card its programme
// on air and progress.
//
// Lists are compared as objects: every memo keeps the shared list it was made from,
// so a freed list can never be mistaken for the current one, and a republished list
// (a new object with the same records) is a change.
//
// Times are whole epoch seconds of lunor::Clock's wall time; local date-times for
// display only.

#include "model/list.h"
#include "model/vod.h"
#include "services/local_storage_history.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace lunor::discover {

// A shared list of channels that is not a published playlist (seeds, spotlight).
using ChannelPick = std::shared_ptr<const ChannelVector>;

// One keep-watching entry: a live channel (with the programme on air when derived) or
// a film.
struct ContinueItem
{
    ListModelPtr channel;
    std::optional<EPG> programme;
    std::optional<double> progress;
    std::optional<VodModel> film;
    bool live = false;
};

struct DerivedRails
{
    ChannelList channels; // what it was derived from
    VodList films;
    ChannelPick seeds;    // at most 3
    std::vector<ContinueItem> keepWatching; // at most 12
    // Genre key to its channels in list order; genres without channels are absent.
    std::map<QString, ChannelVector> genres;
    VodVector fresh;  // at most 7
    VodVector cinema; // at most 9
};

// The programme on air of one channel, cached.
struct ProgramSlot
{
    EpgList epg; // the guide list it was computed from
    std::optional<EPG> current;
    // The current entry's start and stop in whole epoch seconds; 0 without one.
    qint64 startSec = 0;
    qint64 stopSec = 0;
    qint64 validUntil = 0; // epoch seconds
};

inline constexpr int kSeedCount = 3;
inline constexpr int kKeepWatchingMax = 12;
inline constexpr int kFreshMax = 7;
inline constexpr int kCinemaMax = 9;
inline constexpr int kSpotlightMax = 6;
inline constexpr qint64 kMemoLifetimeMs = 30000;
inline constexpr qint64 kEmptySlotSeconds = 60;
inline constexpr unsigned kSeedShuffle = 3;

// "<count>:<url of the newest entry>", or "" for an empty history.
QString historySignature(const QList<TextRecord> &history);

// The slot of `channel` at `nowSec` (no cache): its first guide entry, in list order,
// that has both times and has started and not stopped (stop == now is current).
ProgramSlot computeSlot(const ListModel &channel, qint64 nowSec);
ProgramSlot computeSlot(const EpgList &guide, qint64 nowSec);
// The passed share of the slot's programme at `nowSec`, 0..1; none without a
// programme or for one of length 0.
std::optional<double> slotProgress(const ProgramSlot &slot, qint64 nowSec);

// The slot cache: a slot stays valid for its channel while the channel's guide list
// is the same object and its time has not run out.
class SlotCache
{
public:
    const ProgramSlot &resolve(const ListModel &channel, qint64 nowSec);
    // The same with the channel's guide list as taken before (for a worker, which must
    // not read a channel's guide while the UI thread may replace it).
    const ProgramSlot &resolve(const ListModel &channel, const EpgList &guide, qint64 nowSec);
    // The slot held for the channel when it is still valid; null otherwise.
    const ProgramSlot *find(const ListModel &channel, const EpgList &guide, qint64 nowSec) const;
    int size() const { return int(m_slots.size()); }

private:
    QHash<QString, ProgramSlot> m_slots;
};

// The shuffle of the seeds: Fisher-Yates from the last position down, on a fixed
// generator seeded with 3, so one list always gives one order.
void seededShuffle(ChannelVector &channels);

void seededShuffle(std::vector<int> &indexes);

// Every derived rail; current programmes through `slotCache` at `nowSec`.
DerivedRails deriveRails(const ChannelList &channels, const VodList &films, const QList<TextRecord> &history,
                         SlotCache &slotCache, qint64 nowSec);

// A derivation away from the UI thread: everything it reads, taken on the UI thread
// (takeInput copies the guide list pointers and the slot cache, which share their data),
// and what it gives back for the UI thread to install (the rails and the slot cache
// with every channel's slot worked out).
struct DeriveInput
{
    ChannelList channels;
    VodList films;
    QList<TextRecord> history;
    std::vector<EpgList> guides; // per channel, in list order
    SlotCache slotCache;
    qint64 nowSec = 0;
};
struct Derivation
{
    DerivedRails rails;
    SlotCache slotCache;
};
DeriveInput takeInput(const ChannelList &channels, const VodList &films, QList<TextRecord> history,
                      const SlotCache &slotCache, qint64 nowSec);
Derivation derive(DeriveInput input);

// The newest films by their number text, descending by character codes, at most 7.
VodVector freshFilms(const VodVector &films);

// The hero pages: popular live then the seeds, each channel id once, at most 6; the
// seeds list itself when either is empty.
ChannelPick mergeSpotlight(const ChannelPick &seeds, const ChannelList &popular);

} // namespace lunor::discover
