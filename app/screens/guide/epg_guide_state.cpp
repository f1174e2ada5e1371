/*
 * Drives a TV guide screen with a channel column, a programme column for one channel and one day,
 * and the actions started from either. After start() subscribes to ListProvider, list changes,
 * clock ticks, arriving guides and selections all lead to rebuildProgrammes, which either resets
 * the programme rows or only has them read again. Both row models work out their values from the
 * wall clock when asked, so a plain refresh moves progress and phases on. Channel lists and guides
 * are compared by pointer, so new content has to arrive as a new object. Slow work runs in
 * coroutines that hold a QPointer and look at it, then at m_mounted, before touching the state
 * again; dispose() clears m_mounted.
 */
#include "screens/guide/epg_guide_state.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "screens/signin/pin_dialog.h"
#include "services/api_service.h"
#include "services/catalog_repository.h"
#include "services/epg_service.h"
#include "services/image_cache_provider.h"
#include "services/local_storage.h"
#include "services/notification_service.h"
#include "services/session.h"
#include "utils/async.h"
#include "utils/concurrency.h"
#include "utils/display_title.h"
#include "utils/local_days.h"
#include "utils/log.h"
#include "screens/player/player_route.h"
#include "widgets/more_menu.h"
#include "widgets/snack_bars.h"
#include "widgets/sw_catchup.h"

#include <QLocale>

#include <algorithm>

namespace lunor {

namespace {

// One shared, non-null list stands in when no channel is selected. Callers can dereference it, and
// because the pointer is the same each time, rebuildProgrammes does not take it for a new guide.
const EpgList &emptyEntries()
{
    static const EpgList empty = std::make_shared<const std::vector<EPG>>();
    return empty;
}

// The error word of a failure, never an address.
QString errorWord(const std::exception &e)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&e))
        return api->code();
    return QStringLiteral("error");
}

// Builds the table of outside calls as replaceable functions. The state reaches them through
// services(), so assigning one member there redirects that call, and resetServices() puts this
// table back.
EpgGuideState::Services defaultServices()
{
    EpgGuideState::Services s;
    s.loadPlaylist = [] { return CatalogRepository::playlist(); };
    s.fetchEpg = [](QString address) { return EpgService::fetchEpg(std::move(address)); };
    s.navigator = [] { return &ui::Navigator::instance(); };
    s.promptParentalPin = [](QObject *context, QString name) {
        return pin_dialog::promptParentalPin(context, std::move(name));
    };
    s.catchupTap = [](QObject *context, ListModelPtr channel, EPG entry, std::function<QCoro::Task<>()> watchLive) {
        // The catch-up flow starts the live road without waiting for it.
        sw_catchup::WatchLive live = [watchLive = std::move(watchLive)] { detach(watchLive(), "watch live"); };
        return sw_catchup::catchupTap(context, std::move(channel), std::move(entry), std::move(live));
    };
    s.scheduleReminder = [](QString channelId, QString channelName, QString reminderId, QString title,
                            QDateTime start) {
        return NotificationService::scheduleReminder(std::move(channelId), std::move(channelName),
                                                     std::move(reminderId), std::move(title), std::move(start));
    };
    s.cancelReminder = [](QString reminderId) { return NotificationService::cancelReminder(std::move(reminderId)); };
    s.logoutCleanup = [] { return session::logoutCleanup(); };
    s.showMoreSheet = [](std::function<void()> onLogout, std::function<void()> onProfile,
                         std::function<void(QString)> onNavigate) {
        detach(more_menu::showAppMoreSheet(nullptr, std::move(onLogout), std::move(onProfile), std::move(onNavigate)),
               "more sheet");
    };
    s.snack = [](QString text, std::chrono::milliseconds duration) { SnackBars::instance().show(text, duration); };
    return s;
}

// The QPointer is taken by value so that the coroutine frame owns its own copy. If the state has
// gone by the time the live road is taken, this finishes without doing anything.
QCoro::Task<> tuneIfAlive(QPointer<EpgGuideState> self, ListModelPtr channel)
{
    if (self)
        co_await self->tuneChannel(std::move(channel));
}

