#include "screens/films/vods_state.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "providers/local_storage_notifier.h"
#include "providers/vod_provider.h"
#include "screens/player/player_route.h"
#include "services/api_service.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "theme/responsive.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/display_title.h"
#include "utils/log.h"
#include "utils/remote_keys.h"

#include <QColor>

#include <algorithm>

namespace lunor {

namespace {

const QUrl kSheetSource{QStringLiteral("qrc:/Lunor/screens/films/vod_detail_sheet.qml")};
constexpr int kChipScrollMs = 180;

VodsState::Services defaultServices()
{
    VodsState::Services s;
    s.categories = []() { return CatalogRepository::categories(); };
    s.navigator = []() { return &ui::Navigator::instance(); };
    return s;
}

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.code();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace

VodsState::Services &VodsState::services()
{
    static Services s = defaultServices();
    return s;
}

void VodsState::resetServices()
{
    services() = defaultServices();
}

VodsState::VodsState(QObject *parent) : QObject(parent)
{
    if (auto pending = Controller::instance().takePendingVodCategory())
        m_inputs.category = *pending;
    connect(&VodProvider::instance(), &ListNotifier::changed, this, &VodsState::filmsPublished);
    // A resume point or the history changed: the rows' progress and the pane follow.
    connect(&LocalStorageNotifier::instance(), &LocalStorageNotifier::changed, this, [this]() {
        m_model.progressChanged();
        bump();
    });
    connect(&Controller::instance(), &Controller::selectedVodIndexChanged, this, &VodsState::bump);
    refreshModel();
    detach(loadServerCategories(), "film categories");
}

VodsState::~VodsState() = default;

void VodsState::filmsPublished()
{
    const VodList list = VodProvider::instance().list();
    if (list && list->size() >= kWorkerIndexFilms && !vods::VodCategoryCache::instance().hasIndexFor(list)) {
        // Until the index is in, the browser keeps showing the list it has.
        if (!m_indexBuild.runningFor(list))
            detach(indexOnWorker(list), "film index");
        return;
    }
    m_indexBuild.drop();
    refreshModel();
    bump();
}

QCoro::Task<> VodsState::indexOnWorker(VodList list)
{
    QPointer<VodsState> self(this);
    auto build = [list]() { return vods::VodCategoryCache::buildIndex(list); };
    std::optional<vods::FilmIndex> index = co_await m_indexBuild.run(this, list, std::move(build));
    // Nothing: the browser is gone, or a later list came meanwhile.
    if (!index || !self)
        co_return;
    vods::VodCategoryCache::instance().adoptIndex(std::move(*index));
    self->refreshModel();
    self->bump();
}

QCoro::Task<> VodsState::loadServerCategories()
{
    QPointer<VodsState> self(this);
    std::vector<VodCategory> answer;
    try {
        auto fetch = services().categories;
        if (!fetch)
            co_return;
        answer = co_await fetch();
    } catch (...) {
        qCDebug(lcApp).noquote() << "VOD categories fetch error:" << errorText(std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    if (vods::VodCategoryCache::instance().setServerCategories(std::move(answer))) {
        dropMemo();
        refreshModel();
        bump();
    }
}

// --- Inputs -----------------------------------------------------------------------------

void VodsState::setFilter(VodFilter filter)
{
    if (m_inputs.filter == filter)
        return;
    m_inputs.filter = filter;
    inputsChanged();
}

void VodsState::setCategory(std::optional<QString> key)
{
    if (m_inputs.category == key)
        return;
    m_inputs.category = std::move(key);
    inputsChanged();
}

QVariant VodsState::categoryValue() const
{
    return m_inputs.category ? QVariant(*m_inputs.category) : QVariant();
}

void VodsState::setCategoryValue(const QVariant &v)
{
    setCategory(v.isNull() || !v.isValid() ? std::nullopt : std::optional<QString>(v.toString()));
}

void VodsState::tapCategory(const QVariant &key)
{
    if (key.isNull() || !key.isValid()) {
        setCategory(std::nullopt);
        return;
    }
    const QString k = key.toString();
    setCategory(m_inputs.category == k ? std::nullopt : std::optional<QString>(k));
}

void VodsState::searchTextChanged(const QString &text)
{
    m_pendingText = text;
    QPointer<VodsState> self(this);
    m_searchDebounce.run([self]() {
        if (!self || self->m_pendingText == self->m_inputs.query)
            return;
        self->m_inputs.query = self->m_pendingText;
        self->inputsChanged();
    });
}

void VodsState::clearSearch()
{
    m_searchDebounce.cancel();
    m_pendingText.clear();
    Q_EMIT searchTextReset();
    if (!m_inputs.query.isEmpty()) {
        m_inputs.query.clear();
        inputsChanged();
    }
}

void VodsState::inputsChanged()
{
    ++m_listGeneration;
    refreshModel();
    Q_EMIT listGenerationChanged();
    bump();
}

void VodsState::bump()
{
    ++m_revision;
    Q_EMIT changed();
}

// --- Derived ------------------------------------------------------------------------------

void VodsState::ensureVisible() const
{
    const VodList &list = VodProvider::instance().list();
    auto &cache = vods::VodCategoryCache::instance();
    cache.ensure(list);
    const bool sameList = list ? m_memoList.lock() == list : m_memoNull;
    if (m_memoValid && sameList && m_memoInputs == m_inputs)
        return;
    const QList<TextRecord> history =
        m_inputs.filter == VodFilter::history ? LocalStorage::getRecentlyWatched() : QList<TextRecord>();
    auto rows = std::make_shared<const std::vector<int>>(vods::computeVisible(list, m_inputs, history, cache));
    VodVector films;
    films.reserve(rows->size());
    for (int i : *rows)
        films.push_back((*list)[size_t(i)]);
    m_memoFilms = makeVodList(std::move(films));
    m_memoRows = std::move(rows);
    m_memoWhole = list;
    m_memoList = list;
    m_memoNull = !list;
    m_memoInputs = m_inputs;
    m_memoValid = true;
    ++m_visibleComputations;
}

VodList VodsState::visibleVods() const
{
    ensureVisible();
    return m_memoFilms;
}

std::shared_ptr<const std::vector<int>> VodsState::visibleIndexes() const
{
    ensureVisible();
    return m_memoRows;
}

void VodsState::dropMemo()
{
    m_memoValid = false;
}

void VodsState::refreshModel()
{
    ensureVisible();
    if (m_modelBuilt && m_memoRows == m_modelRows)
        return;
    m_modelBuilt = true;
    m_modelRows = m_memoRows;
    if (m_memoWhole) {
        const auto &index = vods::VodCategoryCache::instance().indexFor(m_memoWhole);
        m_model.reset(m_memoWhole, m_memoRows, index.firstById);
    } else {
        m_model.reset(nullptr, nullptr, {});
    }
}

QStringList VodsState::categories()
{
    auto &cache = vods::VodCategoryCache::instance();
    cache.ensure(VodProvider::instance().list());
    return cache.keys();
}

bool VodsState::hasHistory() const
{
    return vods::hasFilmHistory(LocalStorage::getRecentlyWatched());
}

QVariantList VodsState::categoryChips()
{
    auto &cache = vods::VodCategoryCache::instance();
    cache.ensure(VodProvider::instance().list());
    QVariantList out;
    for (const QString &key : cache.keys()) {
        const QString label = cache.serverMode() ? cache.labels().value(key) : vods::titleCase(key);
        out.append(QVariantMap{{QStringLiteral("key"), key},
                               {QStringLiteral("label"), label},
                               {QStringLiteral("count"), cache.counts().value(key)}});
    }
    return out;
}

std::vector<int> VodsState::relatedVods(const VodModel &film, const VodList &list)
{
    if (m_relatedValid && m_relatedId == film.id() && list && m_relatedList.lock() == list)
        return m_related;
    m_related = vods::relatedIndexes(film, list, vods::VodCategoryCache::instance());
    m_relatedId = film.id();
    m_relatedList = list;
    m_relatedValid = bool(list);
    return m_related;
}

const VodModel *VodsState::selectedFilm(const VodList &list) const
{
    return Controller::instance().selectedVod(list);
}

// --- The road to the player ------------------------------------------------------------------

void VodsState::playVod(int index, const VodModel &film)
{
    const VodModel copy = film;
    Controller::instance().setSelectedVodIndex(index);
    launchVod(copy);
}

void VodsState::launchVod(const VodModel &film, std::optional<int> resumeAt)
{
    // A film without an address (no credentials) opens nothing.
    if (film.url().isEmpty())
        return;
    const qint64 now = Clock::instance().monotonicMs();
    if (m_lastLaunchAt && now - *m_lastLaunchAt < kLaunchGuardMs)
        return;
    m_lastLaunchAt = now;
    const QString title = display_title::displayTitle(film.number(), film.name());
    const QString url = film.url();
    Controller::instance().setLiveMode(false);
    detach(LocalStorage::addRecentlyWatched(RecentlyWatchedItem{film.id(), title, url, film.logo(), false}),
           "recently watched");
    dropMemo();
    refreshModel();
    bump();
    if (m_handOffLaunch) {
        Q_EMIT launchRequested(url, title, resumeAt.value_or(-1));
        return;
    }
    auto navigatorOf = services().navigator;
    if (ui::Navigator *navigator = navigatorOf ? navigatorOf() : nullptr)
        player::openPlayer(*navigator, url, title, resumeAt);
}

QCoro::Task<> VodsState::startOverVod(VodModel film)
{
    QPointer<VodsState> self(this);
    try {
        co_await LocalStorage::clearVodPosition(film.url());
    } catch (...) {
        qCDebug(lcApp).noquote() << "Resume point removal error:" << errorText(std::current_exception());
    }
    if (!self)
        co_return;
    launchVod(film);
}

QCoro::Task<> VodsState::showVodInfo(int index, VodModel film)
{
    Q_UNUSED(index);
    QPointer<VodsState> self(this);
    auto navigatorOf = services().navigator;
    ui::Navigator *navigator = navigatorOf ? navigatorOf() : nullptr;
    if (!navigator)
        co_return;
    ui::Route::Spec spec;
    spec.source = kSheetSource;
    spec.properties = {{QStringLiteral("filmId"), film.id()},
                       {QStringLiteral("browser"), QVariant::fromValue<QObject *>(this)}};
    spec.transition = ui::Route::Transition::Sheet;
    spec.side = ui::Route::Side::Bottom;
    spec.enterMs = 250;
    spec.exitMs = 200;
    spec.popup = true;
    spec.barrierColor = QColor::fromRgba(0x99000000);
    spec.screen = QStringLiteral("VodDetailSheet");
    const QVariant result = co_await navigator->push(new ui::Route(std::move(spec)));
    if (!self)
        co_return;
    const QVariantMap answer = result.toMap();
    const QString action = answer.value(QStringLiteral("action")).toString();
    if (action.isEmpty())
        co_return;
    const QString id = answer.value(QStringLiteral("filmId")).toString();
    const VodList list = VodProvider::instance().list();
    const auto &lookup = vods::VodCategoryCache::instance().indexFor(list);
    const int at = list ? lookup.firstById.value(id, -1) : -1;
    VodModel shown = film;
    if (at >= 0)
        shown = (*list)[size_t(at)];
    else if (film.id() != id)
        co_return; // the film left the list and is not the one the sheet opened with
    if (action == QLatin1String("play")) {
        playVod(at, shown);
    } else if (action == QLatin1String("resume")) {
        const auto point = LocalStorage::getVodPosition(shown.url());
        launchVod(shown, int(point ? point->pos : 0));
    } else if (action == QLatin1String("startOver")) {
        co_await startOverVod(shown);
    }
}

// --- Chip row -------------------------------------------------------------------------------

int VodsState::allChipPosition() const
{
    return (hasHistory() ? 1 : 0) + 1;
}

int VodsState::lastChipPosition()
{
    const int h = hasHistory() ? 1 : 0;
    const int keys = int(categories().size());
    return keys == 0 ? h : h + 1 + keys;
}

void VodsState::enterFilterRow()
{
    const QStringList keys = categories();
    const int h = hasHistory() ? 1 : 0;
    int position;
    if (!keys.isEmpty()) {
        const int at = m_inputs.category ? int(keys.indexOf(*m_inputs.category)) : -1;
        position = at >= 0 ? h + 2 + at : h + 1;
    } else {
        position = m_inputs.filter == VodFilter::history && h == 1 ? 1 : 0;
    }
    m_filterRowActive = true;
    m_focusedChip = position;
    bump();
    Q_EMIT chipIntoViewRequested();
}

void VodsState::exitFilterRow()
{
    if (m_searchHasFocus) {
        m_searchHasFocus = false;
        Q_EMIT searchFocusRequested(false);
    }
    if (m_filterRowActive) {
        m_filterRowActive = false;
        bump();
    }
}

void VodsState::moveChip(int target)
{
    if (target == m_focusedChip)
        return;
    m_focusedChip = target;
    bump();
    Q_EMIT chipIntoViewRequested();
}

FilterRowKeyResult VodsState::handleFilterRowKey(const ui::KeyInput &key)
{
    using ui::LogicalKey;
    const QStringList keys = categories();
    const int h = hasHistory() ? 1 : 0;
    const int last = keys.isEmpty() ? h : h + 1 + int(keys.size());
    const int p = std::clamp(m_focusedChip, -1, last);
    const bool select = remote_keys::isSelectKey(key.key);
    if (key.isUp())
        return select ? FilterRowKeyResult::handled : FilterRowKeyResult::ignored;

    if (p == -1) {
        if (key.key == LogicalKey::Down) {
            if (m_searchHasFocus) {
                m_searchHasFocus = false;
                Q_EMIT searchFocusRequested(false);
            }
            moveChip(0);
            return FilterRowKeyResult::handled;
        }
        if (key.key == LogicalKey::Up)
            return FilterRowKeyResult::handled;
        if (m_searchHasFocus)
            return FilterRowKeyResult::ignored;
        if (select) {
            if (key.isDown()) {
                m_searchHasFocus = true;
                Q_EMIT searchFocusRequested(true);
            }
            return FilterRowKeyResult::handled;
        }
        if (key.key == LogicalKey::Left || key.key == LogicalKey::Right)
            return FilterRowKeyResult::handled;
        return FilterRowKeyResult::ignored;
    }

    const bool onCategory = p >= h + 1;
    const int sourceChip = m_inputs.filter == VodFilter::history && h == 1 ? 1 : 0;
    switch (key.key) {
    case LogicalKey::Left:
        moveChip(std::clamp(p - 1, 0, last));
        return FilterRowKeyResult::handled;
    case LogicalKey::Right:
        moveChip(std::clamp(p + 1, 0, last));
        return FilterRowKeyResult::handled;
    case LogicalKey::Up:
        moveChip(onCategory ? sourceChip : -1);
        return FilterRowKeyResult::handled;
    case LogicalKey::Down: {
        if (onCategory || keys.isEmpty())
            return FilterRowKeyResult::exitDown;
        const int at = m_inputs.category ? int(keys.indexOf(*m_inputs.category)) : -1;
        moveChip(at >= 0 ? h + 2 + at : h + 1);
        return FilterRowKeyResult::handled;
    }
    default:
        break;
    }
    if (select) {
        if (!key.isDown())
            return FilterRowKeyResult::handled;
        if (onCategory) {
            if (p == h + 1) {
                setCategory(std::nullopt);
            } else {
                const QString k = keys.at(p - h - 2);
                setCategory(m_inputs.category == k ? std::nullopt : std::optional<QString>(k));
            }
        } else {
            setFilter(p == 1 ? VodFilter::history : VodFilter::all);
        }
        return FilterRowKeyResult::handled;
    }
    return FilterRowKeyResult::ignored;
}

// --- Detail pane -------------------------------------------------------------------------------

void VodsState::enterDetail()
{
    m_detailZone = 0;
    m_detailAction = 0;
    m_detailRelated = 0;
    bump();
}

VodDetailKeyResult VodsState::handleDetailKey(const ui::KeyInput &key)
{
    using ui::LogicalKey;
    const VodList list = VodProvider::instance().list();
    const VodModel *selected = selectedFilm(list);
    if (!selected)
        return VodDetailKeyResult::exitLeft;
    const VodModel film = *selected;
    const auto point = LocalStorage::getVodPosition(film.url());
    const int actions = point ? 2 : 1;
    const std::vector<int> related = relatedVods(film, list);
    const int n = int(related.size());
    const bool select = remote_keys::isSelectKey(key.key);
    if (key.isUp())
        return select ? VodDetailKeyResult::handled : VodDetailKeyResult::ignored;

    switch (key.key) {
    case LogicalKey::Left:
        if (m_detailZone == 0 && m_detailAction >= 1) {
            --m_detailAction;
        } else if (m_detailZone == 1 && m_detailRelated >= 1) {
            --m_detailRelated;
        } else {
            return VodDetailKeyResult::exitLeft;
        }
        bump();
        return VodDetailKeyResult::handled;
    case LogicalKey::Right:
        if (m_detailZone == 0 && m_detailAction < actions - 1) {
            ++m_detailAction;
        } else if (m_detailZone == 1 && m_detailRelated < n - 1) {
            ++m_detailRelated;
        } else {
            return VodDetailKeyResult::exitRight;
        }
        bump();
        return VodDetailKeyResult::handled;
    case LogicalKey::Down:
        if (m_detailZone == 0) {
            if (n > 0) {
                m_detailZone = 1;
                m_detailRelated = std::clamp(m_detailRelated, 0, n - 1);
            } else {
                m_detailZone = 2;
            }
            bump();
        } else if (m_detailZone == 1) {
            m_detailZone = 2;
            bump();
        } else {
            scrollDown();
        }
        return VodDetailKeyResult::handled;
    case LogicalKey::Up:
        if (m_detailZone == 2) {
            if (m_detailAttached && m_detailOffset > kUpSlack) {
                scrollUp();
            } else {
                m_detailZone = n > 0 ? 1 : 0;
                bump();
            }
        } else if (m_detailZone == 1) {
            m_detailZone = 0;
            bump();
        } else {
            scrollUp();
        }
        return VodDetailKeyResult::handled;
    default:
        break;
    }
    if (!select)
        return VodDetailKeyResult::ignored;
    if (!key.isDown())
        return VodDetailKeyResult::handled;
    if (m_detailZone == 0) {
        if (!point)
            playVod(Controller::instance().selectedVodIndex(), film);
        else if (m_detailAction == 0)
            launchVod(film, int(point->pos));
        else
            detach(startOverVod(film), "start over");
    } else if (m_detailZone == 1 && n > 0) {
        const int at = related[size_t(std::clamp(m_detailRelated, 0, n - 1))];
        selectVodFromDetail((*list)[size_t(at)]);
    }
    return VodDetailKeyResult::handled;
}

void VodsState::selectVodFromDetail(const VodModel &film)
{
    const VodList &list = VodProvider::instance().list();
    if (!list)
        return;
    const int at = vods::VodCategoryCache::instance().indexFor(list).firstById.value(film.id(), -1);
    if (at < 0)
        return;
    m_detailZone = 0;
    m_detailAction = 0;
    m_detailRelated = 0;
    Controller::instance().setSelectedVodIndex(at);
    bump();
    if (m_detailAttached)
        Q_EMIT detailJumpTopRequested();
}

void VodsState::scrollUp()
{
    if (!m_detailAttached)
        return;
    const qreal h = m_screenHeight > 0 ? m_screenHeight : Responsive::instance().height();
    Q_EMIT detailScrollRequested(-h * kScrollShare, kScrollMs);
}

void VodsState::scrollDown()
{
    if (!m_detailAttached)
        return;
    const qreal h = m_screenHeight > 0 ? m_screenHeight : Responsive::instance().height();
    Q_EMIT detailScrollRequested(h * kScrollShare, kScrollMs);
}

// --- For the views ---------------------------------------------------------------------------

void VodsState::playRow(int row)
{
    if (const VodModel *film = m_model.filmAt(row))
        playVod(m_model.sourceIndexAt(row), *film);
}

int VodsState::selectedRow() const
{
    const VodList list = VodProvider::instance().list();
    const VodModel *film = selectedFilm(list);
    return film ? m_model.rowOfId(film->id()) : -1;
}

void VodsState::infoRow(int row)
{
    if (const VodModel *film = m_model.filmAt(row))
        detach(showVodInfo(m_model.sourceIndexAt(row), *film), "film details");
}

QVariantMap VodsState::detailAt(int index)
{
    const VodList list = VodProvider::instance().list();
    const VodModel *film = Controller::vodAt(list, index);
    if (!film)
        return {};
    const auto point = LocalStorage::getVodPosition(film->url());
    QVariantList chips;
    for (const QString &token : vods::categoryTokens(film->category()))
        chips.append(vods::titleCase(token));
    QVariantList related;
    for (int at : relatedVods(*film, list)) {
        const VodModel &r = (*list)[size_t(at)];
        related.append(QVariantMap{{QStringLiteral("id"), r.id()},
                                   {QStringLiteral("name"), r.name()},
                                   {QStringLiteral("logo"), r.logo()}});
    }
    const auto share = vods::progressOf(point);
    return {{QStringLiteral("index"), index},
            {QStringLiteral("id"), film->id()},
            {QStringLiteral("name"), film->name()},
            {QStringLiteral("logo"), film->logo()},
            {QStringLiteral("description"), film->description().trimmed()},
            {QStringLiteral("chips"), chips},
            {QStringLiteral("hasResume"), point.has_value()},
            {QStringLiteral("resumePos"), point ? point->pos : 0},
            {QStringLiteral("resumeLabel"), vods::resumeLabel(point ? point->pos : 0)},
            {QStringLiteral("watchedLine"), vods::watchedLine(point)},
            {QStringLiteral("progress"), point && point->dur >= 1 ? share.value_or(0.0) : -1.0},
            {QStringLiteral("related"), related}};
}

QVariantMap VodsState::detailOfId(const QString &id)
{
    const VodList &list = VodProvider::instance().list();
    if (!list)
        return {};
    return detailAt(vods::VodCategoryCache::instance().indexFor(list).firstById.value(id, -1));
}

void VodsState::playSelected()
{
    const VodList list = VodProvider::instance().list();
    if (const VodModel *film = selectedFilm(list))
        playVod(Controller::instance().selectedVodIndex(), *film);
}

void VodsState::resumeSelected()
{
    const VodList list = VodProvider::instance().list();
    if (const VodModel *film = selectedFilm(list)) {
        const auto point = LocalStorage::getVodPosition(film->url());
        launchVod(*film, int(point ? point->pos : 0));
    }
}

void VodsState::startOverSelected()
{
    const VodList list = VodProvider::instance().list();
    if (const VodModel *film = selectedFilm(list))
        detach(startOverVod(*film), "start over");
}

void VodsState::selectRelatedId(const QString &id)
{
    const VodList &list = VodProvider::instance().list();
    if (!list)
        return;
    const int at = vods::VodCategoryCache::instance().indexFor(list).firstById.value(id, -1);
    if (at >= 0)
        selectVodFromDetail((*list)[size_t(at)]);
}

int VodsState::filterRowKey(QObject *event, bool pressed)
{
    const auto key = ui::normaliseQuickKey(event, pressed);
    return int(key ? handleFilterRowKey(*key) : FilterRowKeyResult::ignored);
}

int VodsState::detailKey(QObject *event, bool pressed)
{
    const auto key = ui::normaliseQuickKey(event, pressed);
    return int(key ? handleDetailKey(*key) : VodDetailKeyResult::ignored);
}

void VodsState::setDetailAttached(bool v)
{
    if (m_detailAttached == v)
        return;
    m_detailAttached = v;
    Q_EMIT viewReportChanged();
}

void VodsState::setDetailOffset(qreal v)
{
    if (qFuzzyCompare(m_detailOffset + 1, v + 1))
        return;
    m_detailOffset = v;
    Q_EMIT viewReportChanged();
}

void VodsState::setScreenHeight(qreal v)
{
    if (qFuzzyCompare(m_screenHeight + 1, v + 1))
        return;
    m_screenHeight = v;
    Q_EMIT viewReportChanged();
}

void VodsState::setSearchHasFocus(bool v)
{
    if (m_searchHasFocus == v)
        return;
    m_searchHasFocus = v;
    Q_EMIT viewReportChanged();
}

void VodsState::setHandOffLaunch(bool v)
{
    if (m_handOffLaunch == v)
        return;
    m_handOffLaunch = v;
    Q_EMIT viewReportChanged();
}

} // namespace lunor
