#include "screens/signin/pin_dialog.h"

namespace lunor::pin_dialog {

QCoro::Task<bool> promptParentalPin(QObject *context, QString channelName)
{
    // Until the question is drawn, a locked channel stays locked.
    Q_UNUSED(context);
    Q_UNUSED(channelName);
    co_return false;
}

} // namespace lunor::pin_dialog