// One guide fetch of the fill: writes a non-empty result into the channel.
QCoro::Task<> fillOne(QPointer<EpgGuideState> self, std::shared_ptr<bool> filled, ListModelPtr channel,
                      std::function<void()> repaint)
{
    // A failure is caught here per channel, so it ends only this fetch: the channel keeps its
    // empty guide and the error is logged as a word.
    try {
        const EpgList entries = co_await EpgGuideState::services().fetchEpg(channel->epgFile());
        if (entries && !entries->empty()) {
            // The guide goes into the shared channel object and the flag is set even if the screen
            // has gone meanwhile; only the repaint needs the state to be alive.
            channel->setEpg(entries);
            *filled = true;
            if (self)
                repaint();
        }
    } catch (const std::exception &e) {
        qCDebug(lcEpg).noquote() << "EPG fetch error for" << channel->name() + QLatin1Char(':') << errorWord(e);
    }
}

} // namespace

// --- Channel rows ------------------------------------------------------------------

GuideChannelRows::GuideChannelRows(EpgGuideState *state)
    : QAbstractListModel(state)
    , m_state(state)
{
}

int GuideChannelRows::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, hence 0 for a valid parent. m_list is null until the first
    // reset.
    return parent.isValid() || !m_list ? 0 : int(m_list->size());
}

