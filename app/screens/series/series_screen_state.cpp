/*
 * Keeps the series catalogue and derives from it what the screen shows: the grid, the filter pills
 * and the empty text. A load fetches series and categories through replaceable service functions;
 * its result, a filter change and a favourites change each end in rebuild(), which refills the
 * grid model and then emits one shared signal. Choosing a poster goes the other way, from a grid
 * row to a pushed route. The load checks after its awaits that the state still exists.
 */
#include "screens/series/series_screen_state.h"

#include "platform/ui/navigator.h"
#include "services/favourites.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/log.h"

namespace lunor {

namespace {

const QUrl kSeriesPageSource{QStringLiteral("qrc:/Lunor/screens/series/series_page.qml")};
const QString kSeriesKind = QStringLiteral("series");

SeriesScreenState::Services defaultServices()
{
    SeriesScreenState::Services s;
    s.seriesList = []() { return SablewaveBackend::seriesList(); };
    s.seriesCategories = []() { return SablewaveBackend::seriesCategories(); };
    s.navigator = []() { return &ui::Navigator::instance(); };
    return s;
}

} // namespace

namespace series_screen {

// The keys must match those read in seriesFromMap; a renamed key would come back there as an empty
// text or 0, without an error.
QVariantMap seriesToMap(const SwSeries &series)
{
    return {{QStringLiteral("id"), series.id},           {QStringLiteral("name"), series.name},
            {QStringLiteral("cover"), series.cover},     {QStringLiteral("plot"), series.plot},
            {QStringLiteral("categoryId"), series.categoryId}, {QStringLiteral("modifiedAt"), series.modifiedAt}};
}

SwSeries seriesFromMap(const QVariantMap &map)
{
    SwSeries s;
    s.id = map.value(QStringLiteral("id")).toString();
    s.name = map.value(QStringLiteral("name")).toString();
    s.cover = map.value(QStringLiteral("cover")).toString();
    s.plot = map.value(QStringLiteral("plot")).toString();
    s.categoryId = map.value(QStringLiteral("categoryId")).toString();
    s.modifiedAt = map.value(QStringLiteral("modifiedAt")).toLongLong();
    return s;
}

QCoro::Task<QVariant> openSeries(ui::Navigator &navigator, SwSeries series)
{
    ui::Route *route = makeCinemaSlideRoute(kSeriesPageSource, {{QStringLiteral("series"), seriesToMap(series)}},
                                            SlideDirection::right, QStringLiteral("SeriesPage"));
    co_return co_await navigator.push(route);
}

} // namespace series_screen

// --- Grid model -------------------------------------------------------------------------

void SeriesGridModel::reset(QList<SwSeries> series, QSet<QString> favourites)
{
    // The old size is taken before the swap, so countChanged goes out only when the number
    // differs: 12 posters replaced by 12 others reset the model but leave count alone.
    const int before = count();
    beginResetModel();
    m_series = std::move(series);
    m_favourites = std::move(favourites);
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

QVariant SeriesGridModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1 and gets an invalid variant, as does an unknown role.
    if (index.row() < 0 || index.row() >= count())
        return {};
    const SwSeries &s = m_series.at(index.row());
    switch (role) {
    case IdRole:
        return s.id;
    case NameRole:
        return s.name;
    case CoverRole:
        return s.cover;
    case FavouriteRole:
        return m_favourites.contains(s.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> SeriesGridModel::roleNames() const
{
    // QML reserves the word id, so delegates read the identifier as seriesId.
    return {{IdRole, "seriesId"}, {NameRole, "name"}, {CoverRole, "cover"}, {FavouriteRole, "favourite"}};
}

// --- Screen state -------------------------------------------------------------------------

SeriesScreenState::Services &SeriesScreenState::services()
{
    // Built on first use and shared by all instances. Callers get a reference, so a function
    // assigned to it takes effect at the next load() or openAt().
    static Services s = defaultServices();
    return s;
}

void SeriesScreenState::resetServices()
{
    services() = defaultServices();
}

SeriesScreenState::SeriesScreenState(QObject *parent) : QObject(parent)
{
    // With this as the receiver, Qt drops the connection when the state is destroyed.
    connect(&Favourites::instance(), &Favourites::changed, this, &SeriesScreenState::rebuild);
}

SeriesScreenState::~SeriesScreenState() = default;

void SeriesScreenState::load()
{
    detach(loadTask(), "series load");
}

QCoro::Task<> SeriesScreenState::loadTask()
{
    QPointer<SeriesScreenState> self(this);
    m_error = false;
    m_loading = true;
    // Publishes the cleared error at once. A list from an earlier load stays in m_series, so a
    // reload keeps the old posters until the new ones arrive.
    rebuild();
    // Both requests run at once; the load waits for both.
    auto listTask = services().seriesList();
    auto categoriesTask = services().seriesCategories();
    std::optional<QList<SwSeries>> series;
    std::optional<QList<SwCategory>> categories;
    // Separate try blocks let the second request be awaited after the first has failed, so the
    // outcome is judged once both have ended.
    try {
        series = co_await std::move(listTask);
    } catch (const std::exception &e) {
        qCDebug(lcApp).noquote() << "Series list error:" << e.what();
    }
    try {
        categories = co_await std::move(categoriesTask);
    } catch (const std::exception &e) {
        qCDebug(lcApp).noquote() << "Series categories error:" << e.what();
    }
    // Members are touched again from here on; until now the results lived in the coroutine's own
    // frame.
    if (!self)
        co_return;
    m_loading = false;
    // Both lists are replaced together or not at all. If the series arrive but the categories
    // fail, the new series are dropped, the error flag is set and the lists of an earlier load
    // remain.
    if (series && categories) {
        m_series = std::move(*series);
        m_categories = std::move(*categories);
    } else {
        m_error = true;
    }
    rebuild();
}

void SeriesScreenState::setFilter(std::optional<QString> filter)
{
    // No filter and an empty filter compare unequal, so switching from all to favourites gets
    // through.
    if (m_filter == filter)
        return;
    m_filter = std::move(filter);
    rebuild();
}

void SeriesScreenState::setFilterValue(const QVariant &filter)
{
    // An undefined or null value from QML means all. In Qt 6 a variant holding an empty QString is
    // not null, so the favourites pill's value arrives as a present but empty filter.
    setFilter(filter.isNull() || !filter.isValid() ? std::nullopt : std::optional<QString>(filter.toString()));
}

QVariant SeriesScreenState::filterValue() const
{
    return m_filter ? QVariant(*m_filter) : QVariant();
}

QList<SwSeries> SeriesScreenState::visible() const
{
    if (!m_series)
        return {};
    if (!m_filter)
        return *m_series;
    QList<SwSeries> out;
    if (m_filter->isEmpty()) {
        // The ids come from the store but the loop runs over the catalogue, so its order is kept
        // and favourite ids missing from it yield nothing.
        const QSet<QString> favourites = LocalStorage::getFavourites(kSeriesKind);
        for (const SwSeries &s : *m_series) {
            if (favourites.contains(s.id))
                out.append(s);
        }
        return out;
    }
    for (const SwSeries &s : *m_series) {
        if (s.categoryId == *m_filter)
            out.append(s);
    }
    return out;
}

bool SeriesScreenState::pillRowShown() const
{
    // A single category without favourites hides the row; a second category or one favourite
    // brings it up. Before the first successful load it stays hidden.
    return m_series && (m_categories.size() > 1 || !LocalStorage::getFavourites(kSeriesKind).isEmpty());
}

QVariantList SeriesScreenState::pills() const
{
    QVariantList out;
    if (!pillRowShown())
        return out;
    auto pill = [&](const QString &label, const QVariant &filter, bool selected, const QString &icon) {
        out.append(QVariantMap{{QStringLiteral("label"), label},
                               {QStringLiteral("filter"), filter},
                               {QStringLiteral("selected"), selected},
                               {QStringLiteral("icon"), icon}});
    };
    // The filter values are those setFilterValue() reads back: an invalid variant for all, an
    // empty string for favourites, an id for a category. One category gives two pills, three
    // categories give five.
    pill(QStringLiteral("All"), QVariant(), !m_filter, QString());
    pill(QStringLiteral("Favourites"), QString(), m_filter && m_filter->isEmpty(), QStringLiteral("favorite"));
    if (m_categories.size() > 1) {
        for (const SwCategory &c : m_categories)
            pill(c.name, c.id, m_filter == c.id, QString());
    }
    return out;
}

QString SeriesScreenState::emptyText() const
{
    return m_filter && m_filter->isEmpty() ? QStringLiteral("No favourite series yet")
                                           : QStringLiteral("No series here yet");
}

void SeriesScreenState::rebuild()
{
    // The grid is refilled before the signal, so handlers of changed() that read it see rows
    // matching the new filter.
    m_grid.reset(visible(), LocalStorage::getFavourites(kSeriesKind));
    Q_EMIT changed();
}

void SeriesScreenState::openAt(int row)
{
    if (row < 0 || row >= m_grid.count())
        return;
    // An unset navigator function or a null answer makes the call do nothing. The series is passed
    // by value, so a later refill of the grid cannot affect the opening.
    auto navigatorOf = services().navigator;
    if (ui::Navigator *navigator = navigatorOf ? navigatorOf() : nullptr)
        detach(series_screen::openSeries(*navigator, m_grid.series().at(row)), "open series");
}

} // namespace lunor
