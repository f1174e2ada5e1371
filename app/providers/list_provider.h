#pragma once
// The channel playlist shared by every screen.
//
// The list is shared: screens index it by position (Controller::selectedChannelIndex,
// ChannelRowRef::index) and may replace the guide entries of its channels; after
// doing so they publish a new list holding the same channel objects, so that
// listeners rebuild (list models answer it with row-level changes). Every publication
// is a new list object and carries a new serial.

#include "model/list.h"
#include "providers/list_notifier.h"

#include <utility>

namespace lunor {

class ListProvider final : public ListNotifier
{
    Q_OBJECT

public:
    // The one instance, created on first use and kept for the whole run.
    static ListProvider &instance();

    // The current playlist, sorted by channel number; null when none is held.
    const ChannelList &list() const { return m_list; }

    // Holds `list`, clears the error, marks loaded, notifies.
    void updateListModel(ChannelList list);
    // Grows with every publication and every reset: two reads with the same serial saw
    // the same list.
    quint64 serial() const { return m_serial; }

    bool hasList() const override { return m_list != nullptr; }
    int count() const override { return m_list ? int(m_list->size()) : 0; }

private:
    ListProvider() = default;
    void dropList() override
    {
        ++m_serial;
        releaseOffThread(std::exchange(m_list, nullptr));
    }

    ChannelList m_list;
    quint64 m_serial = 0;
};

} // namespace lunor
