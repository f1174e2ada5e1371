#include "screens/home/home_state.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/films/vods_state.h"
#include "screens/player/player_route.h"
#include "screens/signin/pin_dialog.h"
#include "services/catalog_repository.h"
#include "services/epg_service.h"
#include "services/favourites.h"
#include "services/local_storage.h"
#include "services/session.h"
#include "theme/responsive.h"
#include "utils/async.h"
#include "utils/concurrency.h"
#include "utils/display_title.h"
#include "utils/log.h"
#include "utils/orientation.h"
#include "utils/remote_keys.h"
#include "utils/tv_detection.h"
#include "widgets/live_preview.h"
#include "widgets/more_menu.h"
#include "widgets/snack_bars.h"
#include "widgets/sw_catchup.h"
#include "widgets/sw_pickers.h"

#include <QCoroTimer>
#include <QQuickItem>
#include <QUrl>

#include <algorithm>

using namespace std::chrono_literals;

namespace lunor {

namespace {

using ui::LogicalKey;

HomeState::Services defaultServices()
{
    HomeState::Services s;
    s.playlist = [](bool force) { return CatalogRepository::playlist(force); };
    s.vods = [](bool force) { return CatalogRepository::vods(force); };
    s.profile = []() -> QCoro::Task<> { co_await CatalogRepository::profile(); };
    s.detectTv = [] { return tv_detection::detectTV(); };
    s.fetchEpg = [](QString address) { return EpgService::fetchEpg(std::move(address)); };
    s.promptParentalPin = [](QObject *context, QString name) {
        return pin_dialog::promptParentalPin(context, std::move(name));
    };
    s.pickLiveCategory = [](QObject *context) { return sw_pickers::showLiveCategoryPicker(context); };
    s.catchupTap = [](QObject *context, ListModelPtr channel, EPG entry, std::function<void()> watchLive) {
        return sw_catchup::catchupTap(context, std::move(channel), std::move(entry), std::move(watchLive));
    };
    s.showMoreSheet = [](QObject *context, std::function<void()> onLogout, std::function<void()> onProfile,
                         std::function<void(QString)> onNavigate) {
        return more_menu::showAppMoreSheet(context, std::move(onLogout), std::move(onProfile),
                                           std::move(onNavigate));
    };
    s.logoutCleanup = [] { return session::logoutCleanup(); };
    s.toggleFavourite = [](QString kind, QString id) {
        return Favourites::instance().toggle(std::move(kind), std::move(id));
    };
    s.snack = [](QString text, std::chrono::milliseconds duration) { SnackBars::instance().show(text, duration); };
    s.releasePreview = [] { detach(LivePreview::releaseActive(), "release preview"); };
    s.navigator = [] { return &ui::Navigator::instance(); };
    s.endOfFrame = []() -> QCoro::Task<> { co_await QCoro::sleepFor(0ms); };
    return s;
}

const std::vector<HomeState::Entry> &homeEntryList()
{
    using E = HomeState::Entry;
    static const std::vector<E> entries{E::Home, E::TvLive, E::Vod, E::Series, E::Guide, E::More};
    return entries;
}

bool isHttp(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString titleOf(const ListModel &c)
{
    return display_title::displayTitle(c.number(), c.name());
}

int sizeOf(const ChannelList &l)
{
    return l ? int(l->size()) : 0;
}

} // namespace

HomeState::Services &HomeState::services()
{
    static Services s = defaultServices();
    return s;
}

void HomeState::resetServices()
{
    services() = defaultServices();
}

HomeState::HomeState(QObject *parent) : QObject(parent)
{
    m_mounted = true;
    takeChannels();
    takeFilms();
    connect(&ListProvider::instance(), &ListNotifier::changed, this, &HomeState::takeChannels);
    connect(&VodProvider::instance(), &ListNotifier::changed, this, &HomeState::takeFilms);
    auto &c = Controller::instance();
    connect(&c, &Controller::liveModeChanged, this, &HomeState::navChanged);
    connect(&c, &Controller::currentFocusNodeChanged, this, &HomeState::navChanged);
    connect(&Responsive::instance(), &Responsive::metricsChanged, this, &HomeState::navChanged);
}

HomeState::~HomeState()
{
    dispose();
}

void HomeState::dispose()
{
    m_mounted = false;
    m_digitTimer.stop();
}

void HomeState::takeChannels()
{
    if (const ChannelList &l = ListProvider::instance().list())
        m_channels = l;
}

void HomeState::takeFilms()
{
    if (const VodList &l = VodProvider::instance().list())
        m_films = l;
}

// --- Lifecycle ------------------------------------------------------------------------

void HomeState::start()
{
    if (m_started)
        return;
    m_started = true;
    setZone(kZoneList);
    detach(init(services().detectTv()), "home start");
}

QCoro::Task<> HomeState::init(QCoro::Task<bool> tvDetection)
{
    QPointer<HomeState> self(this);
    co_await services().endOfFrame();
    detach(orientation_helper::unlockAllOrientations(), "orientations");
    co_await tvDetection;
    if (!self || !self->m_mounted)
        co_return;
    self->getPlayList();
    self->getVOD();
    detach(self->loadProfile(), "profile");
}

void HomeState::getPlayList(bool force)
{
    detach(loadPlayList(force), "playlist");
}

void HomeState::getVOD(bool force)
{
    detach(loadVods(force), "films");
}

QCoro::Task<> HomeState::loadPlayList(bool force)
{
    QPointer<HomeState> self(this);
    ChannelList list;
    try {
        list = co_await services().playlist(force);
    } catch (const std::exception &e) {
        qCDebug(lcPlaylist).noquote() << "Playlist error:" << e.what();
        co_return;
    }
    if (!self || !self->m_mounted)
        co_return;
    if (list)
        self->m_channels = list;
    detach(self->fetchMissingEpg(), "guide fill");
    co_await self->autoStartStream();
}

QCoro::Task<> HomeState::loadVods(bool force)
{
    QPointer<HomeState> self(this);
    try {
        VodList list = co_await services().vods(force);
        if (self && self->m_mounted && list)
            self->m_films = std::move(list);
    } catch (const std::exception &e) {
        qCDebug(lcApp).noquote() << "VOD error:" << e.what();
    }
}

QCoro::Task<> HomeState::loadProfile()
{
    try {
        co_await services().profile();
    } catch (const std::exception &e) {
        qCDebug(lcApp).noquote() << "Profile error:" << e.what();
    }
}

QCoro::Task<> HomeState::fetchMissingEpg()
{
    if (!m_mounted)
        co_return;
    const ChannelList list = ListProvider::instance().list();
    if (!list)
        co_return;
    // Only addresses the guide service can fetch: a guide id that is not an address
    // would cost a task that changes nothing.
    std::vector<ListModelPtr> candidates;
    for (const ListModelPtr &c : *list) {
        if (c->epg()->empty() && !c->epgFile().isEmpty() && isHttp(c->epgFile()))
            candidates.push_back(c);
    }
    if (candidates.empty())
        co_return;
    qCDebug(lcEpg).noquote() << "Fetching EPG for" << candidates.size() << "channels from XML files...";
    const quint64 epoch = CatalogRepository::epoch();
    auto changed = std::make_shared<bool>(false);
    QPointer<HomeState> self(this);
    const size_t count = candidates.size();
    // A named action rather than a temporary inside the co_await: g++ 12 destroys such
    // temporaries' captures twice.
    auto fetchOne = [changed](const ListModelPtr &channel) -> QCoro::Task<> {
        const ListModelPtr c = channel;
        try {
            EpgList entries = co_await services().fetchEpg(c->epgFile());
            if (entries && !entries->empty()) {
                qCDebug(lcEpg).noquote() << "EPG loaded:" << c->name() << "->" << entries->size() << "programs";
                c->setEpg(std::move(entries));
                *changed = true;
            }
        } catch (const std::exception &e) {
            qCDebug(lcEpg).noquote() << "EPG fetch error for" << c->name() << ":" << e.what();
        }
    };
    co_await mapConcurrent(std::move(candidates), fetchOne);
    if (!*changed || !self || !self->m_mounted)
        co_return;
    // A refresh or a sign-out since the start: the old list is not published again.
    if (ListProvider::instance().list() != list || CatalogRepository::epoch() != epoch)
        co_return;
    ListProvider::instance().updateListModel(makeChannelList(*list));
    qCDebug(lcEpg).noquote() << "EPG data updated for" << count << "channels";
}

QCoro::Task<> HomeState::autoStartStream()
{
    if (!m_mounted)
        co_return;
    auto &controller = Controller::instance();
    if (controller.takeSkipNextAutoStart())
        co_return;
    if (!m_channels || m_channels->empty())
        co_return;
    const Responsive &r = Responsive::instance();
    const bool bigClass = r.deviceClass() >= DeviceClass::desktop;
    const bool bigWindow = r.width() >= 900 && std::min(r.width(), r.height()) >= 500;
    if (r.landscape() && (bigClass || bigWindow))
        co_return;
    const ChannelList list = m_channels;
    int index = 0;
    const std::optional<QString> last = LocalStorage::getLastChannelUrl();
    if (last && !last->isEmpty()) {
        for (size_t i = 0; i < list->size(); ++i) {
            if ((*list)[i]->url() == *last) {
                index = int(i);
                break;
            }
        }
    }
    const ListModelPtr channel = (*list)[size_t(index)];
    if (LocalStorage::isParentalEnabled() && LocalStorage::isChannelLocked(channel->id()))
        co_return;
    controller.setSelectedChannelIndex(index);
    const QString title = titleOf(*channel);
    detach(LocalStorage::incrementChannelOpenCount(channel->id()), "channel opens");
    detach(LocalStorage::addRecentlyWatched({channel->id(), title, channel->url(), channel->image(), true}),
           "recently watched");
    QPointer<HomeState> self(this);
    co_await services().endOfFrame();
    if (!self || !self->m_mounted)
        co_return;
    self->replaceWithPlayer(channel->url(), title);
}

// --- Navigation -------------------------------------------------------------------------

std::vector<HomeState::Entry> HomeState::railEntries() const
{
    std::vector<Entry> out = homeEntryList();
    if (Controller::instance().liveMode())
        out.push_back(Entry::Categories);
    out.push_back(Entry::Profile);
    out.push_back(Entry::Logout);
    return out;
}

int HomeState::sidebarLast() const
{
    return kRailZone + int(railEntries().size()) - 1;
}

// The last rail zone the keys reach: the rail's last entry, or where the bottom bar
// stands in for the rail, its last entry (the bar has no Categories, Profile or Logout).
int HomeState::railZoneLast() const
{
    if (Responsive::instance().wide())
        return sidebarLast();
    return kRailZone + int(homeEntryList().size()) - 1;
}

QVariantList HomeState::homeItems() const
{
    QVariantList out;
    const bool live = Controller::instance().liveMode();
    const bool wide = Responsive::instance().wide();
    const int z = zone();
    int i = 0;
    for (Entry e : homeEntryList()) {
        QVariantMap item = navItem(e, (e == Entry::TvLive && live) || (e == Entry::Vod && !live)).toVariant();
        item.insert(QStringLiteral("index"), i);
        // The bottom bar shows the first rail entries: the rail zones stand on it.
        item.insert(QStringLiteral("cursor"), !wide && z == kRailZone + i);
        out.append(item);
        ++i;
    }
    return out;
}

QVariantList HomeState::railItems() const
{
    QVariantList out;
    const bool live = Controller::instance().liveMode();
    const int z = zone();
    int i = 0;
    for (Entry e : railEntries()) {
        QVariantMap item = navItem(e, (e == Entry::TvLive && live) || (e == Entry::Vod && !live)).toVariant();
        item.insert(QStringLiteral("index"), i);
        item.insert(QStringLiteral("cursor"), z == kRailZone + i);
        item.insert(QStringLiteral("footer"), e == Entry::Profile || e == Entry::Logout);
        out.append(item);
        ++i;
    }
    return out;
}

void HomeState::activateSidebar(int index)
{
    const std::vector<Entry> entries = railEntries();
    if (index < 0 || index >= int(entries.size()))
        return;
    runEntry(entries[size_t(index)]);
}

void HomeState::activateHomeEntry(int index)
{
    const auto &entries = homeEntryList();
    if (index < 0 || index >= int(entries.size()))
        return;
    runEntry(entries[size_t(index)]);
}

void HomeState::runEntry(Entry entry)
{
    switch (entry) {
    case Entry::Home:
        Controller::instance().setSkipNextAutoStart(true);
        if (ui::Navigator *nav = services().navigator())
            nav->pushReplacementNamed(QStringLiteral("/discover"));
        break;
    case Entry::TvLive: updateMode(0); break;
    case Entry::Vod: updateMode(1); break;
    case Entry::Series: pushNamed(QStringLiteral("/series")); break;
    case Entry::Guide: pushNamed(QStringLiteral("/epg")); break;
    case Entry::More: showMoreMenu(); break;
    case Entry::Categories: pickLiveCategory(); break;
    case Entry::Profile: pushNamed(QStringLiteral("/subscription")); break;
    case Entry::Logout: logout(); break;
    }
}

void HomeState::pushNamed(const QString &route)
{
    if (ui::Navigator *nav = services().navigator())
        nav->pushNamed(route);
}

void HomeState::replaceWithPlayer(const QString &url, const QString &title)
{
    ui::Navigator *nav = services().navigator();
    if (!nav)
        return;
    ui::Route *own = m_view ? nav->routeOf(m_view) : nullptr;
    if (own && !nav->isCurrent(own) && nav->stack().contains(own)) {
        // Something lies over Home: the player goes on top and Home leaves the stack.
        player::openPlayer(*nav, url, title);
        nav->removeRoute(own);
        return;
    }
    player::openPlayer(*nav, url, title, std::nullopt, true);
}

void HomeState::updateMode(int mode)
{
    auto &c = Controller::instance();
    c.setLiveMode(mode == 0);
    setZone(kZoneList);
}

void HomeState::showMoreMenu()
{
    detach(runMoreMenu(), "more menu");
}

QCoro::Task<> HomeState::runMoreMenu()
{
    QPointer<HomeState> self(this);
    auto onLogout = [self] {
        if (self)
            self->logout();
    };
    auto onProfile = [self] {
        if (self)
            self->pushNamed(QStringLiteral("/subscription"));
    };
    auto onNavigate = [self](QString route) {
        if (self)
            self->pushNamed(route);
    };
    co_await services().showMoreSheet(this, onLogout, onProfile, onNavigate);
}

void HomeState::logout()
{
    detach(runLogout(), "logout");
}

QCoro::Task<> HomeState::runLogout()
{
    QPointer<HomeState> self(this);
    co_await services().logoutCleanup();
    if (!self || !self->m_mounted)
        co_return;
    if (ui::Navigator *nav = services().navigator())
        nav->pushNamedAndRemoveAll(QStringLiteral("/login"));
}

void HomeState::pickLiveCategory()
{
    detach(runPickLiveCategory(), "category picker");
}

QCoro::Task<> HomeState::runPickLiveCategory()
{
    QPointer<HomeState> self(this);
    const bool changed = co_await services().pickLiveCategory(this);
    if (!changed || !self || !self->m_mounted)
        co_return;
    auto &c = Controller::instance();
    if (const auto shown = self->visibleChannelIdx(); shown && !shown->empty())
        c.setSelectedChannelIndex(shown->front());
    c.setScrolledProgramIndex(-1);
    self->setZone(kZoneList);
}

std::optional<std::vector<int>> HomeState::visibleChannelIdx() const
{
    const ShownChannels *shown = shownChannels();
    if (!shown)
        return std::nullopt;
    return shown->indexes;
}

const HomeState::ShownChannels *HomeState::shownChannels() const
{
    const std::optional<QString> &filter = Controller::instance().selectedLiveCategoryId();
    if (!filter)
        return nullptr;
    QSet<QString> favourites;
    if (filter->isEmpty())
        favourites = LocalStorage::getFavourites(QStringLiteral("live"));
    if (m_shown && m_shown->list == m_channels && m_shown->filter == *filter && m_shown->favourites == favourites)
        return &*m_shown;
    ShownChannels shown{m_channels, *filter, std::move(favourites), {}, {}};
    if (m_channels) {
        const ChannelVector &channels = *m_channels;
        if (filter->isEmpty()) {
            for (size_t i = 0; i < channels.size(); ++i) {
                if (shown.favourites.contains(channels[i]->id()))
                    shown.indexes.push_back(int(i));
            }
        } else {
            for (size_t i = 0; i < channels.size(); ++i) {
                if (channels[i]->categoryId() == *filter)
                    shown.indexes.push_back(int(i));
            }
        }
    }
    shown.positions.reserve(shown.indexes.size());
    for (size_t pos = 0; pos < shown.indexes.size(); ++pos)
        shown.positions.emplace(shown.indexes[pos], int(pos));
    m_shown = std::move(shown);
    return &*m_shown;
}

void HomeState::setZone(int zone)
{
    Controller::instance().setCurrentFocusNode(zone);
}

int HomeState::zone() const
{
    return Controller::instance().currentFocusNode();
}

void HomeState::setVodsState(VodsState *state)
{
    if (m_vods == state)
        return;
    m_vods = state;
    Q_EMIT vodsStateChanged();
}

void HomeState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

// --- Keys -------------------------------------------------------------------------------

bool HomeState::handleQuickKey(QObject *event, bool pressed)
{
    const std::optional<ui::KeyInput> key = ui::normaliseQuickKey(event, pressed);
    return key && handleKeyPress(*key);
}

bool HomeState::handleKeyPress(const ui::KeyInput &key)
{
    if (key.isUp()) {
        releaseSelect(key);
        return false;
    }
    if (key.isDown())
        m_listSelect = ListSelect::None; // a pending select plays on its own key-up only
    if (key.isDown() && handleSectionKey(key))
        return true;
    return Controller::instance().liveMode() ? handleKeyPressOnLive(key) : handleKeyPressOnVod(key);
}

bool HomeState::handleSectionKey(const ui::KeyInput &key)
{
    switch (key.key) {
    case LogicalKey::Red: updateMode(0); return true;
    case LogicalKey::Green: updateMode(1); return true;
    case LogicalKey::Yellow: pushNamed(QStringLiteral("/series")); return true;
    case LogicalKey::Blue:
    case LogicalKey::Guide: pushNamed(QStringLiteral("/epg")); return true;
    default: return false;
    }
}

bool HomeState::handleDigitEntry(const ui::KeyInput &key)
{
    const int d = key.digit();
    if (d < 0 || !key.isDown())
        return false;
    if (m_digitBuffer.size() < kMaxDigits) {
        m_digitBuffer.append(QChar(u'0' + d));
        Q_EMIT digitBufferChanged();
    }
    QPointer<HomeState> self(this);
    m_digitTimer.start(kDigitCommit, [self] {
        if (self && self->m_mounted)
            self->commitDigits();
    });
    return true;
}

void HomeState::commitDigits()
{
    const QString digits = std::exchange(m_digitBuffer, QString());
    Q_EMIT digitBufferChanged();
    if (!m_channels || digits.isEmpty())
        return;
    for (size_t i = 0; i < m_channels->size(); ++i) {
        if (QStringView((*m_channels)[i]->number()).trimmed() == digits) {
            auto &c = Controller::instance();
            c.setSelectedChannelIndex(int(i));
            setZone(kZoneList);
            c.setScrolledProgramIndex(-1);
            return;
        }
    }
}

void HomeState::syncProgramIndex()
{
    auto &c = Controller::instance();
    if (c.scrolledProgramIndex() == -1)
        c.setScrolledProgramIndex(c.liveProgramIndex() == -1 ? 0 : c.liveProgramIndex());
}

bool HomeState::handleKeyPressOnLive(const ui::KeyInput &key)
{
    if (handleDigitEntry(key))
        return true;
    auto &c = Controller::instance();
    const int n = sizeOf(m_channels);
    if (n == 0 && (zone() == kZoneList || zone() == kZoneDetail))
        setZone(kRailZone + 1);
    if (n > 0 && (c.selectedChannelIndex() < 0 || c.selectedChannelIndex() >= n))
        c.setSelectedChannelIndex(0);

    const int z = zone();
    const bool inRail = z >= kRailZone;
    const ListModelPtr channel = n > 0 ? (*m_channels)[size_t(std::clamp(c.selectedChannelIndex(), 0, n - 1))] : nullptr;
    const int guideCount = channel ? int(channel->epg()->size()) : 0;
    const bool hasGuide = guideCount > 0;

    switch (key.key) {
    case LogicalKey::Right:
        if (!inRail)
            setZone(z == kZoneList && hasGuide ? kZoneDetail : kRailZone + 1);
        syncProgramIndex();
        return true;
    case LogicalKey::Left:
        if (inRail)
            setZone(hasGuide ? kZoneDetail : kZoneList);
        else if (z == kZoneDetail)
            setZone(kZoneList);
        syncProgramIndex();
        return true;
    case LogicalKey::Down:
        if (inRail)
            setZone(std::min(z + 1, railZoneLast()));
        else if (z == kZoneDetail) {
            const int p = c.scrolledProgramIndex();
            if (p != -1 && p < guideCount - 1)
                c.setScrolledProgramIndex(p + 1);
        } else if (z == kZoneList && n > 0)
            moveChannel(+1, key.isRepeat());
        return true;
    case LogicalKey::Up:
        if (inRail)
            setZone(std::clamp(z - 1, kRailZone, railZoneLast()));
        else if (z == kZoneDetail) {
            const int p = c.scrolledProgramIndex();
            if (p > 0)
                c.setScrolledProgramIndex(p - 1);
        } else if (z == kZoneList)
            moveChannel(-1, key.isRepeat());
        return true;
    default:
        break;
    }
    if (!remote_keys::isSelectKey(key.key))
        return false;
    if (key.isRepeat()) {
        if (z == kZoneList && channel) {
            if (m_listSelect == ListSelect::Pressed)
                m_listSelect = ListSelect::Held;
            toggleFavouriteByLongOk(channel);
        }
        return true;
    }
    if (inRail) {
        activateSidebar(z - kRailZone);
    } else if (z == kZoneDetail && channel) {
        const int p = c.scrolledProgramIndex();
        if (p >= 0 && p < guideCount) {
            const int index = c.selectedChannelIndex();
            QPointer<HomeState> self(this);
            auto watchLive = [self, index, channel] {
                if (self)
                    detach(self->playChannel(index, channel), "play channel");
            };
            detach(services().catchupTap(this, channel, (*channel->epg())[size_t(p)], watchLive), "catch-up");
        }
    } else if (z == kZoneList && channel) {
        // Playing at once would take the screen away before a held key could repeat.
        m_listSelect = ListSelect::Pressed;
    }
    return true;
}

void HomeState::releaseSelect(const ui::KeyInput &key)
{
    const ListSelect was = std::exchange(m_listSelect, ListSelect::None);
    if (was != ListSelect::Pressed || !remote_keys::isSelectKey(key.key) || !Controller::instance().liveMode()
        || zone() != kZoneList)
        return;
    const int n = sizeOf(m_channels);
    const int index = Controller::instance().selectedChannelIndex();
    if (index >= 0 && index < n)
        detach(playChannel(index, (*m_channels)[size_t(index)]), "play channel");
}

bool HomeState::moveChannel(int direction, bool repeat)
{
    const int n = sizeOf(m_channels);
    if (n == 0)
        return false;
    auto &c = Controller::instance();
    if (repeat) {
        const qint64 now = Clock::instance().monotonicMs();
        if (m_lastStepAt && now - *m_lastStepAt < kStepSpacing.count())
            return false;
        m_lastStepAt = now;
    }
    const int step = repeat ? c.clampedVisibleChannelRows() : 1;
    int target;
    if (const ShownChannels *shown = shownChannels()) {
        if (shown->indexes.empty())
            return false;
        const auto at = shown->positions.find(c.selectedChannelIndex());
        const int pos = at == shown->positions.end() ? 0 : at->second;
        target = shown->indexes[size_t(std::clamp(pos + direction * step, 0, int(shown->indexes.size()) - 1))];
    } else {
        target = std::clamp(c.selectedChannelIndex() + direction * step, 0, n - 1);
    }
    if (target == c.selectedChannelIndex())
        return false;
    c.setSelectedChannelIndex(target);
    c.setScrolledProgramIndex(-1);
    return true;
}

void HomeState::toggleFavouriteByLongOk(ListModelPtr channel)
{
    const qint64 now = Clock::instance().monotonicMs();
    if (m_lastFavToggleAt && now - *m_lastFavToggleAt < kFavouriteSpacing.count())
        return;
    m_lastFavToggleAt = now;
    detach(runToggleFavourite(std::move(channel)), "favourite toggle");
}

QCoro::Task<> HomeState::runToggleFavourite(ListModelPtr channel)
{
    QPointer<HomeState> self(this);
    const bool added = co_await services().toggleFavourite(QStringLiteral("live"), channel->id());
    if (!self || !self->m_mounted)
        co_return;
    services().snack(added ? QStringLiteral("%1 added to favourites").arg(channel->name())
                           : QStringLiteral("%1 removed from favourites").arg(channel->name()),
                     kFavouriteSnack);
    Q_EMIT self->navChanged();
}

QCoro::Task<> HomeState::playChannel(int index, ListModelPtr channel)
{
    if (!channel || index != Controller::instance().selectedChannelIndex())
        co_return;
    QPointer<HomeState> self(this);
    if (LocalStorage::isParentalEnabled() && LocalStorage::isChannelLocked(channel->id())) {
        const bool entered = co_await services().promptParentalPin(this, channel->name());
        if (!entered || !self || !self->m_mounted)
            co_return;
    }
    const QString title = titleOf(*channel);
    detach(LocalStorage::incrementChannelOpenCount(channel->id()), "channel opens");
    detach(LocalStorage::addRecentlyWatched({channel->id(), title, channel->url(), channel->image(), true}),
           "recently watched");
    if (!self || !self->m_mounted)
        co_return;
    services().releasePreview();
    self->replaceWithPlayer(channel->url(), title);
}

// --- Film keys --------------------------------------------------------------------------

VodList HomeState::visibleVodList() const
{
    if (m_vods)
        return m_vods->visibleVods();
    return m_films ? m_films : makeVodList({});
}

int HomeState::visiblePosOfSelection(const VodVector &visible) const
{
    const VodModel *selected = Controller::vodAt(m_films, Controller::instance().selectedVodIndex());
    if (!selected)
        return -1;
    for (size_t i = 0; i < visible.size(); ++i) {
        if (visible[i].id() == selected->id())
            return int(i);
    }
    return -1;
}

void HomeState::selectVisibleVod(const VodModel &film)
{
    if (!m_films)
        return;
    for (size_t i = 0; i < m_films->size(); ++i) {
        if ((*m_films)[i].id() == film.id()) {
            Controller::instance().setSelectedVodIndex(int(i));
            return;
        }
    }
}

bool HomeState::ensureVisibleVodSelection()
{
    const VodList visible = visibleVodList();
    if (visible->empty())
        return false;
    if (visiblePosOfSelection(*visible) < 0)
        selectVisibleVod(visible->front());
    return true;
}

bool HomeState::handleKeyPressOnVod(const ui::KeyInput &key)
{
    auto &c = Controller::instance();
    const int n = m_films ? int(m_films->size()) : 0;
    if (n == 0 && zone() >= kZoneList && zone() <= kZoneFilterRow) {
        if (m_vods)
            m_vods->exitFilterRow();
        setZone(kRailZone + 2);
    }
    if (n > 0 && (c.selectedVodIndex() < 0 || c.selectedVodIndex() >= n))
        c.setSelectedVodIndex(0);

    const int z = zone();
    if (z == kZoneDetail) {
        if (!m_vods) {
            // Without a browser there is no pane: the key leaves it to the left.
            setZone(kZoneList);
            return true;
        }
        switch (m_vods->handleDetailKey(key)) {
        case VodDetailKeyResult::handled: return true;
        case VodDetailKeyResult::exitLeft: setZone(kZoneList); return true;
        case VodDetailKeyResult::exitRight: setZone(kRailZone + 2); return true;
        case VodDetailKeyResult::ignored: return false;
        }
        return false;
    }
    if (z == kZoneFilterRow) {
        if (!m_vods) {
            setZone(kZoneList);
            return true;
        }
        switch (m_vods->handleFilterRowKey(key)) {
        case FilterRowKeyResult::ignored: return false;
        case FilterRowKeyResult::handled: return true;
        case FilterRowKeyResult::exitDown: {
            const VodList visible = m_vods->visibleVods();
            if (!visible->empty()) {
                m_vods->exitFilterRow();
                setZone(kZoneList);
                selectVisibleVod(visible->front());
            }
            return true;
        }
        }
        return false;
    }

    const bool inRail = z >= kRailZone;
    const VodList visible = visibleVodList();
    const int pos = visiblePosOfSelection(*visible);
    switch (key.key) {
    case LogicalKey::Right:
        if (!inRail) {
            if (n > 0 && ensureVisibleVodSelection()) {
                setZone(kZoneDetail);
                if (m_vods)
                    m_vods->enterDetail();
            } else {
                setZone(kRailZone + 2);
            }
        }
        return true;
    case LogicalKey::Left:
        if (inRail) {
            if (n > 0) {
                setZone(kZoneDetail);
                if (m_vods)
                    m_vods->enterDetail();
            } else {
                setZone(kZoneList);
            }
        }
        return true;
    case LogicalKey::Down:
        if (inRail)
            setZone(std::min(z + 1, railZoneLast()));
        else if (z == kZoneList && n > 0 && !visible->empty())
            selectVisibleVod((*visible)[size_t(pos < 0 ? 0 : std::min(pos + 1, int(visible->size()) - 1))]);
        return true;
    case LogicalKey::Up:
        if (inRail) {
            setZone(std::clamp(z - 1, kRailZone, railZoneLast()));
        } else if (z == kZoneList && n > 0) {
            if (visible->empty() || pos == 0) {
                if (key.isDown() && m_vods) {
                    setZone(kZoneFilterRow);
                    m_vods->enterFilterRow();
                }
            } else {
                selectVisibleVod((*visible)[size_t(pos < 0 ? 0 : pos - 1)]);
            }
        }
        return true;
    default:
        break;
    }
    if (!remote_keys::isSelectKey(key.key))
        return false;
    if (key.isRepeat())
        return true;
    if (inRail) {
        activateSidebar(z - kRailZone);
    } else if (z == kZoneList && n > 0) {
        if (pos >= 0) {
            if (const VodModel *film = Controller::vodAt(m_films, c.selectedVodIndex()))
                playVod(c.selectedVodIndex(), *film);
        } else if (!visible->empty()) {
            selectVisibleVod(visible->front());
        }
    }
    return true;
}

void HomeState::playVod(int index, const VodModel &film)
{
    if (index != Controller::instance().selectedVodIndex())
        return;
    const QString title = display_title::displayTitle(film.number(), film.name());
    detach(LocalStorage::addRecentlyWatched({film.id(), title, film.url(), film.logo(), false}), "recently watched");
    replaceWithPlayer(film.url(), title);
}

} // namespace lunor
