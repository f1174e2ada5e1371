#include "screens/discover/discover_state.h"

#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "services/api_service.h"
#include "services/catalog_repository.h"
#include "services/epg_service.h"
#include "services/local_storage.h"
#include "services/session.h"
#include "screens/player/player_route.h"
#include "screens/signin/pin_dialog.h"
#include "theme/responsive.h"
#include "widgets/more_menu.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/concurrency.h"
#include "utils/http.h"
#include "utils/log.h"
#include "utils/orientation.h"
#include "utils/worker.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QQuickWindow>
#include <QTimer>

#include <QCoroTimer>

#include <algorithm>

namespace lunor {

using namespace std::chrono_literals;

namespace {

DiscoverScreenState::Services defaults()
{
    DiscoverScreenState::Services s;
    s.playlist = [](bool force) { return CatalogRepository::playlist(force); };
    s.vods = [](bool force) { return CatalogRepository::vods(force); };
    s.profile = [](bool force) -> QCoro::Task<> { co_await CatalogRepository::profile(force); };
    s.forceSection = [](HomeSectionType type) -> QCoro::Task<> { co_await CatalogRepository::homeSection(type, true); };
    s.ownedChannels = [](HomeSectionType type) { return CatalogRepository::ownedSection<ListModelPtr>(type); };
    s.ownedFilms = [](HomeSectionType type) { return CatalogRepository::ownedSection<VodModel>(type); };
    s.fetchEpg = [](QString address) { return EpgService::fetchEpg(std::move(address)); };
    s.publishChannels = [](ChannelList list) { ListProvider::instance().updateListModel(std::move(list)); };
    s.endOfFrame = []() -> QCoro::Task<> { co_await QCoro::sleepFor(0ms); };
    s.pushNamed = [](QString name) { ui::Navigator::instance().pushNamed(name); };
    s.resetTo = [](QString name) { ui::Navigator::instance().pushNamedAndRemoveAll(name); };
    s.logout = []() { return session::logoutCleanup(true); };
    s.promptParentalPin = [](QObject *context, QString title) {
        return pin_dialog::promptParentalPin(context, std::move(title));
    };
    s.openPlayer = [](QString url, QString title) { player::openPlayer(ui::Navigator::instance(), url, title); };
    s.showMore = [](QObject *context, std::function<void()> onLogout, std::function<void()> onProfile,
                    std::function<void(QString)> onNavigate) {
        detach(more_menu::showAppMoreSheet(context, std::move(onLogout), std::move(onProfile), std::move(onNavigate)),
               "more sheet");
    };
    return s;
}

// The playlist on show still holds `list`'s records in its order (the same list, or
// the same records published again).
bool sameRecords(const ChannelList &list)
{
    const ChannelList &current = ListProvider::instance().list();
    if (!current || !list)
        return false;
    return current == list || *current == *list;
}

} // namespace

QString failureWord(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.code();
    } catch (const HttpError &e) {
        return e.word;
    } catch (...) {
        return QStringLiteral("error");
    }
}

DiscoverScreenState::Services &DiscoverScreenState::services()
{
    static Services s = defaults();
    return s;
}

void DiscoverScreenState::resetServices()
{
    services() = defaults();
}

DiscoverScreenState::DiscoverScreenState(QQuickItem *parent)
    : QQuickItem(parent)
{
    connect(&ListProvider::instance(), &ListNotifier::changed, this, &DiscoverScreenState::derivedChanged);
    connect(&VodProvider::instance(), &ListNotifier::changed, this, &DiscoverScreenState::derivedChanged);
    connect(this, &DiscoverScreenState::derivedChanged, this, &DiscoverScreenState::viewChanged);
    connect(this, &DiscoverScreenState::railsChanged, this, &DiscoverScreenState::viewChanged);
    connect(&Responsive::instance(), &Responsive::metricsChanged, this, &DiscoverScreenState::layoutChanged);
}

DiscoverScreenState::~DiscoverScreenState()
{
    dispose();
}

void DiscoverScreenState::componentComplete()
{
    QQuickItem::componentComplete();
    if (!m_route)
        attachTo(ui::Navigator::instance().routeOf(this));
    m_viewAttached = true;
    connect(this, &DiscoverScreenState::viewChanged, this, &DiscoverScreenState::refreshView);
    refreshView();
}

