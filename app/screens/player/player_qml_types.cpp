#include "screens/player/player_qml_types.h"

namespace lunor {

void registerPlayerQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
}

} // namespace lunor
