#pragma once
// TV detection: whether the device is a television. The first call looks (on this
// platform the answer is always no), stores the answer in the shared navigation state
// (Controller::isTv) and yields it; every later call yields the stored answer without
// looking again.

#include <QCoroTask>

namespace lunor::tv_detection {

QCoro::Task<bool> detectTV();
// How many times the device was actually examined (tests).
int examinations();
// Forgets the earlier answer (tests).
void resetForTests();

} // namespace lunor::tv_detection