void DiscoverScreenState::dispose()
{
    m_mounted = false;
    m_deriveQueued = false;
    m_derivation.drop();
    m_rotation.stop();
}

bool DiscoverScreenState::stillValid(quint64 epoch) const
{
    return m_mounted && CatalogRepository::epoch() == epoch;
}

void DiscoverScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    detach(startSequence(), "discover start");
}

QCoro::Task<> DiscoverScreenState::startSequence()
{
    QPointer<DiscoverScreenState> self(this);
    co_await services().endOfFrame();
    if (!self || !self->m_mounted)
        co_return;
    detach(orientation_helper::unlockAllOrientations(), "orientations");
    detach(self->fetchPlaylist(false), "discover playlist");
    detach(self->fetchVods(false), "discover films");
    detach(self->fetchProfile(false), "discover profile");
    detach(self->loadServerRails(false), "discover rails");
}

QCoro::Task<> DiscoverScreenState::fetchPlaylist(bool force)
{
    QPointer<DiscoverScreenState> self(this);
    ChannelList list;
    try {
        list = co_await services().playlist(force);
    } catch (...) {
        qCDebug(lcApp).noquote() << "Playlist fetch error:" << failureWord(std::current_exception());
        co_return;
    }
    if (!self || !self->m_mounted)
        co_return;
    detach(self->fetchMissingEpg(std::move(list)), "discover guides");
}

QCoro::Task<> DiscoverScreenState::fetchVods(bool force)
{
    try {
        co_await services().vods(force);
    } catch (...) {
        qCDebug(lcApp).noquote() << "VOD fetch error:" << failureWord(std::current_exception());
    }
}

QCoro::Task<> DiscoverScreenState::fetchProfile(bool force)
{
    try {
        co_await services().profile(force);
    } catch (...) {
        qCDebug(lcApp).noquote() << "Profile fetch error:" << failureWord(std::current_exception());
    }
}

QCoro::Task<> DiscoverScreenState::fetchMissingEpg(ChannelList list)
{
    if (!list)
        co_return;
    std::vector<ListModelPtr> missing;
    for (const ListModelPtr &channel : *list) {
        if (channel->epg()->empty() && !channel->epgFile().isEmpty())
            missing.push_back(channel);
    }
    if (missing.empty())
        co_return;
    QPointer<DiscoverScreenState> self(this);
    const quint64 epoch = CatalogRepository::epoch();
    // A guide is written only while the screen is shown, in the same sign-in period,
    // and the playlist on show still holds these records.
    auto fill = [self, epoch, list](ListModelPtr channel) -> QCoro::Task<> {
        EpgList entries;
        try {
            entries = co_await services().fetchEpg(channel->epgFile());
        } catch (...) {
            qCDebug(lcEpg).noquote() << "EPG fetch error for" << channel->name() + QLatin1Char(':')
                                     << failureWord(std::current_exception());
            co_return;
        }
        if (!self || !self->stillValid(epoch) || !sameRecords(list))
            co_return;
        if (entries && !entries->empty())
            channel->setEpg(std::move(entries));
    };
    QCoro::Task<> all = mapConcurrent(std::move(missing), std::move(fill), kEpgWorkers);
    co_await all;
    if (!self || !self->stillValid(epoch) || !sameRecords(list))
        co_return;
    services().publishChannels(makeChannelList(ChannelVector(*ListProvider::instance().list())));
}

template <class Record>
QCoro::Task<std::vector<Record>> DiscoverScreenState::ownedSectionSafe(HomeSectionType type, bool force)
{
    try {
        if (force)
            co_await services().forceSection(type);
        if constexpr (std::is_same_v<Record, ListModelPtr>)
            co_return co_await services().ownedChannels(type);
        else
            co_return co_await services().ownedFilms(type);
    } catch (...) {
        qCDebug(lcApp).noquote() << "Home section" << homeSectionCode(type) << "error:"
                                 << failureWord(std::current_exception());
    }
    co_return std::vector<Record>();
}

