#pragma once
// Registers the sign-in screens (form, QR code, parental PIN prompt, onboarding) and
// their state with QML (module "Lunor", version 1.0). Call once, before the first view
// loads (the entry routine and test hosts do); later calls do nothing.

namespace lunor {

void registerSignInQmlTypes();

} // namespace lunor
