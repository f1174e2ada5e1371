/*
 * Passes the series to the awaitable overload on the application's navigator and detaches the
 * resulting task.
 */
#include "screens/series/series_screen.h"

#include "platform/ui/navigator.h"
#include "screens/series/series_screen_state.h"
#include "utils/async.h"

namespace lunor::series_screen {

void openSeries(QObject *, SwSeries series)
{
    detach(openSeries(ui::Navigator::instance(), std::move(series)), "series page");
}

} // namespace lunor::series_screen