QVariant GuideChannelRows::data(const QModelIndex &index, int role) const
{
    if (!m_list || index.row() < 0 || index.row() >= int(m_list->size()))
        return {};
    const ListModel &channel = *(*m_list)[std::size_t(index.row())];
    switch (role) {
    case TitleRole:
        return display_title::displayTitle(channel.number(), channel.name());
    case ImageRole:
        return CachedImageProvider::sourceFor(channel.image());
    default:
        break;
    }
    // Title and image are answered above, so those roles never scan the guide. The local copy of
    // the shared pointer keeps the entries alive while now and next point into them.
    const EpgList entries = channel.epg();
    const auto [now, next] = EpgGuideState::findNowNext(*entries, Clock::instance().wallNowMs());
    switch (role) {
    case HasNowRole:
        return now != nullptr;
    case NowTitleRole:
        return now ? now->title() : QString();
    case ProgressRole:
        return now ? EpgGuideState::liveProgress(*now, Clock::instance().wallNowMs()) : 0.0;
    case NoEpgRole:
        // True only for a channel without any entries. In a gap between programmes both this and
        // HasNowRole are false, while NextRole still names the coming programme.
        return !now && entries->empty();
    case NextRole:
        return next ? QStringLiteral("Next %1 \u00B7 %2").arg(EpgGuideState::formatTimeMs(next->startMs()), next->title())
                    : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideChannelRows::roleNames() const
{
    return {{TitleRole, "title"},       {ImageRole, "image"}, {HasNowRole, "hasNow"}, {NowTitleRole, "nowTitle"},
            {ProgressRole, "progress"}, {NoEpgRole, "noEpg"}, {NextRole, "nextText"}};
}

void GuideChannelRows::reset(ChannelList list)
{
    beginResetModel();
    m_list = std::move(list);
    endResetModel();
}

void GuideChannelRows::refresh()
{
    // With no rows, rowCount() - 1 would be -1 and give an invalid index. No roles are named in
    // the signal, which tells views to read all of them again.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

// --- Programme rows ----------------------------------------------------------------

GuideProgrammeRows::GuideProgrammeRows(EpgGuideState *state)
    : QAbstractListModel(state)
    , m_state(state)
{
}

int GuideProgrammeRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_slice.size());
}

// Maps a visible row to its entry through the day's slice: with m_slice {5, 6, 7}, row 1 gives
// entry 6. The pointer reaches into m_entries, so copy the entry before anything can reset the
// rows.
const EPG *GuideProgrammeRows::entryAt(int row) const
{
    if (!m_entries || row < 0 || row >= int(m_slice.size()))
        return nullptr;
    const int i = m_slice[std::size_t(row)];
    return i >= 0 && i < int(m_entries->size()) ? &(*m_entries)[std::size_t(i)] : nullptr;
}

QVariant GuideProgrammeRows::data(const QModelIndex &index, int role) const
{
    const EPG *entry = entryAt(index.row());
    if (!entry || !m_channel)
        return {};
    const qint64 now = Clock::instance().wallNowMs();
    const bool onAir = EpgGuideState::isLiveNow(*entry, now);
    const std::optional<qint64> start = entry->startMs();
    // An entry that has started but is not on air counts as ended, including one with no stop
    // time. An entry with no start time is neither live nor ended and so shows as upcoming, but
    // without a bell.
    const bool ended = !onAir && start && now > *start;
    switch (role) {
    case TitleRole:
        return entry->title();
    case StartRole:
        return EpgGuideState::formatTimeMs(start);
    case StopRole:
        return EpgGuideState::formatTimeMs(entry->stopMs());
    case PhaseRole:
        return onAir ? QStringLiteral("live") : ended ? QStringLiteral("ended") : QStringLiteral("upcoming");
    case ProgressRole:
        return onAir ? EpgGuideState::liveProgress(*entry, now) : 0.0;
    case CatchupRole:
        return sw_catchup::badgeIcon(sw_catchup::catchupKind(*m_channel, *entry));
    case BellRole:
        return !onAir && start && *start > now;
    case BellOnRole:
        // Looked up in the stored reminders on each read, so after a reminder is added or removed
        // a refresh() is enough to switch the bell.
        return start && EpgGuideState::existingReminder(*m_channel, *entry).has_value();
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideProgrammeRows::roleNames() const
{
    return {{TitleRole, "title"},       {StartRole, "startText"},     {StopRole, "stopText"}, {PhaseRole, "phase"},
            {ProgressRole, "progress"}, {CatchupRole, "catchupIcon"}, {BellRole, "hasBell"},  {BellOnRole, "bellOn"}};
}

void GuideProgrammeRows::reset(ListModelPtr channel, EpgList entries, std::vector<int> slice)
{
    beginResetModel();
    m_channel = std::move(channel);
    m_entries = std::move(entries);
    m_slice = std::move(slice);
    endResetModel();
}

void GuideProgrammeRows::refresh()
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

// --- State -------------------------------------------------------------------------

EpgGuideState::Services &EpgGuideState::services()
{
    // Returned by reference and shared by all states, so a replaced function stays in force until
    // resetServices() is called.
    static Services s = defaultServices();
    return s;
}

void EpgGuideState::resetServices()
{
    services() = defaultServices();
}

EpgGuideState::EpgGuideState(QObject *parent)
    : QObject(parent)
    , m_channelRows(this)
    , m_programmeRows(this)
{
    // A negative index from the Controller becomes the first channel. The upper end is checked in
    // onListChanged, once a list is there to compare with.
    m_selectedIndex = std::max(Controller::instance().selectedChannelIndex(), 0);
}

EpgGuideState::~EpgGuideState()
{
    dispose();
}

// A second call while mounted does nothing, so there is one subscription and one tick. m_mounted
// has to be set before onListChanged() runs, because that method returns at once when it is false.
void EpgGuideState::start()
{
    if (m_mounted)
        return;
    m_mounted = true;
    connect(&ListProvider::instance(), &ListNotifier::changed, this, &EpgGuideState::onListChanged);
    m_tickTimer.startPeriodic(kTickEvery, [this] {
        ++m_tick;
        Q_EMIT tickChanged();
        repaint();
    });
    onListChanged();
}

// Can be called repeatedly, and the destructor calls it again. Stopping the timers ends the
// callbacks that captured this, while clearing m_mounted makes waiting coroutines give up at their
// next check.
void EpgGuideState::dispose()
{
    m_mounted = false;
    m_tickTimer.stop();
    m_focusTimer.stop();
    m_repaintTimer.stop();
    disconnect(&ListProvider::instance(), nullptr, this, nullptr);
}

ui::Navigator *EpgGuideState::navigator() const
{
    return services().navigator ? services().navigator() : nullptr;
}

ChannelList EpgGuideState::currentList() const
{
    const ChannelList &list = ListProvider::instance().list();
    if (list)
        return list;
    // A static object rather than a fresh one per call: onListChanged compares pointers, and a new
    // empty list each time would look like a change and reset the rows.
    static const ChannelList empty = makeChannelList({});
    return empty;
}

ListModelPtr EpgGuideState::selectedChannel() const
{
    return Controller::channelAt(currentList(), m_selectedIndex);
}

bool EpgGuideState::hasSelectedChannel() const
{
    return selectedChannel() != nullptr;
}

QString EpgGuideState::selectedName() const
{
    const ListModelPtr channel = selectedChannel();
    return channel ? channel->name() : QString();
}

bool EpgGuideState::selectedHasEpg() const
{
    const ListModelPtr channel = selectedChannel();
    return channel && !channel->epg()->empty();
}

int EpgGuideState::channelCount() const
{
    return int(currentList()->size());
}

int EpgGuideState::initialChannelTopRow() const
{
    // Leaves two channels visible above the selected one: index 10 of 50 gives row 8, index 1
    // gives 0. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    return std::clamp(m_selectedIndex - 2, 0, std::max(channelCount(), 0));
}

void EpgGuideState::onListChanged()
{
    if (!m_mounted)
        return;
    const ChannelList list = currentList();
    // An index beyond a shorter list falls back to the first channel before either pane
    // reads it.
    if (!list->empty() && m_selectedIndex >= int(list->size())) {
        // Not reached for an empty list, so the index taken from the Controller survives until
        // channels arrive. With index 40 and a new list of 30 the selection becomes 0.
        m_selectedIndex = 0;
        Q_EMIT selectionChanged();
    }
    // A different list object resets the rows; the same object announced again only refreshes
    // them, which spares views a full rebuild.
    if (list != m_shownList) {
        m_shownList = list;
        m_channelRows.reset(list);
        Q_EMIT listChanged();
        Q_EMIT selectionChanged();
    } else {
        m_channelRows.refresh();
    }
    rebuildProgrammes(false);
}

// Run by the tick and by the delayed repaint after guide fetches. Passing false lets the programme
// rows stay in place unless the channel, its guide or the day has changed, as happens when
// midnight moves the default day.
void EpgGuideState::repaint()
{
    if (!m_mounted)
        return;
    m_channelRows.refresh();
    rebuildProgrammes(false);
    Q_EMIT repainted();
}

// Resets the programme rows when the channel, guide object or day differs from what is shown, or
// when restart asks for it; otherwise the rows are only read again.
void EpgGuideState::rebuildProgrammes(bool restart)
{
    const ListModelPtr channel = selectedChannel();
    const EpgList entries = channel ? channel->epg() : emptyEntries();
    const QDate day = effectiveDay(entries);
    // A reference into m_sliceMemo. The model is given its own copy, so the slice is still intact
    // for findLiveProgramIndex below.
    const std::vector<int> &slice = programsForDay(entries, day);
    const qint64 now = Clock::instance().wallNowMs();
    if (restart || channel != m_shownChannel || entries != m_shownEntries || day != m_shownDay) {
        m_shownChannel = channel;
        m_shownEntries = entries;
        m_shownDay = day;
        m_programmeRows.reset(channel, entries, slice);
        ++m_programmeGeneration;
    } else {
        m_programmeRows.refresh();
    }
    // The generation goes up only on a reset, so comparing it with the last announced one tells a
    // restart from a refresh. The live index is updated before either signal, and
    // programmesChanged goes out first, so a listener to programmeRestarted reads current values.
    const bool restarted = m_programmeGeneration != m_notifiedGeneration;
    m_notifiedGeneration = m_programmeGeneration;
    m_liveProgrammeIndex = findLiveProgramIndex(*entries, slice, now);
    Q_EMIT programmesChanged();
    if (restarted)
        Q_EMIT programmeRestarted();
}

void EpgGuideState::ensureDataLoaded()
{
    detach(loadData(), "guide load");
}

QCoro::Task<> EpgGuideState::loadData()
{
    // The state may be destroyed during a wait. After it, self has to be tested first, since
    // reading m_mounted through a dead object would be invalid.
    QPointer<EpgGuideState> self = this;
    if (!m_mounted)
        co_return;
    if (!ListProvider::instance().list() || ListProvider::instance().list()->empty()) {
        m_loading = true;
        Q_EMIT loadingChanged();
        try {
            co_await services().loadPlaylist();
        } catch (const std::exception &e) {
            // A failed load is only logged. The loading flag is still cleared and the guide fill
            // still runs on whatever list ListProvider holds.
            qCDebug(lcEpg).noquote() << "EPG load error:" << errorWord(e);
        }
        if (!self || !m_mounted)
            co_return;
        m_loading = false;
        Q_EMIT loadingChanged();
    }
    co_await fetchMissingEpg();
}

QCoro::Task<> EpgGuideState::fetchMissingEpg()
{
    if (!m_mounted || m_fetchStarted)
        co_return;
    // Set before the first wait, so a second load that gets here while the fill is running returns
    // instead of fetching the same guides again.
    m_fetchStarted = true;
    const ChannelList list = ListProvider::instance().list();
    if (!list)
        co_return;
    std::vector<ListModelPtr> candidates;
    for (const ListModelPtr &channel : *list) {
        // Only channels with an empty guide and a guide file are fetched; guides already present
        // are left alone.
        if (channel->epg()->empty() && !channel->epgFile().isEmpty())
            candidates.push_back(channel);
    }
    if (candidates.empty())
        co_return;
    QPointer<EpgGuideState> self = this;
    // Shared ownership, because each fillOne writes to this flag and may do so after the state
    // itself has gone.
    auto filled = std::make_shared<bool>(false);
    auto repaint = [self] {
        if (self)
            self->scheduleEpgRepaint();
    };
    // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
    auto fill = [self, filled, repaint](const ListModelPtr &channel) { return fillOne(self, filled, channel, repaint); };
    QCoro::Task<> all = mapConcurrent(std::move(candidates), std::move(fill));
    co_await all;
    if (!self)
        co_return;
    // Drops a repaint still waiting. The republished list holds the same channels in a new list
    // object, so onListChanged sees another pointer and resets the channel rows.
    m_repaintTimer.stop();
    // Republished only while the screen is shown and ListProvider still holds the list
    // the fill started from: a list replaced meanwhile, or a catalogue reset, stays.
    if (m_mounted && *filled && ListProvider::instance().list() == list)
        ListProvider::instance().updateListModel(makeChannelList(ChannelVector(*list)));
}

void EpgGuideState::scheduleEpgRepaint()
{
    // While the timer runs, further results neither start nor extend it. Ten guides arriving
    // within one kRepaintDelay cause one repaint, and a steady stream still repaints at intervals.
    if (!m_mounted || m_repaintTimer.isActive())
        return;
    m_repaintTimer.start(kRepaintDelay, [this] { repaint(); });
}

void EpgGuideState::selectChannel(int index, bool drill)
{
    if (!m_mounted)
        return;
    const bool changed = index != m_selectedIndex;
    // A day picked for one channel does not carry over to another. This must come before
    // rebuildProgrammes, which reads m_selectedDay through effectiveDay. Choosing the same channel
    // again keeps the day and does not force a restart.
    if (changed)
        m_selectedDay.reset();
    m_selectedIndex = index;
    if (drill)
        m_portraitDrill = true;
    Q_EMIT selectionChanged();
    rebuildProgrammes(changed);
}

void EpgGuideState::onChannelFocus(int index)
{
    if (!m_userFocused) {
        m_userFocused = true;
        Q_EMIT userFocusedChanged();
    }
    // Returning to the selected row cancels a pending move: with channel 4 selected, a brief step
    // to 5 and back leaves 4 and its programmes untouched.
    if (index == m_selectedIndex) {
        m_focusTimer.stop();
        return;
    }
    m_focusTimer.start(kFocusDelay, [this, index] {
        if (m_mounted)
            selectChannel(index, false);
    });
}

void EpgGuideState::headerBack(bool portrait)
{
    // In portrait the first back closes the opened programme pane; the next one leaves the screen.
    if (portrait && m_portraitDrill && hasSelectedChannel()) {
        m_portraitDrill = false;
        Q_EMIT selectionChanged();
        return;
    }
    if (ui::Navigator *nav = navigator())
        nav->pop();
}

// Expects entries in order of start time, since it stops at the first one that is on air or still
// to come. With entries 100–200 and 200–300, time 50 gives (none, first), 150 gives (first,
// second), 200 still gives the first as now, and 400 gives neither. Entries lacking a start or
// stop are passed over, though one may be returned as next if it directly follows the current one.
// The pointers live only as long as the vector.
std::pair<const EPG *, const EPG *> EpgGuideState::findNowNext(const std::vector<EPG> &entries, qint64 nowMs)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EPG &e = entries[i];
        const auto start = e.startMs();
        const auto stop = e.stopMs();
        if (!start || !stop)
            continue;
        if (*start <= nowMs && nowMs <= *stop)
            return {&e, i + 1 < entries.size() ? &entries[i + 1] : nullptr};
        if (nowMs < *start)
            return {nullptr, &e};
    }
    return {nullptr, nullptr};
}

QString EpgGuideState::formatTimeMs(std::optional<qint64> ms)
{
    return local_days::hourMinute24(ms);
}

double EpgGuideState::liveProgress(const EPG &entry, qint64 nowMs)
{
    const auto start = entry.startMs();
    const auto stop = entry.stopMs();
    // Missing, zero-length or reversed times give 0, which also avoids dividing by zero. A
    // programme from 1000 to 5000 at time 2000 gives 0.25.
    if (!start || !stop || *start >= *stop)
        return 0.0;
    return std::clamp((double(nowMs) - double(*start)) / (double(*stop) - double(*start)), 0.0, 1.0);
}

// --- Programme column --------------------------------------------------------------

std::vector<QDate> EpgGuideState::programDays(const EpgList &entries)
{
    // The guide's entries are const, so the same pointer means the same days. The memo holds a
    // shared pointer, which keeps that address from being reused by another list. A null list is
    // never served from the memo.
    if (entries && entries == m_dayMemoList)
        return m_dayMemo;
    std::vector<QDate> days;
    if (entries) {
        for (const EPG &e : *entries) {
            if (const auto start = e.startMs())
                days.push_back(local_days::dateOf(*start));
        }
    }
    // Sorting has to come first because std::unique removes only neighbouring duplicates;
    // effectiveDay's binary search depends on the order too.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    m_dayMemoList = entries;
    m_dayMemo = days;
    return days;
}

// Prefers the picked day if the guide has it, then today, then the earliest day present, and today
// again if there are no days. With a guide for the 3rd to the 5th and today the 6th, the 3rd is
// shown. A picked day that is absent is ignored but not forgotten.
QDate EpgGuideState::effectiveDay(const EpgList &entries)
{
    const QDate today = local_days::today();
    const std::vector<QDate> days = programDays(entries);
    const auto has = [&](QDate d) { return std::binary_search(days.begin(), days.end(), d); };
    if (m_selectedDay && has(*m_selectedDay))
        return *m_selectedDay;
    if (!has(today) && !days.empty())
        return days.front();
    return today;
}

// The returned reference is to the memo and changes with the next call for another guide or day,
// so copy the slice to keep it.
const std::vector<int> &EpgGuideState::programsForDay(const EpgList &entries, QDate day)
{
    if (!(entries && entries == m_sliceMemoList && day == m_sliceMemoDay)) {
        m_sliceMemo = entries ? sliceDay(*entries, day) : std::vector<int>();
        m_sliceMemoList = entries;
        m_sliceMemoDay = day;
    }
    return m_sliceMemo;
}

std::vector<int> EpgGuideState::sliceDay(const std::vector<EPG> &entries, QDate day)
{
    const qint64 from = local_days::dayStartMs(day);
    // The end is the next day's local start rather than 24 hours later, so days with a clock
    // change come out right. The range excludes its end, and only start times count: a programme
    // from 23:30 to 00:30 belongs to the first day alone.
    const qint64 to = local_days::dayStartMs(day.addDays(1));
    std::vector<int> slice;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto start = entries[i].startMs();
        if (start && *start >= from && *start < to)
            slice.push_back(int(i));
    }
    return slice;
}

