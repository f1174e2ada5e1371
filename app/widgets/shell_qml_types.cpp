#include "widgets/shell_qml_types.h"

#include "platform/ui/focus_scroll.h"
#include "platform/ui/input_mode.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "platform/ui/painted_items.h"
#include "platform/ui/route_frame.h"

#include <QQmlEngine>

namespace lunor {

namespace {
constexpr const char *kUri = "Lunor";
constexpr int kMajor = 1;
constexpr int kMinor = 0;
} // namespace

void registerShellQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    qmlRegisterSingletonInstance(kUri, kMajor, kMinor, "Navigator", &ui::Navigator::instance());
    qmlRegisterSingletonInstance(kUri, kMajor, kMinor, "InputMode", &ui::InputMode::instance());
    qmlRegisterSingletonInstance(kUri, kMajor, kMinor, "AppLifecycle", &ui::AppLifecycle::instance());
    qmlRegisterSingletonInstance(kUri, kMajor, kMinor, "FocusScroll", &ui::FocusScroll::instance());
    qmlRegisterUncreatableType<ui::Route>(kUri, kMajor, kMinor, "Route",
                                          QStringLiteral("Routes come from the route table and the dialog helpers"));
    qmlRegisterType<ui::RouteFrameItem>(kUri, kMajor, kMinor, "RouteFrame");
    qmlRegisterType<ui::GradientRect>(kUri, kMajor, kMinor, "GradientRect");
    qmlRegisterType<ui::RadialGlow>(kUri, kMajor, kMinor, "RadialGlow");
    qmlRegisterType<ui::BoxShadow>(kUri, kMajor, kMinor, "BoxShadow");
}

} // namespace lunor
