/*
 * Presents one channel's guide to QML as a list model and turns a tap on a row into catch-up or
 * live playback. setConfiguration swaps entries and channel, then initScroll publishes the on-air
 * index to the shared Controller and asks the view to scroll. Moves of the cursor or focus zone in
 * Controller run initScroll again. Live, cursor, past and catch-up states are worked out in data()
 * when asked, so refreshRows only has to announce them. Taps run as detached coroutines that reach
 * the outside through the replaceable Services table.
 */
#include "screens/live/program_list_state.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "screens/live/channel_list_state.h"
#include "screens/player/player_route.h"
#include "screens/signin/pin_dialog.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/display_title.h"
#include "utils/epg_helpers.h"
#include "widgets/sw_catchup.h"

#include <QPointer>

namespace lunor {

namespace {

ProgramListState::Services defaultServices()
{
    ProgramListState::Services s;
    s.promptParentalPin = [](QObject *context, QString name) {
        return pin_dialog::promptParentalPin(context, std::move(name));
    };
    s.navigator = [] { return &ui::Navigator::instance(); };
    s.catchupTap = [](QObject *context, ListModelPtr channel, EPG entry, std::function<void()> live) {
        return sw_catchup::catchupTap(context, std::move(channel), std::move(entry), std::move(live));
    };
    return s;
}

// Guards the start of the detached watch-live road: the callback may run after the pane is gone,
// and the QPointer is null by then. Both parameters are taken by value so they live in the
// coroutine frame.
QCoro::Task<> watchLiveIfShown(QPointer<ProgramListState> self, ListModelPtr channel)
{
    if (self)
        co_await self->watchLive(std::move(channel));
}

} // namespace

ProgramListState::Services &ProgramListState::services()
{
    static Services s = defaultServices();
    return s;
}

void ProgramListState::resetServices()
{
    services() = defaultServices();
}

ProgramListState::ProgramListState(QObject *parent)
    : QAbstractListModel(parent)
{
    Controller &c = Controller::instance();
    connect(&c, &Controller::scrolledProgramIndexChanged, this, &ProgramListState::initScroll);
    connect(&c, &Controller::currentFocusNodeChanged, this, &ProgramListState::initScroll);
    // initScroll itself writes the live index, so this signal only refreshes rows; connecting it
    // to initScroll could lead straight back into the writer.
    connect(&c, &Controller::liveProgramIndexChanged, this, &ProgramListState::refreshRows);
}

void ProgramListState::setConfiguration(EpgList entries, ListModelPtr channel)
{
    // Keeps the rule that a pane without a channel has no rows.
    if (!channel)
        entries = nullptr;
    // The same list handle skips the model reset, so the view keeps its rows. The channel, the
    // generation and the scroll decision are still renewed.
    const bool sameRows = entries == m_entries;
    if (!sameRows)
        beginResetModel();
    m_entries = std::move(entries);
    m_channel = std::move(channel);
    if (!sameRows)
        endResetModel();
    ++m_generation;
    Q_EMIT configurationChanged();
    initScroll();
}

void ProgramListState::initScroll()
{
    Controller::instance().setLiveProgramIndex(findCurrentProgramIndex());
    refreshRows();
    Q_EMIT scrollRequested();
}

int ProgramListState::findCurrentProgramIndex() const
{
    if (!m_entries)
        return -1;
    const EPG *current = epg_helpers::epgCurrentProgram(*m_entries);
    // The helper's pointer points into the list's own contiguous storage, so subtracting data()
    // gives the row: a pointer to the third entry yields 2.
    return current ? int(current - m_entries->data()) : -1;
}

bool ProgramListState::isPast(const EPG &entry)
{
    const std::optional<qint64> start = entry.startMs();
    // Compares the start, not the stop, so the entry on air counts too; data() excludes that one.
    // An unknown start is never past.
    return start && *start < Clock::instance().wallNowMs();
}

QString ProgramListState::formatTime(const EPG &entry)
{
    const std::optional<QDateTime> start = epg_helpers::epgProgramStartTime(entry);
    return start ? start->toString(QStringLiteral("HH:mm")) : QString();
}

int ProgramListState::scrollTarget(int liveIndex, int cursor, bool cursorVisible)
{
    // With the live entry at 5: no cursor gives 5, an off-screen cursor at 2 gives 2, and a
    // visible cursor gives -1.
    if (liveIndex != -1 && cursor == -1)
        return liveIndex;
    if (cursor != -1 && !cursorVisible)
        return cursor;
    return -1;
}

int ProgramListState::scrollTarget(bool cursorVisible) const
{
    const int target = scrollTarget(Controller::instance().liveProgramIndex(),
                                    Controller::instance().scrolledProgramIndex(), cursorVisible);
    // The cursor is shared state and can lie beyond a shorter list: cursor 12 with 8 rows gives -1
    // rather than a jump to a missing row.
    return target < rowCount() ? target : -1;
}

QVariantList ProgramListState::entryInterval(int position) const
{
    return ChannelListState::staggerIntervalList(position);
}

void ProgramListState::tap(int position)
{
    detach(tapEntry(position), "programme tap");
}

QCoro::Task<bool> ProgramListState::tapEntry(int position)
{
    if (!m_channel || !m_entries || position < 0 || position >= int(m_entries->size()))
        co_return false;
    // Copies, because the pane may get another configuration while the catch-up tap is awaited.
    // The live callback then still opens the channel that was tapped.
    const ListModelPtr channel = m_channel;
    const EPG entry = (*m_entries)[size_t(position)];
    if (sw_catchup::catchupKind(*channel, entry) == sw_catchup::CatchupKind::none)
        co_return false;
    // Built outside the co_await expression (see the notes in utils/async.h).
    std::function<void()> live = [self = QPointer<ProgramListState>(this), channel]() {
        detach(watchLiveIfShown(self, channel), "watch live");
    };
    co_return co_await services().catchupTap(this, channel, entry, std::move(live));
}

QCoro::Task<> ProgramListState::watchLive(ListModelPtr channel)
{
    if (!channel)
        co_return;
    const QPointer<ProgramListState> self(this);
    if (LocalStorage::isParentalEnabled() && LocalStorage::isChannelLocked(channel->id())) {
        const bool entered = co_await services().promptParentalPin(this, channel->name());
        // The pane may be destroyed while the PIN prompt is open, so both a correct entry and a
        // living pane are needed to go on.
        if (!entered || !self)
            co_return;
    }
    Controller::instance().setSkipNextAutoStart(true);
    if (ui::Navigator *navigator = services().navigator())
        player::openPlayer(*navigator, channel->url(), display_title::displayTitle(channel->number(), channel->name()),
                           std::nullopt, true);
}

void ProgramListState::refreshRows()
{
    // An empty model has no valid first or last index to report. Time and title are left out
    // because they depend on the entry alone.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {LiveRole, CursorRole, PastRole, CatchupKindRole});
}

int ProgramListState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_entries ? 0 : int(m_entries->size());
}

QVariant ProgramListState::data(const QModelIndex &idx, int role) const
{
    if (!idx.isValid() || idx.row() >= rowCount())
        return {};
    const int i = idx.row();
    const EPG &entry = (*m_entries)[size_t(i)];
    const Controller &c = Controller::instance();
    const bool live = i == c.liveProgramIndex();
    switch (role) {
    case TimeRole:
        return formatTime(entry);
    case TitleRole:
        return entry.title();
    case LiveRole:
        return live;
    case CursorRole:
        return i == c.scrolledProgramIndex() && c.currentFocusNode() == 1;
    case PastRole:
        // An entry from 20:00 to 21:00 has already started at 20:30, so isPast is true for it; the
        // live test keeps it from being shown as past.
        return !live && isPast(entry);
    case CatchupKindRole:
        return m_channel ? int(sw_catchup::catchupKind(*m_channel, entry)) : 0;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProgramListState::roleNames() const
{
    return {{TimeRole, "time"},     {TitleRole, "title"}, {LiveRole, "live"},
            {CursorRole, "cursor"}, {PastRole, "past"},   {CatchupKindRole, "catchupKind"}};
}

} // namespace lunor
