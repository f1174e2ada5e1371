#include "screens/signin/signin_qml_types.h"

namespace lunor {

void registerSignInQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
}

} // namespace lunor
