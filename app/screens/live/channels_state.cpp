#include "screens/live/channels_state.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "screens/player/player_route.h"
#include "screens/signin/pin_dialog.h"
#include "services/favourites.h"
#include "services/local_storage.h"
#include "services/local_storage_history.h"
#include "services/sablewave_backend.h"
#include "theme/app_theme.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/display_title.h"
#include "utils/epg_helpers.h"
#include "utils/lowered_match.h"
#include "widgets/live_preview.h"

#include <QHash>

namespace lunor {

namespace {

const QString kLive = QStringLiteral("live");

ChannelsState::Services defaultServices()
{
    ChannelsState::Services s;
    s.promptParentalPin = [](QObject *context, QString name) {
        return pin_dialog::promptParentalPin(context, std::move(name));
    };
    s.liveCategories = []() { return SablewaveBackend::liveCategories(); };
    s.navigator = [] { return &ui::Navigator::instance(); };
    s.releaseLivePreview = []() { detach(LivePreview::releaseActive(), "release live preview"); };
    s.showChannelMenu = [](ui::Navigator &navigator, QVariantMap properties) -> QCoro::Task<QVariant> {
        ui::Route::Spec spec;
        spec.source = ChannelsState::kChannelMenuSource;
        spec.properties = std::move(properties);
        spec.transition = ui::Route::Transition::Sheet;
        spec.enterMs = 250;
        spec.exitMs = 200;
        spec.popup = true;
        spec.barrierColor = palette::barrier;
        spec.screen = QStringLiteral("ChannelMenuSheet");
        ui::Route *route = new ui::Route(std::move(spec));
        co_return co_await navigator.push(route);
    };
    return s;
}

bool locked(const ListModel &channel)
{
    return LocalStorage::isParentalEnabled() && LocalStorage::isChannelLocked(channel.id());
}

QString titleOf(const ListModel &channel)
{
    return display_title::displayTitle(channel.number(), channel.name());
}

const ChannelList &emptyList()
{
    static const ChannelList empty = makeChannelList({});
    return empty;
}

} // namespace

ChannelsState::Services &ChannelsState::services()
{
    static Services s = defaultServices();
    return s;
}

void ChannelsState::resetServices()
{
    services() = defaultServices();
}

ChannelsState::ChannelsState(QObject *parent)
    : QObject(parent)
{
}

ChannelsState::~ChannelsState() = default;

void ChannelsState::start()
{
    if (m_started)
        return;
    m_started = true;
    Controller &c = Controller::instance();
    c.setPendingVodCategory(std::nullopt);
    connect(&Favourites::instance(), &Favourites::changed, this, &ChannelsState::onFavChanged);
    connect(&ListProvider::instance(), &ListNotifier::changed, this, &ChannelsState::rebuild);
    connect(&c, &Controller::selectedLiveCategoryIdChanged, this, &ChannelsState::filtersMoved);
    connect(&c, &Controller::selectedChannelIndexChanged, this, &ChannelsState::selectionMoved);
    m_tick.startPeriodic(ChannelListState::kTick, [this] { tick(); });
    detach(loadCategories(), "live categories");
    rebuild();
}

QCoro::Task<> ChannelsState::loadCategories()
{
    const QPointer<ChannelsState> self(this);
    QList<SwCategory> categories;
    try {
        categories = co_await services().liveCategories();
    } catch (...) {
        co_return; // the category pills stay absent
    }
    if (self)
        self->setLiveCategories(std::move(categories));
}

void ChannelsState::setSource(ChannelFilter source)
{
    if (source == m_source)
        return;
    m_source = source;
    filtersMoved();
}

void ChannelsState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    filtersMoved();
}

void ChannelsState::setLiveCategories(QList<SwCategory> categories)
{
    m_liveCategories = std::move(categories);
    Q_EMIT categoryPillsChanged();
}

void ChannelsState::filtersMoved()
{
    // The rows first: the fresh pane that the new key brings starts on them (and jumps
    // to the selected row among them), never on the rows of the filters before.
    rebuild();
    ++m_paneKey;
    Q_EMIT filtersChanged();
    Q_EMIT categoryPillsChanged();
}

QVariantList ChannelsState::categoryPills() const
{
    const std::optional<QString> &current = Controller::instance().selectedLiveCategoryId();
    QVariantList pills;
    const auto add = [&pills](const QString &label, bool selected) {
        pills.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("selected"), selected}});
    };
    add(QStringLiteral("ALL"), !current.has_value());
    add(QStringLiteral("Favourites"), current.has_value() && current->isEmpty());
    if (m_liveCategories.size() >= 2) {
        for (const SwCategory &c : m_liveCategories)
            add(c.name, current.has_value() && !current->isEmpty() && *current == c.id);
    }
    return pills;
}