QCoro::Task<> DiscoverScreenState::liveRailTask(bool force)
{
    QPointer<DiscoverScreenState> self(this);
    const quint64 epoch = CatalogRepository::epoch();
    try {
        co_await services().playlist(false);
    } catch (...) {
        co_return; // the rail keeps its value
    }
    if (!self || !self->stillValid(epoch))
        co_return;
    std::vector<ListModelPtr> rail = co_await self->ownedSectionSafe<ListModelPtr>(HomeSectionType::popularLive, force);
    if (!self || !self->stillValid(epoch))
        co_return;
    self->setStateKeepingFocus([&] { self->m_popularLive = makeChannelList(std::move(rail)); });
}

QCoro::Task<> DiscoverScreenState::filmRailTask(bool force)
{
    QPointer<DiscoverScreenState> self(this);
    const quint64 epoch = CatalogRepository::epoch();
    try {
        co_await services().vods(false);
    } catch (...) {
        co_return; // the rails keep their values
    }
    if (!self || !self->stillValid(epoch))
        co_return;
    // The three start together, in rail order.
    QCoro::Task<std::vector<VodModel>> most = self->ownedSectionSafe<VodModel>(HomeSectionType::mostWatchedVod, force);
    QCoro::Task<std::vector<VodModel>> fresh = self->ownedSectionSafe<VodModel>(HomeSectionType::newVod, force);
    QCoro::Task<std::vector<VodModel>> picked = self->ownedSectionSafe<VodModel>(HomeSectionType::recommendedVod, force);
    std::vector<VodModel> mostRail = co_await most;
    std::vector<VodModel> newRail = co_await fresh;
    std::vector<VodModel> pickedRail = co_await picked;
    if (!self || !self->stillValid(epoch))
        co_return;
    self->setStateKeepingFocus([&] {
        self->m_mostWatched = makeVodList(std::move(mostRail));
        self->m_newFilms = makeVodList(std::move(newRail));
        self->m_recommended = makeVodList(std::move(pickedRail));
    });
}

