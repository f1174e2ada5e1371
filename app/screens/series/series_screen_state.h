#pragma once
// SeriesScreenState: the series catalogue ("/series"). It loads the panel's series and
// series categories together (one failure fails the load), narrows them to every
// series, the favourite series or one category, and opens a series' page.
//
// Favourites are read afresh on every rebuild; the screen rebuilds on every change of
// the Favourites notifier. A load that ends after the screen closed is dropped.

#include "services/sablewave_records.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QVariant>

#include <functional>
#include <optional>

namespace lunor {

namespace ui {
class Navigator;
}

namespace series_screen {
// Pushes the page of `series` (slide from the right) and answers when it is closed.
QCoro::Task<QVariant> openSeries(ui::Navigator &navigator, SwSeries series);
// The route properties of a series page for `series`, and back.
QVariantMap seriesToMap(const SwSeries &series);
SwSeries seriesFromMap(const QVariantMap &map);
} // namespace series_screen

// The posters of the grid.
class SeriesGridModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, CoverRole, FavouriteRole };
    explicit SeriesGridModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    void reset(QList<SwSeries> series, QSet<QString> favourites);
    int count() const { return int(m_series.size()); }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<SwSeries> &series() const { return m_series; }

Q_SIGNALS:
    void countChanged();

private:
    QList<SwSeries> m_series;
    QSet<QString> m_favourites;
};

class SeriesScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool error READ error NOTIFY changed)
    Q_PROPERTY(QVariant filter READ filterValue NOTIFY changed)
    Q_PROPERTY(bool pillRowShown READ pillRowShown NOTIFY changed)
    // [{label, filter, selected, icon}]
    Q_PROPERTY(QVariantList pills READ pills NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(SeriesGridModel *grid READ grid CONSTANT)

public:
    struct Services
    {
        std::function<QCoro::Task<QList<SwSeries>>()> seriesList;
        std::function<QCoro::Task<QList<SwCategory>>()> seriesCategories;
        std::function<ui::Navigator *()> navigator;
    };
    static Services &services();
    static void resetServices();

    explicit SeriesScreenState(QObject *parent = nullptr);
    ~SeriesScreenState() override;

    // Loads both lists (the view calls it once; "Try again" again).
    Q_INVOKABLE void load();
    QCoro::Task<> loadTask();

    bool loaded() const { return m_series.has_value(); }
    bool error() const { return m_error; }
    bool loading() const { return m_loading; }
    // none = all, "" = favourites, else a category id.
    const std::optional<QString> &filter() const { return m_filter; }
    void setFilter(std::optional<QString> filter);
    Q_INVOKABLE void setFilterValue(const QVariant &filter);
    const QList<SwCategory> &categories() const { return m_categories; }

    // The visible series, in the panel's order.
    QList<SwSeries> visible() const;
    bool pillRowShown() const;
    QVariantList pills() const;
    QString emptyText() const;
    SeriesGridModel *grid() { return &m_grid; }

    // A poster's action.
    Q_INVOKABLE void openAt(int row);

Q_SIGNALS:
    void changed();

private:
    QVariant filterValue() const;
    void rebuild();

    std::optional<QList<SwSeries>> m_series;
    QList<SwCategory> m_categories;
    bool m_error = false;
    bool m_loading = false;
    std::optional<QString> m_filter;
    SeriesGridModel m_grid;
};

} // namespace lunor
