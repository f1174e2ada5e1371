#include "main/session_revoked.h"

#include "main/alert_dialog.h"
#include "platform/ui/navigator.h"
#include "services/local_storage.h"
#include "services/session.h"
#include "services/session_guard.h"
#include "utils/async.h"

namespace lunor::main {

RevocationHooks applicationRevocationHooks()
{
    RevocationHooks hooks;
    hooks.readToken = [] { return LocalStorage::getToken(); };
    hooks.signOutQuietly = [] { return session::logoutCleanup(false); };
    hooks.navigator = [] { return ui::Navigator::app(); };
    return hooks;
}

QCoro::Task<> onSessionRevoked(RevocationHooks hooks)
{
    const std::optional<QString> token = hooks.readToken();
    const bool hadToken = token && !token->isEmpty();
    co_await hooks.signOutQuietly();
    if (!hadToken)
        co_return;
    ui::Navigator *navigator = hooks.navigator();
    if (!navigator)
        co_return;
    navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
    showAlert(*navigator, QString::fromUtf8(kSignedOutTitle), QString::fromUtf8(kSignedOutMessage));
}

void watchSessionRevocation()
{
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    QObject::connect(&SessionGuard::instance(), &SessionGuard::revokedChanged, &SessionGuard::instance(),
                     [] { detach(onSessionRevoked(applicationRevocationHooks()), "session revoked"); });
}

} // namespace lunor::main