// Returns a position in the slice, which is the visible row, not an index into entries: with slice
// {5, 6, 7} and entry 6 on air the result is 1. It is -1 if nothing in the slice is live.
int EpgGuideState::findLiveProgramIndex(const std::vector<EPG> &entries, const std::vector<int> &slice,
                                        qint64 nowMs)
{
    for (std::size_t i = 0; i < slice.size(); ++i) {
        if (isLiveNow(entries[std::size_t(slice[i])], nowMs))
            return int(i);
    }
    return -1;
}

QString EpgGuideState::dayLabel(QDate day)
{
    const qint64 d = local_days::today().daysTo(day);
    if (d == 0)
        return QStringLiteral("Today");
    if (d == 1)
        return QStringLiteral("Tomorrow");
    if (d == -1)
        return QStringLiteral("Yesterday");
    return QLocale().toString(day, QStringLiteral("ddd d"));
}

QVariantList EpgGuideState::dayChips() const
{
    // The cast is needed because programDays writes its memo; the selected channel and day are not
    // altered.
    auto *self = const_cast<EpgGuideState *>(this);
    const ListModelPtr channel = selectedChannel();
    const EpgList entries = channel ? channel->epg() : emptyEntries();
    const std::vector<QDate> days = self->programDays(entries);
    const QDate current = self->effectiveDay(entries);
    QVariantList chips;
    for (const QDate &d : days)
        chips.append(QVariantMap{{QStringLiteral("label"), dayLabel(d)}, {QStringLiteral("selected"), d == current}});
    return chips;
}

