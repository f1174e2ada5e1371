#include "screens/series/series_screen.h"

#include "platform/ui/navigator.h"

namespace lunor::series_screen {

// Until the series page exists, the series catalogue opens.
void openSeries(QObject *, SwSeries)
{
    ui::Navigator::instance().pushNamed(QStringLiteral("/series"));
}

} // namespace lunor::series_screen
