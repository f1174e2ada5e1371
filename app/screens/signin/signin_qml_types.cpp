#include "screens/signin/signin_qml_types.h"

#include "providers/auth_provider.h"
#include "screens/signin/login_state.h"
#include "screens/signin/onboarding_state.h"
#include "screens/signin/pin_prompt_state.h"
#include "screens/signin/qr_code_item.h"
#include "screens/signin/qr_show_state.h"
#include "utils/qml_module.h"

#include <utility>

namespace lunor {

void registerSignInQmlTypes()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;

    qml_module::addSingleton("AuthProvider", &AuthProvider::instance());
    qml_module::addType<LoginState>("LoginState");
    qml_module::addType<OnboardingScreenState>("OnboardingScreenState");
    qml_module::addType<PinPromptState>("PinPromptState");
    qml_module::addType<QrShowScreenState>("QrShowScreenState");
    qml_module::addType<QrCodeItem>("QrCodeItem");
}

} // namespace lunor