// Restarts even when the same day is picked again, so programmeRestarted is emitted for each pick.
void EpgGuideState::selectDay(QDate day)
{
    m_selectedDay = day;
    rebuildProgrammes(true);
}

void EpgGuideState::selectDayAt(int chip)
{
    const ListModelPtr channel = selectedChannel();
    if (!channel)
        return;
    // Chip positions follow the sorted days that dayChips lists. The choice is stored as a date,
    // so it still means the same day if a later guide adds or drops days.
    const std::vector<QDate> days = programDays(channel->epg());
    if (chip >= 0 && chip < int(days.size()))
        selectDay(days[std::size_t(chip)]);
}

// Both ends are included, so at a shared boundary two adjoining programmes are live at once and
// searches take the earlier one. Without a stop time an entry is never live.
bool EpgGuideState::isLiveNow(const EPG &entry, qint64 nowMs)
{
    const auto start = entry.startMs();
    const auto stop = entry.stopMs();
    return start && stop && *start <= nowMs && nowMs <= *stop;
}

// This text is both stored with a reminder and compared in existingReminder. Changing its format
// would leave reminders already stored without a match.
QString EpgGuideState::reminderStartText(const EPG &entry)
{
    const auto start = entry.startMs();
    return start ? local_days::isoLocalMs(*start) : QString();
}

