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

#include "model/list.h"

#include <QQuickItem>

#include <memory>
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
        m_lastList = std::move(held);
        return true;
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
    std::vector<Item> m_items;
    List m_lastList;
};

} // namespace lunor
