#include "screens/player/player_qml_types.h"

#include "screens/player/player_state.h"

#include <QQmlEngine>

namespace lunor {

void registerPlayerQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qmlRegisterType<PlayerState>("Lunor", 1, 0, "PlayerState");
}

} // namespace lunor
