#include "screens/films/films_qml_types.h"

#include "screens/films/visible_films_model.h"
#include "screens/films/vods_state.h"
#include "screens/series/series_page_state.h"
#include "screens/series/series_screen_state.h"
#include "utils/qml_module.h"

#include <utility>

namespace lunor {

void registerFilmsQmlTypes()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    qml_module::addType<VodsState>("VodsState");
    qml_module::addUncreatable<VisibleFilmsModel>("VisibleFilmsModel", QStringLiteral("made by VodsState"));
    qml_module::addType<SeriesScreenState>("SeriesScreenState");
    qml_module::addType<SeriesPageState>("SeriesPageState");
    qml_module::addUncreatable<SeriesGridModel>("SeriesGridModel", QStringLiteral("made by SeriesScreenState"));
}

} // namespace lunor
