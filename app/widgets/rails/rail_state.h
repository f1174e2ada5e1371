#pragma once
// What every Discover rail state shares.
//
// - RailStateBase: the QML side of a rail, its tile count (0 keeps the rail hidden) and
//   the signal that its tiles changed.
// - RailItems<Base, Item, List, MinShown>: the tiles resolved from the last list the
//   rail was built with, shown only when there are at least MinShown of them. The list
//   itself is kept, so a freed list can never look like the current one; a null list
//   counts as an empty one. A rail whose tiles go out of date with time checks that
//   before they are read (refreshIfDue).
// - A rail that resolves its tiles with resolveWith does so at once for a short list
//   and on a worker for a long one: the tiles shown stay until the worker's are
//   installed, and those are installed only while the list they were made from is
//   still the rail's last list. A replaced list is let go on a worker.

#include "model/list.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QQuickItem>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lunor {

class RailStateBase : public QQuickItem
{
    Q_OBJECT
    // Tiles shown; 0 keeps the rail hidden.
    Q_PROPERTY(int count READ shownCount NOTIFY itemsChanged)

public:
    using QQuickItem::QQuickItem;

    // What the count property reads (a rail may resolve again first).
    virtual int shownCount() = 0;

Q_SIGNALS:
    void itemsChanged();
};

template<class Base, class Item, class List, int MinShown = 1>
class RailItems : public Base
{
public:
    using Base::Base;

    // The tiles shown.
    const std::vector<Item> &items()
    {
        refreshIfDue();
        static const std::vector<Item> kNone;
        return int(m_items.size()) >= MinShown ? m_items : kNone;
    }
    int count() { return int(items().size()); }
    int shownCount() override { return count(); }

    // Lists with more entries than this are resolved on a worker (resolveWith).
    static constexpr int kInPlaceResolveLimit = 2000;
    void setInPlaceResolveLimit(int limit) { m_inPlaceLimit = limit; }
    // A resolve runs on a worker.
    bool resolving() const { return m_build.running(); }

protected:
    // Resolves again when the tiles went out of date (nothing by default).
    virtual void refreshIfDue() {}
    // Keeps `list` (an empty list for null) when it is not the one held; answers
    // whether it was another.
    bool takeList(const List &list)
    {
        List held = list ? list : std::make_shared<const typename List::element_type>();
        if (m_lastList && held == m_lastList)
            return false;
        releaseOnWorker(std::shared_ptr<const void>(std::exchange(m_lastList, std::move(held))));
        return true;
    }
    // Resolves the tiles of the last list with `resolve(list)` and tells the view (see
    // above). `resolve` reads nothing but the list and what it holds, so that it may run
    // on a worker: the caller reads the store first and hands it plain data.
    template<class F>
    void resolveWith(F resolve)
    {
        if ((m_lastList ? qsizetype(m_lastList->size()) : 0) <= m_inPlaceLimit) {
            m_build.drop();
            m_items = resolve(m_lastList);
            Q_EMIT this->itemsChanged();
            return;
        }
        detach(resolveAway(m_lastList, std::move(resolve)), "rail tiles");
    }
    const List &lastList() const { return m_lastList; }
    void setItems(std::vector<Item> items) { m_items = std::move(items); }
    // The tile shown at `row`; null outside them.
    const Item *itemAt(int row)
    {
        const std::vector<Item> &shown = items();
        return row >= 0 && row < int(shown.size()) ? &shown[size_t(row)] : nullptr;
    }

private:
    template<class F>
    QCoro::Task<> resolveAway(List list, F resolve)
    {
        auto work = [list, resolve = std::move(resolve)]() mutable {
            const List held = std::move(list); // let go on the worker
            return resolve(held);
        };
        // Nothing comes back when the rail is gone or a later resolve started.
        std::optional<std::vector<Item>> done = co_await m_build.run(this, 0, std::move(work));
        const bool current = done && list == m_lastList;
        releaseOnWorker(std::shared_ptr<const void>(std::move(list)));
        if (!current)
            co_return;
        m_items = std::move(*done);
        Q_EMIT this->itemsChanged();
    }

    std::vector<Item> m_items;
    List m_lastList;
    int m_inPlaceLimit = kInPlaceResolveLimit;
    // The key is unused: every resolve is of the last list.
    LatestBuild<int> m_build;
};

} // namespace lunor
