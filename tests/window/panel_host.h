// What the window hosts that run the application against a test panel share: the
// application pointed at the panel and signed in as its edge-case account.
#pragma once

#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "utils/async.h"
#include "utils/http.h"
#include "widgets/video/mpv_engine.h"

#include "platform/preferences.h"
#include "platform/registry.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace lunor::test::window {

// Trusts the panel's certificate (HTTP client and player), takes its origin, and signs
// in as the edge-case account with an in-memory secure store and the SQLite preferences.
// False when the origin is refused.
inline bool signInAgainst(const test::TestPanel &panel)
{
    HttpClient::setTestCaFile(QString::fromStdString(panel.caPath()));
    MpvEngine::setTestCaFile(QString::fromStdString(panel.caPath()));
    if (!SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel.httpsOrigin()))))
        return false;
    platform::Registry::instance().provide<platform::SecureStore>(std::make_shared<test::MemorySecureStore>());
    platform::Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
    blockingWait(LocalStorage::init());
    blockingWait(LocalStorage::setToken(
        SablewaveBackend::token(QString::fromLatin1(test::kEdgeUser), QString::fromLatin1(test::kEdgePassword))));
    return true;
}

} // namespace lunor::test::window