void ChannelsState::tapCategoryPill(int position)
{
    Controller &c = Controller::instance();
    if (position == 0) {
        c.setSelectedLiveCategoryId(std::nullopt);
    } else if (position == 1) {
        c.setSelectedLiveCategoryId(QString(QLatin1String("")));
    } else if (m_liveCategories.size() >= 2 && position - 2 < m_liveCategories.size() && position >= 2) {
        const QString &id = m_liveCategories.at(position - 2).id;
        const std::optional<QString> &current = c.selectedLiveCategoryId();
        if (current && !current->isEmpty() && *current == id)
            c.setSelectedLiveCategoryId(std::nullopt);
        else
            c.setSelectedLiveCategoryId(id);
    }
}

ChannelRows ChannelsState::visibleRows(const ChannelList &channels)
{
    const ChannelList &list = channels ? channels : emptyList();
    const MemoKey key{m_source, m_searchText, Controller::instance().selectedLiveCategoryId(),
                      LocalStorage::getFavourites(kLive).size()};
    if (m_source != ChannelFilter::history && m_memoRows && m_memoList == list && m_memoKey == key)
        return m_memoRows;
    m_memoRows = std::make_shared<const std::vector<ChannelRowRef>>(computeVisibleRows(list));
    m_memoList = list;
    m_memoKey = key;
    return m_memoRows;
}

std::vector<ChannelRowRef> ChannelsState::computeVisibleRows(const ChannelList &channels) const
{
    std::vector<ChannelRowRef> rows;
    if (!channels)
        return rows;
    const ChannelVector &all = *channels;

    // 1. Base rows.
    if (m_source == ChannelFilter::all) {
        rows.reserve(all.size());
        for (size_t i = 0; i < all.size(); ++i)
            rows.push_back({int(i), all[i]});
    } else {
        QHash<QString, int> indexById;
        indexById.reserve(qsizetype(all.size()));
        for (size_t i = 0; i < all.size(); ++i)
            indexById.insert(all[i]->id(), int(i)); // the later index wins
        QSet<QString> taken;
        for (const TextRecord &entry : LocalStorage::getRecentlyWatched()) {
            if (entry.value(QStringLiteral("isLive")) != QLatin1String("true"))
                continue;
            const QString id = entry.value(QStringLiteral("id"));
            if (id.isEmpty() || taken.contains(id))
                continue;
            const auto it = indexById.constFind(id);
            if (it == indexById.constEnd())
                continue;
            taken.insert(id);
            rows.push_back({*it, all[size_t(*it)]});
        }
    }

    // 2. Category.
    if (const std::optional<QString> &category = Controller::instance().selectedLiveCategoryId()) {
        if (category->isEmpty()) {
            const QSet<QString> favourites = LocalStorage::getFavourites(kLive);
            std::erase_if(rows, [&](const ChannelRowRef &r) { return !favourites.contains(r.channel->id()); });
        } else {
            std::erase_if(rows, [&](const ChannelRowRef &r) { return r.channel->categoryId() != *category; });
        }
    }

    // 3. Search.
    const LoweredMatch q(m_searchText.trimmed().toLower());
    if (!q.isEmpty()) {
        std::erase_if(rows, [&](const ChannelRowRef &r) {
            return !q.foundIn(r.channel->name()) && !r.channel->number().contains(q.query());
        });
    }
    return rows;
}

QVariantList ChannelsState::entryInterval(int position) const
{
    return ChannelListState::staggerIntervalList(position);
}

void ChannelsState::publishVisibleRows(double listHeight, double rowHeight)
{
    ChannelListState::publishVisibleCount(ChannelListState::visibleCount(listHeight, rowHeight));
}

void ChannelsState::onFavChanged()
{
    m_memoKey.reset();
    m_rowsModel.refreshTitles();
    rebuild();
}

void ChannelsState::rebuild()
{
    const ListProvider &provider = ListProvider::instance();
    const ChannelList &list = provider.list();
    const ChannelRows rows = visibleRows(list);
    m_rowsModel.setRows(rows);
    m_listView = ChannelListState::viewFor(list && !list->empty(), provider.hasError(), provider.isLoaded(),
                                           !rows->empty());
    Q_EMIT rowsChanged();
    selectionMoved();
}

void ChannelsState::selectionMoved()
{
    const ListModelPtr channel = selectedChannel();
    m_programs.setConfiguration(channel ? channel->epg() : nullptr, channel);
    Q_EMIT selectionChanged();
    Q_EMIT nowChanged();
}

void ChannelsState::tick()
{
    m_rowsModel.refreshNowPlaying();
    Q_EMIT nowChanged();
}

ListModelPtr ChannelsState::selectedChannel() const
{
    return Controller::instance().selectedChannel(ListProvider::instance().list());
}

