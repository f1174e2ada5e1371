#pragma once
// SwSeriesRailState: the series rows of Discover.
//
// - The series list is asked for once, when the state is made; a failure or an empty
//   answer keeps the rail hidden, and an answer that comes after the rail was removed
//   is dropped.
// - Rows, made again when the list arrives and on every Favourites change (and kept
//   between, so that a read costs nothing): "YOURS" / "Favourite series" (the list's
//   favourite series, in list order) only when there is one; "NEW" / "New series"
//   always (the ten latest changed, newest first).
// - A poster opens the series page.

#include "services/sablewave_records.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantList>

#include <functional>
#include <optional>

namespace lunor {

class SwSeriesRailState : public QObject
{
    Q_OBJECT
    // Whether any series is held (the rail shows).
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // One map per row: kicker, title, series (a list of {name, cover}).
    Q_PROPERTY(QVariantList rows READ rowsValue NOTIFY changed)

public:
    struct Row
    {
        QString kicker;
        QString title;
        QList<SwSeries> series;
    };

    // What the rail uses of the outside world; tests replace parts of it.
    struct Services
    {
        std::function<QCoro::Task<QList<SwSeries>>()> loadSeries;
        std::function<void(QObject *context, SwSeries series)> openSeries;
    };
    // Defaults: the panel's series list and the series page.
    static Services &services();
    static void resetServices();

    explicit SwSeriesRailState(QObject *parent = nullptr);

    // The rows for `series` with the favourite ids `favourites`.
    static QList<Row> rowsFor(const QList<SwSeries> &series, const QSet<QString> &favourites);

    bool shown() const { return !m_series.isEmpty(); }
    const QList<SwSeries> &series() const { return m_series; }
    const QList<Row> &rows() const;
    const QVariantList &rowsValue() const;

    // Opens series `index` of row `row`; anything outside the rows does nothing.
    Q_INVOKABLE void open(int row, int index);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load();
    // The rows are made again on the next read.
    void forgetRows();

    QList<SwSeries> m_series;
    mutable std::optional<QList<Row>> m_rows;
    mutable std::optional<QVariantList> m_rowsValue;
};

} // namespace lunor
