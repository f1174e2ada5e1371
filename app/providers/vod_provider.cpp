#include "providers/vod_provider.h"

#include <utility>

namespace lunor {

VodProvider &VodProvider::instance()
{
    // Never destroyed: listeners may still be connected when the run ends.
    static VodProvider *const provider = new VodProvider;
    return *provider;
}

void VodProvider::updateListModel(VodList list)
{
    releaseOffThread(std::exchange(m_list, std::move(list)));
    published();
}

} // namespace lunor