bool ChannelsState::selectionValid() const
{
    return selectedChannel() != nullptr;
}

QString ChannelsState::selectedTitle() const
{
    const ListModelPtr c = selectedChannel();
    return c ? titleOf(*c) : QString();
}

QString ChannelsState::selectedImage() const
{
    const ListModelPtr c = selectedChannel();
    return c ? c->image() : QString();
}

QString ChannelsState::selectedUrl() const
{
    const ListModelPtr c = selectedChannel();
    return c ? c->url() : QString();
}

bool ChannelsState::showPreview() const
{
    const ListModelPtr c = selectedChannel();
    return c && !locked(*c);
}

QString ChannelsState::nowTitle() const
{
    const ListModelPtr c = selectedChannel();
    if (!c)
        return {};
    const EPG *now = epg_helpers::epgCurrentProgram(*c->epg());
    return now ? now->title() : QString();
}

double ChannelsState::nowProgress() const
{
    const ListModelPtr c = selectedChannel();
    if (!c)
        return 0;
    return epg_helpers::epgLiveProgress(epg_helpers::epgCurrentProgram(*c->epg())).value_or(0.0);
}

void ChannelsState::play(int index)
{
    const ListModelPtr channel = Controller::channelAt(ListProvider::instance().list(), index);
    if (channel)
        detach(playChannel(index, channel), "play channel");
}

void ChannelsState::playSelected()
{
    const int index = Controller::instance().selectedChannelIndex();
    play(index);
}

QCoro::Task<> ChannelsState::playChannel(int index, ListModelPtr channel, bool bypassPin)
{
    if (!channel)
        co_return;
    const QPointer<ChannelsState> self(this);
    if (!bypassPin && locked(*channel)) {
        const bool entered = co_await services().promptParentalPin(this, channel->name());
        if (!entered || !self)
            co_return;
        co_await self->playChannel(index, channel, true);
        co_return;
    }
    Controller &c = Controller::instance();
    const int before = c.selectedChannelIndex();
    c.setSelectedChannelIndex(index);
    if (before == index) {
        const QString title = titleOf(*channel);
        detach(LocalStorage::incrementChannelOpenCount(channel->id()), "open count");
        RecentlyWatchedItem item;
        item.id = channel->id();
        item.img = channel->image();
        item.isLive = true;
        item.name = title;
        item.url = channel->url();
        detach(LocalStorage::addRecentlyWatched(std::move(item)), "recently watched");
        services().releaseLivePreview();
        if (ui::Navigator *navigator = services().navigator())
            player::openPlayer(*navigator, channel->url(), title, std::nullopt, true);
        co_return;
    }
    if (isPortrait()) {
        if (ui::Navigator *navigator = services().navigator()) {
            const QVariantMap properties{{QStringLiteral("index"), index},
                                         {QStringLiteral("channelId"), channel->id()},
                                         {QStringLiteral("channelTitle"), titleOf(*channel)}};
            detach(navigator->push(makeCinemaSlideRoute(kChannelPreviewSource, properties, SlideDirection::right,
                                                        QStringLiteral("ChannelPreview"))),
                   "channel preview");
        }
    }
}

void ChannelsState::showContextMenu(int index)
{
    const ListModelPtr channel = Controller::channelAt(ListProvider::instance().list(), index);
    if (channel)
        detach(showChannelContextMenu(channel), "channel menu");
}

QCoro::Task<> ChannelsState::showChannelContextMenu(ListModelPtr channel)
{
    if (!channel)
        co_return;
    ui::Navigator *navigator = services().navigator();
    if (!navigator)
        co_return;
    const QPointer<ChannelsState> self(this);
    const bool wasLocked = LocalStorage::isChannelLocked(channel->id());
    const QVariantMap properties{{QStringLiteral("channelName"), channel->name()},
                                 {QStringLiteral("favourite"), Favourites::instance().isFav(kLive, channel->id())},
                                 {QStringLiteral("locked"), wasLocked}};
    const QVariant answer = co_await services().showChannelMenu(*navigator, properties);
    const QString word = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
    if (word == QLatin1String("fav")) {
        co_await Favourites::instance().toggle(kLive, channel->id());
        co_return;
    }
    if (word != QLatin1String("lock"))
        co_return;
    if (!LocalStorage::isParentalEnabled()) {
        if (self)
            navigator->pushNamed(QStringLiteral("/parental-controls"));
        co_return;
    }
    if (wasLocked) {
        if (!self)
            co_return;
        const bool entered = co_await services().promptParentalPin(self, channel->name());
        if (!entered || !self)
            co_return;
    }
    co_await LocalStorage::toggleLockedChannel(channel->id());
    if (self) {
        self->rebuild();
    }
}

} // namespace lunor
