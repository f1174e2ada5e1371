/*
 * Runs one channel's small preview from start to hand-over. start() resolves the channel and
 * groups its guide, then launches two coroutines: one opens the video, the other waits for the
 * first frame before landscape may lead to the full player. These coroutines hold a QPointer and
 * test it together with m_mounted after waiting, because the object can be deleted while they are
 * suspended. m_player also tells who owns the stream: releaseVideo() empties it, and a start still
 * in progress then sees that its engine is no longer the current one and stops. Engine, profile,
 * PIN and navigation calls go through the replaceable table in services().
 */
#include "screens/player/channel_preview_state.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "screens/player/player_route.h"
#include "screens/signin/pin_dialog.h"
#include "services/local_storage.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/display_title.h"
#include "utils/epg_helpers.h"
#include "utils/local_days.h"
#include "utils/log.h"
#include "utils/orientation.h"
#include "utils/stream_quality.h"
#include "widgets/preview_services.h"

#include <QCoroTimer>
#include <QLocale>

#include <algorithm>
#include <utility>

namespace lunor {

using namespace std::chrono_literals;

namespace {

ChannelPreviewState::Services defaultServices()
{
    ChannelPreviewState::Services s;
    s.createEngine = preview_services::createEngine;
    s.applyStreamQuality = [](std::shared_ptr<MediaEngine> player) {
        return stream_quality::applyStreamQuality(std::move(player), true);
    };
    s.resolveHlsVariant = [](QString address) { return stream_quality::resolveHlsVariant(std::move(address), true); };
    s.refreshProfile = preview_services::refreshProfile;
    s.profileExpired = preview_services::profileExpired;
    s.promptParentalPin = [](QObject *context, QString name) {
        return pin_dialog::promptParentalPin(context, std::move(name));
    };
    s.navigator = [] { return &ui::Navigator::instance(); };
    // A zero-length sleep still goes through the event loop, so the waiter resumes in a later turn
    // and not inside the call that started it.
    s.endOfFrame = []() -> QCoro::Task<> { co_await QCoro::sleepFor(0ms); };
    return s;
}

QString titleOf(const ListModel &channel)
{
    return display_title::displayTitle(channel.number(), channel.name());
}

} // namespace

ChannelPreviewState::Services &ChannelPreviewState::services()
{
    // Built at the first call and handed out by reference, so a replaced entry takes effect at the
    // next call that reads it.
    static Services s = defaultServices();
    return s;
}

void ChannelPreviewState::resetServices()
{
    services() = defaultServices();
}

// --- Pure parts ------------------------------------------------------------------------

QString ChannelPreviewState::keyOf(const QDateTime &local)
{
    // Zero-padded with the year first, so sorting the keys as text also sorts them by date;
    // buildGrouped() relies on this.
    return local.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Files each entry under the local day it starts on: a programme from 23:30 to 00:30 appears only
// under the first day. Entries without a start time are left out, and a day without entries gets
// no key.
ChannelPreviewState::DayGroups ChannelPreviewState::buildGrouped(const std::vector<EPG> &entries)
{
    DayGroups days;
    QHash<QString, QDateTime> midnights;
    for (const EPG &entry : entries) {
        const std::optional<QDateTime> start = epg_helpers::epgProgramStartTime(entry);
        if (!start)
            continue;
        const QString key = keyOf(*start);
        auto it = days.grouped.find(key);
        if (it == days.grouped.end()) {
            it = days.grouped.insert(key, {});
            // Worked out once per day, when its key first appears, and taken from the start of the
            // day rather than from the entry's own time.
            midnights.insert(key, QDateTime::fromMSecsSinceEpoch(local_days::dayStartMs(start->date()), Qt::LocalTime));
        }
        it->push_back(entry);
    }
    for (auto it = days.grouped.begin(); it != days.grouped.end(); ++it) {
        // Stable, so entries with the same start keep the order they had in the guide.
        std::stable_sort(it->begin(), it->end(),
                         [](const EPG &a, const EPG &b) { return *a.startMs() < *b.startMs(); });
        days.keys.append(it.key());
    }
    // QHash has no useful order, so the keys are sorted here and the dates are appended in that
    // same order. Position i therefore means the same day in both lists, which the selected day's
    // index depends on.
    std::sort(days.keys.begin(), days.keys.end());
    for (const QString &key : std::as_const(days.keys))
        days.dates.append(midnights.value(key));
    return days;
}

int ChannelPreviewState::initialDay(const QStringList &keys, const QString &todayKey)
{
    // indexOf() gives -1 for a missing key. With three days and today not among them the result is
    // 3 - 1 = 2, the last day; with no days it is 0 - 1 = -1, which rows() treats as nothing to
    // show.
    const int today = int(keys.indexOf(todayKey));
    return today >= 0 ? today : int(keys.size()) - 1;
}

QList<int> ChannelPreviewState::moreLikeThis(const ChannelList &list, const ListModel &channel)
{
    QList<int> taken;
    if (!list || list->empty())
        return taken;
    const QString category = LocalStorage::getChannelCategory(channel.name());
    // The scan ends as soon as kMaxRelated positions are taken, so the earliest matches in the
    // list win.
    for (size_t i = 0; i < list->size() && taken.size() < kMaxRelated; ++i) {
        const ListModelPtr &other = (*list)[i];
        // Null entries are skipped here, so callers can dereference the returned positions in the
        // same list. Comparing ids also leaves out a second entry of the same channel.
        if (!other || other->id() == channel.id())
            continue;
        if (LocalStorage::getChannelCategory(other->name()) == category)
            taken.append(int(i));
    }
    return taken;
}

// --- Lifecycle -------------------------------------------------------------------------

ChannelPreviewState::ChannelPreviewState(QObject *parent)
    : QObject(parent)
{
}

ChannelPreviewState::~ChannelPreviewState()
{
    // Does nothing if the screen never started or was already disposed, since m_mounted is false
    // in both cases.
    dispose();
}

void ChannelPreviewState::setIndex(int index)
{
    // The arguments are frozen once start() has run, because the channel and its guide have
    // already been resolved from them.
    if (m_started || index == m_index)
        return;
    m_index = index;
    Q_EMIT argumentsChanged();
}

void ChannelPreviewState::setChannelId(const QString &id)
{
    if (m_started || id == m_channelId)
        return;
    m_channelId = id;
    Q_EMIT argumentsChanged();
}

void ChannelPreviewState::setViewWidth(double w)
{
    if (w == m_viewWidth)
        return;
    m_viewWidth = w;
    Q_EMIT viewSizeChanged();
    // Width and height arrive separately, so both setters check. Turning 400x800 to 800x400 passes
    // through 800x800 or 400x400, and neither counts as landscape; only the second change does.
    checkLandscape();
}

void ChannelPreviewState::setViewHeight(double h)
{
    if (h == m_viewHeight)
        return;
    m_viewHeight = h;
    Q_EMIT viewSizeChanged();
    checkLandscape();
}

// Takes the entry at the given position, then verifies its id. If another channel now sits there,
// the list is searched for the id and m_index is corrected, so the full player later selects the
// right channel. If the search fails, m_channel stays null and initVideo() reports a failure.
void ChannelPreviewState::resolveChannel()
{
    const ChannelList &list = ListProvider::instance().list();
    ListModelPtr found = Controller::channelAt(list, m_index);
    if (found && !m_channelId.isEmpty() && found->id() != m_channelId) {
        found.reset();
        for (size_t i = 0; list && i < list->size(); ++i) {
            if ((*list)[i] && (*list)[i]->id() == m_channelId) {
                found = (*list)[i];
                m_index = int(i);
                break;
            }
        }
    }
    m_channel = found;
}

void ChannelPreviewState::start()
{
    if (m_started)
        return;
    m_started = true;
    // Must be set before the tasks below are launched: they begin running at once, and
    // onStreamError() and checkLandscape() ignore calls while it is false.
    m_mounted = true;
    resolveChannel();
    detach(orientation_helper::unlockAllOrientations(), "unlock orientations");
    if (m_channel && m_channel->epg())
        m_days = buildGrouped(*m_channel->epg());
    m_selectedDay = initialDay(m_days.keys, keyOf(QDateTime::fromMSecsSinceEpoch(Clock::instance().wallNowMs(), Qt::LocalTime)));
    Q_EMIT argumentsChanged();
    Q_EMIT changed();
    detach(initVideo(), "preview video");
    detach(afterFirstFrame(), "preview first frame");
}

void ChannelPreviewState::dispose()
{
    if (!m_mounted)
        return;
    // Cleared before the release, so releaseVideo() emits no signal from an object that may be in
    // its destructor, and suspended coroutines stop at their next check.
    m_mounted = false;
    releaseVideo();
}

ui::Navigator *ChannelPreviewState::navigator() const
{
    return services().navigator ? services().navigator() : nullptr;
}

// --- Video -----------------------------------------------------------------------------

QCoro::Task<> ChannelPreviewState::initVideo()
{
    QPointer<ChannelPreviewState> self(this);
    const auto mounted = [&] { return self && self->m_mounted; };
    // Without a channel there is nothing to open, and the view gets the same failed state as for a
    // broken stream.
    if (!m_channel) {
        onStreamError();
        co_return;
    }
    const QString url = m_channel->url();
    std::shared_ptr<MediaEngine> engine;
    try {
        engine = services().createEngine ? services().createEngine() : nullptr;
        if (!engine)
            throw EngineError(QStringLiteral("engine_unavailable"));
        // The view draws it from now on: the engine opens only once its picture exists.
        m_player = engine;
        // The handler compares raw pointers, so a late error from an engine that is no longer
        // current is ignored. Capturing the shared pointer instead would let the connection keep
        // its own engine alive.
        connect(engine.get(), &MediaEngine::errorOccurred, this, [this, raw = engine.get()](const QString &text) {
            if (text.isEmpty() || m_player.get() != raw)
                return;
            qCDebug(lcPlayer).noquote() << "Preview stream error:" << text;
            onStreamError();
        });
        Q_EMIT changed();
        if (services().applyStreamQuality)
            co_await services().applyStreamQuality(engine);
        if (!mounted()) {
            engine->dispose();
            co_return;
        }
        // (No co_await inside a conditional expression: GCC mis-handles its temporaries.)
        QString address = url;
        // Without a resolver the channel's own address is opened unchanged.
        if (services().resolveHlsVariant)
            address = co_await services().resolveHlsVariant(url);
        // Two things can have happened during the wait: the screen closed, or releaseVideo()
        // emptied m_player while the screen is still up. Opening the engine in either case would
        // start a stream that nobody shows or stops.
        if (!mounted() || self->m_player != engine) {
            engine->dispose();
            co_return;
        }
        co_await engine->open(address);
        // Checked again because opening takes time too; otherwise a released engine could go on
        // playing and the view would be told that loading had ended.
        if (!mounted() || self->m_player != engine) {
            engine->dispose();
            co_return;
        }
        self->m_loading = false;
        Q_EMIT self->changed();
    } catch (const std::exception &e) {
        // The engine is null when its creation failed. The ownership test is then skipped, so that
        // this failure still reaches onStreamError().
        if (!mounted() || (engine && self->m_player != engine))
            co_return; // closed or released meanwhile
        qCDebug(lcPlayer).noquote() << "Preview video init error:" << e.what();
        self->onStreamError();
    }
}

void ChannelPreviewState::onStreamError()
{
    // Later errors return here, so one failure leads to one signal and one profile refresh.
    if (!m_mounted || m_failed)
        return;
    m_failed = true;
    Q_EMIT changed();
    detach(preview_services::refreshThenRedraw(QPointer<ChannelPreviewState>(this), services().refreshProfile),
           "profile refresh");
}

void ChannelPreviewState::toggleMute()
{
    // The flag changes and is announced before the engine is asked, so the button answers at once.
    // Unmuting sets the volume to 100, not to an earlier level.
    m_muted = !m_muted;
    Q_EMIT changed();
    if (m_player)
        detach(quietly(m_player, m_player->setEngineProperty(QStringLiteral("volume"),
                                                             m_muted ? QStringLiteral("0") : QStringLiteral("100"))),
               "preview volume");
}

void ChannelPreviewState::releaseVideo()
{
    // Emptied first, so a nested or second call finds null and returns, and a suspended
    // initVideo() no longer recognises its engine as current.
    std::shared_ptr<MediaEngine> engine = std::exchange(m_player, nullptr);
    if (!engine)
        return;
    // Cut before dispose(), so an error raised while stopping is not taken for a stream failure.
    disconnect(engine.get(), nullptr, this, nullptr);
    if (m_mounted)
        Q_EMIT changed();
    // Stopped now, so the next screen's stream never meets this one at the panel; the
    // engine frees itself off the UI thread.
    engine->dispose();
}

// --- Roads out ---------------------------------------------------------------------------

void ChannelPreviewState::openFullPlayer()
{
    if (m_opening || !m_mounted || !m_channel)
        return;
    // Set before the release, whose signal makes the view read the state again: by then the black
    // page is already off and a second press is refused.
    m_opening = true;
    Controller &c = Controller::instance();
    c.setLiveMode(true);
    c.setSelectedChannelIndex(m_index);
    releaseVideo();
    Q_EMIT changed();
    if (ui::Navigator *nav = navigator())
        player::openPlayer(*nav, m_channel->url(), titleOf(*m_channel), std::nullopt, true);
}

bool ChannelPreviewState::showsBlackPage() const
{
    // Equal sides count as portrait, and so does a view whose size is not yet set (0 by 0).
    return m_firstFrameShown && m_viewWidth > m_viewHeight && !m_opening;
}

QCoro::Task<> ChannelPreviewState::afterFirstFrame()
{
    QPointer<ChannelPreviewState> self(this);
    if (services().endOfFrame)
        co_await services().endOfFrame();
    if (!self || !self->m_mounted)
        co_return;
    self->m_firstFrameShown = true;
    // Sizes that arrived before the first frame were ignored by showsBlackPage(), so a screen that
    // opened in landscape is noticed only here.
    self->checkLandscape();
}

void ChannelPreviewState::checkLandscape()
{
    if (!m_mounted || !showsBlackPage() || m_landscapeOpenQueued)
        return;
    // Keeps further size changes from queuing a second opening while this one waits. The signal
    // below lets the black page appear before the player is opened.
    m_landscapeOpenQueued = true;
    Q_EMIT changed();
    QPointer<ChannelPreviewState> self(this);
    // The lambda captures nothing and takes self as a parameter, because parameters are copied
    // into the coroutine's frame, while captures would vanish with the temporary lambda at the
    // first wait.
    detach([](QPointer<ChannelPreviewState> self) -> QCoro::Task<> {
        if (services().endOfFrame)
            co_await services().endOfFrame();
        if (!self || !self->m_mounted)
            co_return;
        self->m_landscapeOpenQueued = false;
        self->openFullPlayer();
    }(self),
           "preview to player");
}

void ChannelPreviewState::openRelated(int listIndex)
{
    detach(openRelatedTask(listIndex), "related preview");
}

QCoro::Task<> ChannelPreviewState::openRelatedTask(int listIndex)
{
    if (!m_mounted || m_opening || m_relatedOpening)
        co_return;
    const ListModelPtr other = Controller::channelAt(ListProvider::instance().list(), listIndex);
    if (!other)
        co_return;
    QPointer<ChannelPreviewState> self(this);
    if (LocalStorage::isParentalEnabled() && LocalStorage::isChannelLocked(other->id())) {
        // Blocks a second tap while the PIN question is open, which would otherwise ask twice.
        m_relatedOpening = true;
        bool entered = false;
        if (services().promptParentalPin)
            entered = co_await services().promptParentalPin(this, other->name());
        if (!self || !self->m_mounted)
            co_return;
        // Lifted before the answer is examined, so after a cancelled PIN another related channel
        // can be chosen.
        self->m_relatedOpening = false;
        if (!entered)
            co_return;
    }
    ui::Navigator *nav = self->navigator();
    if (!nav)
        co_return;
    // Stays set from here on, since this screen is being replaced and must not push a second
    // preview.
    self->m_relatedOpening = true;
    // This stream stops before the next preview opens its own.
    self->releaseVideo();
    // The id travels with the position, so the next preview's resolveChannel() can detect that the
    // list changed in between, for example during the PIN question.
    const QVariantMap properties{{QStringLiteral("index"), listIndex},
                                 {QStringLiteral("channelId"), other->id()},
                                 {QStringLiteral("channelTitle"), titleOf(*other)}};
    detach(nav->pushReplacement(makeCinemaSlideRoute(kSource, properties, SlideDirection::right, kScreen)),
           "related preview");
}

void ChannelPreviewState::openSubscription()
{
    if (ui::Navigator *nav = navigator())
        nav->pushNamed(QStringLiteral("/subscription"));
}

void ChannelPreviewState::goBack()
{
    if (ui::Navigator *nav = navigator())
        nav->maybePop();
}

// --- What the view shows -------------------------------------------------------------------

bool ChannelPreviewState::showsExpired() const
{
    // The profile is consulted only after a failure, so a stream that plays never shows the
    // expired message.
    return m_failed && services().profileExpired && services().profileExpired();
}

QString ChannelPreviewState::title() const
{
    return m_channel ? titleOf(*m_channel) : QString();
}

QString ChannelPreviewState::image() const
{
    return m_channel ? m_channel->image() : QString();
}

QString ChannelPreviewState::comment() const
{
    return m_channel ? m_channel->comment() : QString();
}

QString ChannelPreviewState::nowTitle() const
{
    if (!m_channel || !m_channel->epg())
        return {};
    const EPG *now = epg_helpers::epgCurrentProgram(*m_channel->epg());
    return now ? now->title() : QString();
}

double ChannelPreviewState::nowProgress() const
{
    if (!m_channel || !m_channel->epg())
        return 0;
    return epg_helpers::epgLiveProgress(epg_helpers::epgCurrentProgram(*m_channel->epg())).value_or(0);
}

QVariantList ChannelPreviewState::related() const
{
    QVariantList out;
    if (!m_channel)
        return out;
    const ChannelList &list = ListProvider::instance().list();
    // The positions come from this same list with null entries already left out, so no further
    // checks are needed; a null list yields no positions. The index is what the view hands back to
    // openRelated().
    for (const int i : moreLikeThis(list, *m_channel)) {
        const ListModelPtr &c = (*list)[size_t(i)];
        out.append(QVariantMap{{QStringLiteral("name"), c->name()},
                               {QStringLiteral("image"), c->image()},
                               {QStringLiteral("index"), i}});
    }
    return out;
}

QStringList ChannelPreviewState::dayLabels() const
{
    // A fixed locale, so the labels do not follow the device's language: Monday the 3rd reads
    // "Mon, 3".
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    QStringList labels;
    for (const QDateTime &midnight : m_days.dates)
        labels.append(locale.toString(midnight, QStringLiteral("ddd, d")));
    return labels;
}

QVariantList ChannelPreviewState::rows() const
{
    QVariantList out;
    if (m_selectedDay < 0 || m_selectedDay >= m_days.keys.size() || !m_channel)
        return out;
    // The rows are copies made by buildGrouped(), so an entry's address cannot identify the
    // programme on air and its values are compared below.
    const EPG *now = m_channel->epg() ? epg_helpers::epgCurrentProgram(*m_channel->epg()) : nullptr;
    const auto it = m_days.grouped.constFind(m_days.keys.at(m_selectedDay));
    if (it == m_days.grouped.constEnd())
        return out;
    for (const EPG &entry : *it) {
        const std::optional<QDateTime> start = epg_helpers::epgProgramStartTime(entry);
        // The entry on air is the very one the guide answers: same start, stop and title.
        const bool onAir = now && now->startMs() == entry.startMs() && now->stopMs() == entry.stopMs()
                           && now->title() == entry.title();
        out.append(QVariantMap{{QStringLiteral("time"), start ? local_days::hourMinute12(*start) : QString()},
                               {QStringLiteral("title"), entry.title()},
                               {QStringLiteral("onAir"), onAir}});
    }
    return out;
}

void ChannelPreviewState::selectDay(int day)
{
    // An index outside the days, or the day already selected, changes nothing and sends no signal.
    if (day < 0 || day >= m_days.keys.size() || day == m_selectedDay)
        return;
    m_selectedDay = day;
    Q_EMIT changed();
}

} // namespace lunor
