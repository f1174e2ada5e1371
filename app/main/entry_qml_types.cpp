#include "main/entry_qml_types.h"

#include "focusNodes/controller.h"
#include "main/alert_dialog.h"
#include "main/startup.h"
#include "providers/connectivity_notifier.h"
#include "providers/list_provider.h"
#include "providers/local_storage_notifier.h"
#include "providers/profile_provider.h"
#include "providers/vod_provider.h"
#include "screens/splash/splash_gate_state.h"
#include "services/favourites.h"

#include <QQmlEngine>

namespace lunor::main {

void registerEntryQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    constexpr const char *uri = "Lunor";
    // The notifiers in the order the view tree has them (the sign-in form's model and
    // the aspect-ratio model come with their own registrations).
    qmlRegisterSingletonInstance(uri, 1, 0, "ListProvider", &ListProvider::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "VodProvider", &VodProvider::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "ProfileProvider", &ProfileProvider::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "ConnectivityNotifier", &ConnectivityNotifier::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "LocalStorageNotifier", &LocalStorageNotifier::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "Favourites", &Favourites::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "Controller", &Controller::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "StartupFailure", &StartupFailure::instance());
    qmlRegisterType<SplashGateState>(uri, 1, 0, "SplashGateState");
    qmlRegisterType<AlertDialogState>(uri, 1, 0, "AlertDialogState");
}

} // namespace lunor::main
