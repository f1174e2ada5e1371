#pragma once
// The film list shared by every screen.

#include "model/vod.h"
#include "providers/list_notifier.h"

#include <utility>

namespace lunor {

class VodProvider final : public ListNotifier
{
    Q_OBJECT

public:
    // The one instance, created on first use and kept for the whole run.
    static VodProvider &instance();

    // The current film list; null when none is held.
    const VodList &list() const { return m_list; }

    // Holds `list`, clears the error, marks loaded, notifies.
    void updateListModel(VodList list);

    bool hasList() const override { return m_list != nullptr; }
    int count() const override { return m_list ? int(m_list->size()) : 0; }

private:
    VodProvider() = default;
    void dropList() override { releaseOffThread(std::exchange(m_list, nullptr)); }

    VodList m_list;
};

} // namespace lunor
