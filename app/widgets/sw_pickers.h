#pragma once
// The pickers of the live screens.

#include <QCoroTask>

class QObject;

namespace lunor::sw_pickers {

// The modal "Channel categories" dialog over `context`'s screen; true when it left
// Controller.selectedLiveCategoryId with another value than it had when it opened.
QCoro::Task<bool> showLiveCategoryPicker(QObject *context);

} // namespace lunor::sw_pickers