QCoro::Task<> DiscoverScreenState::loadServerRails(bool force)
{
    if (m_railsLoading)
        co_return;
    m_railsLoading = true;
    Q_EMIT railsChanged();
    QPointer<DiscoverScreenState> self(this);
    // Both start now; the live task first.
    QCoro::Task<> live = liveRailTask(force);
    QCoro::Task<> films = filmRailTask(force);
    std::exception_ptr error;
    try {
        co_await live;
    } catch (...) {
        error = std::current_exception();
    }
    try {
        co_await films;
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    if (self) {
        self->m_railsLoading = false;
        Q_EMIT self->railsChanged();
    }
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> DiscoverScreenState::refreshAll()
{
    if (m_refreshing)
        co_return;
    QPointer<DiscoverScreenState> self(this);
    m_refreshing = true;
    Q_EMIT refreshingChanged();
    try {
        QCoro::Task<> playlist = fetchPlaylist(true);
        QCoro::Task<> films = fetchVods(true);
        QCoro::Task<> profile = fetchProfile(true);
        co_await playlist;
        co_await films;
        co_await profile;
        if (!self)
            co_return;
        co_await self->loadServerRails(true);
    } catch (...) {
        if (self) {
            self->m_refreshing = false;
            Q_EMIT self->refreshingChanged();
        }
        throw;
    }
    if (!self || !self->m_mounted)
        co_return;
    self->m_refreshing = false;
    Q_EMIT self->refreshingChanged();
}

void DiscoverScreenState::refresh()
{
    detach(refreshAll(), "discover refresh");
}

bool DiscoverScreenState::pullReleased(qreal pulled)
{
    if (pulled < kPullThreshold || m_refreshing || !m_mounted)
        return false;
    refresh();
    return true;
}

// --- Derived rails ---------------------------------------------------------------------

namespace {

// The lists shown, an empty list standing for none.
const ChannelList &shownChannels()
{
    static const ChannelList kNoChannels = makeChannelList({});
    return ListProvider::instance().list() ? ListProvider::instance().list() : kNoChannels;
}

const VodList &shownFilms()
{
    static const VodList kNoFilms = makeVodList({});
    return VodProvider::instance().list() ? VodProvider::instance().list() : kNoFilms;
}

} // namespace

bool DiscoverScreenState::memoHolds(const ChannelList &channels, const VodList &films, const QString &signature,
                                    qint64 nowMs) const
{
    return m_derived && m_derived->channels == channels && m_derived->films == films && signature == m_historySignature
        && nowMs < m_memoExpiryMs;
}

std::shared_ptr<const discover::DerivedRails> DiscoverScreenState::derivedRails()
{
    const ChannelList &channels = shownChannels();
    const VodList &films = shownFilms();
    QList<TextRecord> history = LocalStorage::getRecentlyWatched();
    QString signature = discover::historySignature(history);
    const qint64 now = Clock::instance().wallNowMs();
    if (memoHolds(channels, films, signature, now))
        return m_derived;
    if (qint64(channels->size()) + qint64(films->size()) <= m_inPlaceDeriveLimit) {
        installDerived(discover::deriveRails(channels, films, history, m_slots, now / 1000), std::move(signature), now);
        return m_derived;
    }
    // The worker's derivation starts once this turn of the event loop is over, from
    // the lists shown then: the channels and the films published together (a refresh,
    // a sign-in) cost one start, whose guide lists the UI thread takes once.
    if (m_mounted && !m_deriveQueued && !m_derivation.runningFor({channels, films, signature})) {
        m_deriveQueued = true;
        QMetaObject::invokeMethod(this, &DiscoverScreenState::startDerivation, Qt::QueuedConnection);
    }
    if (!m_derived) {
        discover::DerivedRails none;
        none.seeds = std::make_shared<const ChannelVector>();
        m_derived = std::make_shared<const discover::DerivedRails>(std::move(none));
    }
    return m_derived;
}

void DiscoverScreenState::startDerivation()
{
    if (!m_deriveQueued || !m_mounted)
        return;
    m_deriveQueued = false;
    const ChannelList &channels = shownChannels();
    const VodList &films = shownFilms();
    QList<TextRecord> history = LocalStorage::getRecentlyWatched();
    QString signature = discover::historySignature(history);
    const qint64 now = Clock::instance().wallNowMs();
    if (memoHolds(channels, films, signature, now) || m_derivation.runningFor({channels, films, signature}))
        return;
    // The worker takes the slot cache along (sharing it would make the next slot
    // worked out here copy it whole) and brings it back filled.
    discover::DeriveInput input =
        discover::takeInput(channels, films, std::move(history), std::exchange(m_slots, {}), now / 1000);
    detach(deriveOnWorker(std::move(input), std::move(signature), now), "discover rails");
}

QCoro::Task<> DiscoverScreenState::deriveOnWorker(discover::DeriveInput input, QString signature, qint64 nowMs)
{
    std::tuple<ChannelList, VodList, QString> from{input.channels, input.films, signature};
    auto work = [input = std::move(input)]() mutable { return discover::derive(std::move(input)); };
    std::optional<discover::Derivation> done = co_await m_derivation.run(this, std::move(from), std::move(work));
    if (!done)
        co_return; // the screen is gone, was left, or a later derivation started
    // The lists it was made from must still be the ones shown; their replacement told
    // the view, whose next read derives again.
    if (!m_mounted || shownChannels() != done->rails.channels || shownFilms() != done->rails.films) {
        releaseOnWorker(std::move(*done)); // it may hold the last of the replaced lists
        co_return;
    }
    releaseOnWorker(std::exchange(m_slots, std::move(done->slotCache)));
    installDerived(std::move(done->rails), std::move(signature), nowMs);
    Q_EMIT derivedChanged();
}

void DiscoverScreenState::installDerived(discover::DerivedRails rails, QString signature, qint64 nowMs)
{
    if (m_derived)
        releaseOnWorker(std::shared_ptr<const void>(std::move(m_derived)));
    m_derived = std::make_shared<const discover::DerivedRails>(std::move(rails));
    m_historySignature = std::move(signature);
    m_memoExpiryMs = nowMs + discover::kMemoLifetimeMs;
    ++m_derivations;
}

discover::ChannelPick DiscoverScreenState::resolveSpotlight(const discover::ChannelPick &seeds)
{
    if (m_spotResult && seeds == m_spotSeeds && m_popularLive == m_spotPopular)
        return m_spotResult;
    m_spotSeeds = seeds;
    m_spotPopular = m_popularLive;
    m_spotResult = discover::mergeSpotlight(seeds, m_popularLive);
    if (!m_spotResult)
        m_spotResult = std::make_shared<const ChannelVector>();
    return m_spotResult;
}

const discover::ProgramSlot &DiscoverScreenState::resolveSlot(const ListModel &channel)
{
    return m_slots.resolve(channel, Clock::instance().wallNowMs() / 1000);
}

std::optional<EPG> DiscoverScreenState::currentProgram(const ListModel &channel)
{
    return resolveSlot(channel).current;
}

std::optional<double> DiscoverScreenState::progress(const ListModel &channel)
{
    return discover::slotProgress(resolveSlot(channel), Clock::instance().wallNowMs() / 1000);
}

// --- Keeping the focus in view -----------------------------------------------------------

void DiscoverScreenState::setMainList(QQuickItem *list)
{
    if (m_mainList == list)
        return;
    m_mainList = list;
    Q_EMIT mainListChanged();
}

namespace {

bool isFlickable(const QQuickItem *item)
{
    return item->inherits("QQuickFlickable");
}

// A rail: a list laid out across, or a flickable that only moves across.
bool isHorizontal(const QQuickItem *item)
{
    const QVariant orientation = item->property("orientation");
    if (orientation.isValid())
        return orientation.toInt() == Qt::Horizontal;
    const int direction = item->property("flickableDirection").toInt();
    if (direction == 1) // HorizontalFlick
        return true;
    if (direction == 0) // AutoFlickDirection
        return item->property("contentHeight").toReal() <= item->height()
            && item->property("contentWidth").toReal() > item->width();
    return false;
}

bool encloses(const QQuickItem *outer, const QQuickItem *inner)
{
    for (const QQuickItem *p = inner; p; p = p->parentItem()) {
        if (p == outer)
            return true;
    }
    return false;
}

} // namespace

std::optional<DiscoverScreenState::FocusRecord> DiscoverScreenState::focusInMainScroll() const
{
    const QQuickWindow *w = window();
    if (!w || !m_mainList)
        return std::nullopt;
    QQuickItem *focused = w->activeFocusItem();
    if (!focused || !focused->isVisible())
        return std::nullopt;
    for (QQuickItem *p = focused->parentItem(); p; p = p->parentItem()) {
        if (!isFlickable(p) || isHorizontal(p))
            continue;
        if (!encloses(m_mainList, p))
            return std::nullopt;
        return FocusRecord{focused, focused->mapToItem(nullptr, QPointF(0, 0)).y(), p};
    }
    return std::nullopt;
}

void DiscoverScreenState::setStateKeepingFocus(const std::function<void()> &change)
{
    const std::optional<FocusRecord> first = focusInMainScroll();
    change();
    Q_EMIT railsChanged();
    Q_EMIT derivedChanged();
    if (first)
        detach(keepFocus(*first), "keep focus");
}

QCoro::Task<> DiscoverScreenState::keepFocus(FocusRecord first)
{
    QPointer<DiscoverScreenState> self(this);
    co_await services().endOfFrame();
    if (!self || !self->m_mounted)
        co_return;
    const std::optional<FocusRecord> second = self->focusInMainScroll();
    if (!second || second->item != first.item || !second->item || !second->scroller)
        co_return;
    if (!shouldRecentre(first.top, second->top))
        co_return;
    QQuickItem *item = second->item;
    QQuickItem *scroller = second->scroller;
    if (!item->window())
        co_return;
    // Centre the control: move the content by the distance between the two centres.
    const qreal itemCentre = item->mapToItem(scroller, QPointF(0, item->height() / 2)).y();
    const qreal contentY = scroller->property("contentY").toReal();
    const qreal originY = scroller->property("originY").toReal();
    const qreal maxY = originY + std::max<qreal>(0, scroller->property("contentHeight").toReal() - scroller->height());
    const qreal target = std::clamp(contentY + itemCentre - scroller->height() / 2, originY, maxY);
    auto *animation = new QPropertyAnimation(scroller, "contentY", scroller);
    animation->setDuration(kKeepFocusScrollMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(contentY);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace lunor
