#include "providers/vod_provider.h"

namespace lunor {

VodProvider &VodProvider::instance()
{
    // Never destroyed: listeners may still be connected when the run ends.
    static VodProvider *const provider = new VodProvider;
    return *provider;
}

void VodProvider::updateListModel(VodList list)
{
    m_list = std::move(list);
    published();
}

} // namespace lunor