std::optional<TextRecord> EpgGuideState::existingReminder(const ListModel &channel, const EPG &entry)
{
    if (!entry.startMs())
        return std::nullopt;
    const QString startText = reminderStartText(entry);
    for (const TextRecord &r : LocalStorage::getReminders()) {
        // Channel id, title and start together identify a reminder, so one whose programme is
        // renamed or moved in the guide no longer matches.
        if (r.value(QStringLiteral("channelId")) == channel.id() && r.value(QStringLiteral("programTitle")) == entry.title()
            && r.value(QStringLiteral("startTime")) == startText)
            return r;
    }
    return std::nullopt;
}

// Channel and entry are taken by value, as the guide they came from may be replaced during the
// waits.
QCoro::Task<> EpgGuideState::toggleReminder(ListModelPtr channel, EPG entry)
{
    const auto start = entry.startMs();
    if (!start || !channel)
        co_return;
    QPointer<EpgGuideState> self = this;
    // The table is static, so this reference outlives the state. Nothing up to the final check
    // uses a member of this object, which is why the stored change and its notification are
    // carried through even if the screen closes.
    Services &s = services();
    const QDateTime startLocal = QDateTime::fromMSecsSinceEpoch(*start, Qt::LocalTime);
    if (const std::optional<TextRecord> existing = existingReminder(*channel, entry)) {
        const QString id = existing->value(QStringLiteral("id"));
        co_await LocalStorage::removeReminder(id);
        co_await s.cancelReminder(id);
        s.snack(QStringLiteral("Reminder removed"), kReminderRemovedFor);
    } else {
        co_await LocalStorage::addReminder(channel->id(), channel->name(), entry.title(), reminderStartText(entry));
        // The record is looked up again to obtain its stored id, under which the notification is
        // scheduled and can later be cancelled.
        if (const std::optional<TextRecord> stored = existingReminder(*channel, entry)) {
            // The result does not matter: a programme less than five minutes away gets no
            // notification, its reminder is kept all the same.
            co_await s.scheduleReminder(channel->id(), channel->name(), stored->value(QStringLiteral("id")),
                                        entry.title(), startLocal);
        }
        s.snack(QStringLiteral("Reminder set for ") + local_days::monthDayTime(startLocal), SnackBars::kDefaultDuration);
    }
    if (self && m_mounted)
        m_programmeRows.refresh();
}

