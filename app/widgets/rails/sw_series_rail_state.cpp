/*
 * Loads the series once and turns them into rows in two cached steps: rows() joins the list with
 * the stored favourite ids, and rowsValue() converts those rows to maps for QML. Both caches are
 * filled on the first read and dropped together by forgetRows, which runs before each emission of
 * changed(), so a view that reads in answer to the signal gets new rows.
 */
#include "widgets/rails/sw_series_rail_state.h"

#include "screens/series/series_screen.h"
#include "services/favourites.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "services/sablewave_logic.h"
#include "utils/async.h"

#include <QPointer>
#include <QSet>

namespace lunor {

namespace {
SwSeriesRailState::Services defaults()
{
    SwSeriesRailState::Services s;
    s.loadSeries = [] { return SablewaveBackend::seriesList(); };
    s.openSeries = [](QObject *context, SwSeries series) { series_screen::openSeries(context, std::move(series)); };
    return s;
}
} // namespace

SwSeriesRailState::Services &SwSeriesRailState::services()
{
    static Services s = defaults();
    return s;
}

void SwSeriesRailState::resetServices()
{
    services() = defaults();
}

SwSeriesRailState::SwSeriesRailState(QObject *parent)
    : QObject(parent)
{
    connect(&Favourites::instance(), &Favourites::changed, this, [this] {
        forgetRows();
        Q_EMIT changed();
    });
    detach(load(), "series rail");
}

QCoro::Task<> SwSeriesRailState::load()
{
    // The coroutine can resume after the object is destroyed, so members are reached through
    // `self` after the wait.
    QPointer<SwSeriesRailState> self(this);
    QList<SwSeries> series;
    try {
        series = co_await services().loadSeries();
    } catch (...) {
        co_return; // the rail stays hidden
    }
    if (!self)
        co_return;
    self->m_series = std::move(series);
    self->forgetRows();
    Q_EMIT self->changed();
}

// An empty list gives no rows, not even the NEW one. For series A, B, C and favourites C and A the
// first row holds A, C, because the list is walked and not the set.
QList<SwSeriesRailState::Row> SwSeriesRailState::rowsFor(const QList<SwSeries> &series, const QSet<QString> &favourites)
{
    QList<Row> rows;
    if (series.isEmpty())
        return rows;
    QList<SwSeries> yours;
    for (const SwSeries &s : series) {
        if (favourites.contains(s.id))
            yours.append(s);
    }
    if (!yours.isEmpty())
        rows.append({QStringLiteral("YOURS"), QStringLiteral("Favourite series"), yours});
    rows.append({QStringLiteral("NEW"), QStringLiteral("New series"), sablewave_logic::newestSeries(series)});
    return rows;
}

void SwSeriesRailState::forgetRows()
{
    m_rows.reset();
    m_rowsValue.reset();
}

// The reference is good until forgetRows runs, so it must not be held across a Favourites change
// or the arrival of the list.
const QList<SwSeriesRailState::Row> &SwSeriesRailState::rows() const
{
    if (!m_rows)
        m_rows = rowsFor(m_series, LocalStorage::getFavourites(QStringLiteral("series")));
    return *m_rows;
}

const QVariantList &SwSeriesRailState::rowsValue() const
{
    if (m_rowsValue)
        return *m_rowsValue;
    QVariantList &out = m_rowsValue.emplace();
    for (const Row &row : rows()) {
        QVariantList series;
        for (const SwSeries &s : row.series)
            series.append(QVariantMap{{QStringLiteral("name"), s.name}, {QStringLiteral("cover"), s.cover}});
        out.append(QVariantMap{{QStringLiteral("kicker"), row.kicker},
                               {QStringLiteral("title"), row.title},
                               {QStringLiteral("series"), series}});
    }
    return out;
}

void SwSeriesRailState::open(int row, int index)
{
    const QList<Row> &all = rows();
    if (row < 0 || row >= all.size() || index < 0 || index >= all[row].series.size())
        return;
    // The function takes its series by value, so it does not depend on the cached rows staying in
    // place.
    services().openSeries(this, all[row].series[index]);
}

} // namespace lunor
