#pragma once
// Opening a series' page from a rail (started, not awaited).

#include "services/sablewave_records.h"

class QObject;

namespace lunor::series_screen {

// Opens the page of `series` over the screen of `context`.
void openSeries(QObject *context, SwSeries series);

} // namespace lunor::series_screen
