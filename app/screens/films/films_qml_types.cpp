#include "screens/films/films_qml_types.h"

#include "screens/films/visible_films_model.h"
#include "screens/films/vods_state.h"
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
    qmlRegisterType<VodsState>(uri, 1, 0, "VodsState");
    qmlRegisterUncreatableType<VisibleFilmsModel>(uri, 1, 0, "VisibleFilmsModel", QStringLiteral("made by VodsState"));
    qmlRegisterType<SeriesScreenState>(uri, 1, 0, "SeriesScreenState");
    qmlRegisterType<SeriesPageState>(uri, 1, 0, "SeriesPageState");
    qmlRegisterUncreatableType<SeriesGridModel>(uri, 1, 0, "SeriesGridModel",
                                                QStringLiteral("made by SeriesScreenState"));
}

} // namespace lunor
