#pragma once
// The parental PIN question asked before a locked live channel plays.

#include <QCoroTask>
#include <QString>

class QObject;

namespace lunor::ui {
class Route;
}

namespace lunor::pin_dialog {

// Shows the modal "Channel Locked" question over the navigator of `context`'s screen and
// answers true only when the entered PIN matched the stored one; Cancel, Escape/Back or a
// tap on the barrier answer false. The caller decides whether to ask (parental control on
// and the channel locked) and goes on only on true while its screen is still shown.
QCoro::Task<bool> promptParentalPin(QObject *context, QString channelName);

// The question's popup route (barrier 0xCC000000; Back and the barrier answer false).
ui::Route *makePinRoute(const QString &channelName);

} // namespace lunor::pin_dialog
