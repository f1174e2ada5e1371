#include "screens/account/account_qml_types.h"

#include "screens/account/account_state.h"
#include "screens/account/qr_scan_state.h"
#include "screens/data_usage/data_usage_state.h"
#include "screens/hub/hub_state.h"
#include "screens/parental/parental_state.h"
#include "screens/settings/settings_state.h"
#include "widgets/watchers/sablewave_watcher.h"

#include <QQmlEngine>

namespace lunor {

void registerAccountQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    constexpr const char *uri = "Lunor";
    qmlRegisterType<AccountScreenState>(uri, 1, 0, "AccountScreenState");
    qmlRegisterType<QrScanScreenState>(uri, 1, 0, "QrScanScreenState");
    qmlRegisterType<SettingsScreenState>(uri, 1, 0, "SettingsScreenState");
    qmlRegisterType<ParentalControlsScreenState>(uri, 1, 0, "ParentalControlsScreenState");
    qmlRegisterType<SetPinDialogState>(uri, 1, 0, "SetPinDialogState");
    qmlRegisterType<DataUsageScreenState>(uri, 1, 0, "DataUsageScreenState");
    qmlRegisterType<AdState>(uri, 1, 0, "AdState");
    qmlRegisterType<SablewaveWatcherState>(uri, 1, 0, "SablewaveWatcherState");
}

} // namespace lunor
