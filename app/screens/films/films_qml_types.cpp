#include "screens/films/films_qml_types.h"

#include "screens/series/series_page_state.h"
#include "screens/series/series_screen_state.h"

#include <QQmlEngine>

namespace lunor {

void registerFilmsQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    constexpr const char *uri = "Lunor";
    qmlRegisterType<SeriesScreenState>(uri, 1, 0, "SeriesScreenState");
    qmlRegisterType<SeriesPageState>(uri, 1, 0, "SeriesPageState");
    qmlRegisterUncreatableType<SeriesGridModel>(uri, 1, 0, "SeriesGridModel",
                                                QStringLiteral("made by SeriesScreenState"));
}

} // namespace lunor