QCoro::Task<> EpgGuideState::tuneChannel(ListModelPtr channel)
{
    if (!channel)
        co_return;
    QPointer<EpgGuideState> self = this;
    // Only a locked channel with parental control switched on asks for the PIN. A refusal, or a
    // screen closed during the prompt, ends here, before any history is written or the player
    // opened.
    if (LocalStorage::isParentalEnabled() && LocalStorage::isChannelLocked(channel->id())) {
        const bool ok = co_await services().promptParentalPin(this, channel->name());
        if (!ok || !self || !m_mounted)
            co_return;
    }
    const QString title = display_title::displayTitle(channel->number(), channel->name());
    // Both history writes are detached so that opening the player does not wait for storage.
    detach(LocalStorage::incrementChannelOpenCount(channel->id()), "guide open count");
    detach(LocalStorage::addRecentlyWatched({channel->id(), title, channel->url(), channel->image(), true}),
           "guide history");
    Controller::instance().setLiveMode(true);
    if (ui::Navigator *nav = navigator(); nav && m_mounted)
        player::openPlayer(*nav, channel->url(), title, std::nullopt, false);
}

// Catch-up gets the first say, and if it handles the tap nothing more happens. Otherwise a live
// programme is tuned, a future one has its reminder toggled, and a past one does nothing.
QCoro::Task<> EpgGuideState::activateProgramme(ListModelPtr channel, EPG entry)
{
    QPointer<EpgGuideState> self = this;
    // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
    std::function<QCoro::Task<>()> watchLive = [self, channel] { return tuneIfAlive(self, channel); };
    const bool handled = co_await services().catchupTap(this, channel, entry, std::move(watchLive));
    if (!self || !m_mounted || handled)
        co_return;
    // Read after the wait, since the programme may have begun or ended while the catch-up flow was
    // running.
    const qint64 now = Clock::instance().wallNowMs();
    const auto start = entry.startMs();
    if (isLiveNow(entry, now))
        co_await tuneChannel(channel);
    else if (!(start && now > *start))
        co_await toggleReminder(channel, entry);
}

