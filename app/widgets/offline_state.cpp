/*
 * Holds one process-wide offline flag and signals its listeners only when the value really flips.
 */
#include "widgets/offline_state.h"

namespace lunor {

OfflineState &OfflineState::instance()
{
    static OfflineState *state = new OfflineState;
    return *state;
}

void OfflineState::setOffline(bool offline)
{
    if (m_offline == offline)
        return;
    m_offline = offline;
    Q_EMIT offlineChanged();
}

} // namespace lunor
