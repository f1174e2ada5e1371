#include "screens/signin/signin_qml_types.h"

#include "providers/auth_provider.h"
#include "screens/signin/login_state.h"
#include "screens/signin/onboarding_state.h"
#include "screens/signin/pin_prompt_state.h"
#include "screens/signin/qr_code_item.h"
#include "screens/signin/qr_show_state.h"

#include <QQmlEngine>

namespace lunor {

namespace {
constexpr const char *kUri = "Lunor";
constexpr int kMajor = 1;
constexpr int kMinor = 0;
} // namespace

void registerSignInQmlTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    qmlRegisterSingletonInstance(kUri, kMajor, kMinor, "AuthProvider", &AuthProvider::instance());
    qmlRegisterType<LoginState>(kUri, kMajor, kMinor, "LoginState");
    qmlRegisterType<OnboardingScreenState>(kUri, kMajor, kMinor, "OnboardingScreenState");
    qmlRegisterType<PinPromptState>(kUri, kMajor, kMinor, "PinPromptState");
    qmlRegisterType<QrShowScreenState>(kUri, kMajor, kMinor, "QrShowScreenState");
    qmlRegisterType<QrCodeItem>(kUri, kMajor, kMinor, "QrCodeItem");
}

} // namespace lunor
