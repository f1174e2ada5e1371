#include "screens/splash/splash_gate_state.h"

#include "routes/routes.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "services/session.h"
#include "utils/async.h"

namespace lunor {

SplashGateState::Services SplashGateState::applicationServices()
{
    Services s;
    s.readToken = [] { return LocalStorage::getToken(); };
    s.storedTokenDecodes = [] { return SablewaveBackend::currentCreds().has_value(); };
    s.signOutQuietly = [] { return session::logoutCleanup(false); };
    s.refreshProfile = [] { detach(CatalogRepository::profile(true), "start-up profile refresh"); };
    s.seenOnboarding = [] { return LocalStorage::hasSeenOnboarding(); };
    return s;
}

SplashGateState::SplashGateState(QObject *parent)
    : SplashGateState(applicationServices(), parent)
{
}

SplashGateState::SplashGateState(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    detach(checkAuth(), "start-up decision");
}

SplashGateState::~SplashGateState() = default;

bool SplashGateState::hasToken(const std::optional<QString> &token)
{
    return token && !token->isEmpty();
}

QCoro::Task<> SplashGateState::checkAuth()
{
    QPointer<SplashGateState> self(this);
    // Copies: the state may be gone when the clean-up ends.
    const Services services = m_services;

    if (hasToken(services.readToken()) && !services.storedTokenDecodes()) {
        co_await services.signOutQuietly();
        if (!self)
            co_return;
    }
    const bool signedIn = hasToken(services.readToken());
    if (signedIn)
        services.refreshProfile();
    if (services.seenOnboarding()) {
        m_loggedIn = signedIn;
    } else {
        m_loggedIn.reset();
        m_showOnboarding = true;
    }
    emit decisionChanged();
}

void SplashGateState::onboardingDone()
{
    m_showOnboarding = false;
    m_loggedIn = hasToken(m_services.readToken());
    emit decisionChanged();
}

QString SplashGateState::shownScreen() const
{
    if (m_showOnboarding)
        return QStringLiteral("OnboardingScreen");
    if (m_loggedIn)
        return *m_loggedIn ? QStringLiteral("DiscoverScreen") : QStringLiteral("Login");
    return {};
}

QUrl SplashGateState::shownSource() const
{
    const QString screen = shownScreen();
    return screen.isEmpty() ? QUrl() : routes::sourceFor(screen);
}

QVariantMap SplashGateState::shownProperties() const
{
    const QString screen = shownScreen();
    return screen.isEmpty() ? QVariantMap() : routes::propertiesFor(screen, QString());
}

QVariant SplashGateState::loggedInValue() const
{
    return m_loggedIn ? QVariant(*m_loggedIn) : QVariant();
}

} // namespace lunor
