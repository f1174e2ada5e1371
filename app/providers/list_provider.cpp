#include "providers/list_provider.h"

#include <utility>

namespace lunor {

ListProvider &ListProvider::instance()
{
    // Never destroyed: listeners may still be connected when the run ends.
    static ListProvider *const provider = new ListProvider;
    return *provider;
}

void ListProvider::updateListModel(ChannelList list)
{
    ++m_serial;
    releaseOffThread(std::exchange(m_list, std::move(list)));
    published();
}

} // namespace lunor
