#include "screens/account/account_qml_types.h"

#include "screens/account/account_state.h"
#include "screens/account/qr_scan_state.h"
#include "screens/data_usage/data_usage_state.h"
#include "screens/hub/hub_state.h"
#include "screens/parental/parental_state.h"
#include "screens/settings/settings_state.h"
#include "utils/qml_module.h"
#include "widgets/watchers/sablewave_watcher.h"

#include <utility>

namespace lunor {

void registerAccountQmlTypes()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;

    qml_module::addType<AccountScreenState>("AccountScreenState");
    qml_module::addType<QrScanScreenState>("QrScanScreenState");
    qml_module::addType<SettingsScreenState>("SettingsScreenState");
    qml_module::addType<ParentalControlsScreenState>("ParentalControlsScreenState");
    qml_module::addType<SetPinDialogState>("SetPinDialogState");
    qml_module::addType<DataUsageScreenState>("DataUsageScreenState");
    qml_module::addType<AdState>("AdState");
    qml_module::addType<SablewaveWatcherState>("SablewaveWatcherState");
}

} // namespace lunor
