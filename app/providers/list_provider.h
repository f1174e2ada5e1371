#pragma once
// The channel playlist shared by every screen.
//
// The list is shared: screens index it by position (Controller::selectedChannelIndex,
// ChannelRowRef::index) and may replace the guide entries of its channels; after
// doing so they call updateListModel with the same list so that listeners rebuild.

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

    // Holds `list` (the same list again is fine), clears the error, marks loaded,
    // notifies.
    void updateListModel(ChannelList list);

    bool hasList() const override { return m_list != nullptr; }
    int count() const override { return m_list ? int(m_list->size()) : 0; }

private:
    ListProvider() = default;
    void dropList() override { releaseOffThread(std::exchange(m_list, nullptr)); }

    ChannelList m_list;
};

} // namespace lunor
