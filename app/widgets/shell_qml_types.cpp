#include "widgets/shell_qml_types.h"

#include "platform/ui/directional_focus.h"
#include "platform/ui/focus_scroll.h"
#include "platform/ui/input_mode.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "platform/ui/painted_items.h"
#include "platform/ui/route_frame.h"

#include "providers/aspect_ratio_provider.h"
#include "theme/app_theme.h"
#include "theme/app_type.h"
#include "theme/responsive.h"
#include "utils/remote_keys.h"
#include "screens/home/home_qml_types.h"
#include "widgets/back_exit_guard_state.h"
#include "widgets/focus_kit.h"
#include "widgets/offline_state.h"
#include "widgets/shell_assets.h"
#include "widgets/snack_bars.h"

#include <QQmlEngine>

namespace lunor {

namespace {
constexpr const char *kUri = "Lunor";
constexpr int kMajor = 1;
constexpr int kMinor = 0;

// A process-wide object as a singleton of every QML engine (a second view with an engine
// of its own sees the same object; the engines never delete it).
template<class T>
void registerSharedSingleton(const char *uri, int major, int minor, const char *name, T *instance)
{
    qmlRegisterSingletonType<T>(uri, major, minor, name, [instance](QQmlEngine *, QJSEngine *) -> QObject * {
        QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
        return instance;
    });
}
} // namespace

void registerShellQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    registerSharedSingleton(kUri, kMajor, kMinor, "Navigator", &ui::Navigator::instance());
    registerSharedSingleton(kUri, kMajor, kMinor, "InputMode", &ui::InputMode::instance());
    registerSharedSingleton(kUri, kMajor, kMinor, "AppLifecycle", &ui::AppLifecycle::instance());
    registerSharedSingleton(kUri, kMajor, kMinor, "FocusScroll", &ui::FocusScroll::instance());
    qmlRegisterUncreatableType<ui::Route>(kUri, kMajor, kMinor, "Route",
                                          QStringLiteral("Routes come from the route table and the dialog helpers"));
    qmlRegisterType<ui::RouteFrameItem>(kUri, kMajor, kMinor, "RouteFrame");
    qmlRegisterUncreatableType<ui::DirectionalFocus>(kUri, kMajor, kMinor, "DirectionalFocus",
                                                     QStringLiteral("DirectionalFocus names an item's neighbours"));
    qmlRegisterType<ui::GradientRect>(kUri, kMajor, kMinor, "GradientRect");
    qmlRegisterType<ui::RadialGlow>(kUri, kMajor, kMinor, "RadialGlow");
    qmlRegisterType<ui::BoxShadow>(kUri, kMajor, kMinor, "BoxShadow");

    qRegisterMetaType<TextStyle>();
    registerSharedSingleton(kUri, kMajor, kMinor, "AppTheme", &AppTheme::instance());
    registerSharedSingleton(kUri, kMajor, kMinor, "AppType", &AppType::instance());
    registerSharedSingleton(kUri, kMajor, kMinor, "Responsive", &Responsive::instance());
    registerSharedSingleton(kUri, kMajor, kMinor, "RemoteKeys", &RemoteKeys::instance());
    registerSharedSingleton(kUri, kMajor, kMinor, "FocusKit", &FocusKit::instance());
    registerSharedSingleton(kUri, kMajor, kMinor, "SnackBars", &SnackBars::instance());
    registerSharedSingleton(kUri, kMajor, kMinor, "AspectRatioProvider", &AspectRatioProvider::instance());
    registerSharedSingleton(kUri, kMajor, kMinor, "ShellAssets", &ShellAssets::instance());
    registerSharedSingleton(kUri, kMajor, kMinor, "OfflineState", &OfflineState::instance());
    qmlRegisterType<BackExitGuardState>(kUri, kMajor, kMinor, "BackExitGuardState");
    registerSharedViewQmlTypes();
}

} // namespace lunor