void EpgGuideState::selectProgramme(int row)
{
    const EPG *entry = m_programmeRows.entryAt(row);
    // Uses the channel the rows were built for, not the current selection, so that the entry and
    // channel belong together. Dereferencing the entry in the call copies it into the coroutine
    // before it can wait.
    const ListModelPtr channel = m_shownChannel;
    if (entry && channel)
        detach(activateProgramme(channel, *entry), "guide programme");
}

// Goes straight to the reminder, without the catch-up and live checks that a tap on the row itself
// passes through.
void EpgGuideState::tapBell(int row)
{
    const EPG *entry = m_programmeRows.entryAt(row);
    const ListModelPtr channel = m_shownChannel;
    if (entry && channel)
        detach(toggleReminder(channel, *entry), "guide reminder");
}

// --- Navigation and keys -----------------------------------------------------------

void EpgGuideState::openBrowseMode(bool live)
{
    // Both flags are set before the route is replaced, so they are already in place when the home
    // screen is built.
    Controller::instance().setSkipNextAutoStart(true);
    Controller::instance().setLiveMode(live);
    if (ui::Navigator *nav = navigator())
        nav->pushReplacementNamed(QStringLiteral("/home"));
}

QCoro::Task<> EpgGuideState::logout()
{
    QPointer<EpgGuideState> self = this;
    co_await services().logoutCleanup();
    if (!self || !m_mounted)
        co_return;
    // Sign-in with nothing below it: the signed-out screens must not come back.
    if (ui::Navigator *nav = navigator())
        nav->pushNamedAndRemoveAll(QStringLiteral("/login"));
}

void EpgGuideState::navigate(const QString &action)
{
    ui::Navigator *nav = navigator();
    if (!nav)
        return;
    if (action == QLatin1String("home")) {
        Controller::instance().setSkipNextAutoStart(true);
        nav->pushReplacementNamed(QStringLiteral("/discover"));
    } else if (action == QLatin1String("live")) {
        openBrowseMode(true);
    } else if (action == QLatin1String("vod")) {
        openBrowseMode(false);
    } else if (action == QLatin1String("series")) {
        nav->pushNamed(QStringLiteral("/series"));
    } else if (action == QLatin1String("profile")) {
        nav->pushNamed(QStringLiteral("/subscription"));
    } else if (action == QLatin1String("logout")) {
        detach(logout(), "guide logout");
    } else if (action == QLatin1String("more")) {
        // The sheet may outlive this state, so its callbacks check the QPointer. Logout and
        // profile come back through navigate, which keeps one path for each action; an unknown
        // action does nothing.
        QPointer<EpgGuideState> self = this;
        services().showMoreSheet([self] { if (self) self->navigate(QStringLiteral("logout")); },
                                 [self] { if (self) self->navigate(QStringLiteral("profile")); },
                                 [self](QString route) {
                                     if (self && self->navigator())
                                         self->navigator()->pushNamed(route);
                                 });
    }
}

// True means the key is used up. Only key-down events count, so a release never triggers a second
// jump.
bool EpgGuideState::onSectionKey(const ui::KeyInput &key)
{
    if (!key.isDown())
        return false;
    switch (key.key) {
    case ui::LogicalKey::Red:
        openBrowseMode(true);
        return true;
    case ui::LogicalKey::Green:
        openBrowseMode(false);
        return true;
    case ui::LogicalKey::Yellow:
        if (ui::Navigator *nav = navigator())
            nav->pushNamed(QStringLiteral("/series"));
        return true;
    case ui::LogicalKey::Blue:
    // Used up without any action, since the guide is already open.
    case ui::LogicalKey::Guide:
        return true;
    default:
        return false;
    }
}

bool EpgGuideState::handleQuickKey(QObject *event)
{
    const std::optional<ui::KeyInput> key = ui::normaliseQuickKey(event, true);
    return key && onSectionKey(*key);
}

} // namespace lunor
