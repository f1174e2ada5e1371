#include "widgets/sw_catchup.h"

namespace lunor::sw_catchup {

QCoro::Task<bool> catchupTap(QObject *context, ListModelPtr channel, EPG entry, std::function<void()> watchLive)
{
    // No entry offers catch-up yet.
    Q_UNUSED(context);
    Q_UNUSED(channel);
    Q_UNUSED(entry);
    Q_UNUSED(watchLive);
    co_return false;
}

} // namespace lunor::sw_catchup
