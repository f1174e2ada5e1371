#pragma once
// Catch-up from a programme entry: the tap flow of the programme lists.

#include "model/list.h"

#include <QCoroTask>

#include <functional>

class QObject;

namespace lunor::sw_catchup {

// The tap on a guide entry of `channel`: true when the entry offered catch-up and the
// tap was handled (archive playback, or the start-over choice whose "Watch live" runs
// `watchLive`), false when it offers none and nothing happened.
QCoro::Task<bool> catchupTap(QObject *context, ListModelPtr channel, EPG entry, std::function<void()> watchLive);

} // namespace lunor::sw_catchup
