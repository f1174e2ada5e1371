#include "screens/hub/hub_state.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "services/catalog_repository.h"
#include "services/session.h"
#include "utils/async.h"
#include "utils/log.h"
#include "utils/remote_keys.h"

#include <QPointer>

namespace lunor {

namespace {
const QString kHome = QStringLiteral("/home");
const QString kAccount = QStringLiteral("/subscription");
const QString kLogin = QStringLiteral("/login");
} // namespace

AdState::AdState(QObject *parent)
    : QObject(parent)
    , m_cleanup([] { return session::logoutCleanup(true); })
    , m_profile([]() -> QCoro::Task<> { co_await CatalogRepository::profile(); })
{
    connect(&Controller::instance(), &Controller::currentFocusNodeOnAdsChanged, this, &AdState::positionChanged);
}

AdState::~AdState() = default;

ui::Navigator &AdState::navigator() const
{
    return m_navigator ? *m_navigator : ui::Navigator::instance();
}

int AdState::position() const
{
    return Controller::instance().currentFocusNodeOnAds();
}

void AdState::start()
{
    Controller::instance().setCurrentFocusNodeOnAds(0);
    auto fetch = [](ProfileFn profile) -> QCoro::Task<> {
        try {
            co_await profile();
        } catch (const std::exception &e) {
            qCDebug(lcApp).noquote() << "Profile fetch error:" << e.what();
        }
    };
    detach(fetch(m_profile), "Hub profile");
}

bool AdState::handleKey(const ui::KeyInput &key)
{
    using ui::LogicalKey;
    if (!key.isDown())
        return false;
    const int p = position();
    if (key.key == LogicalKey::Right) {
        Controller::instance().setCurrentFocusNodeOnAds(((p % kCards) + kCards + 1) % kCards);
        return true;
    }
    if (key.key == LogicalKey::Left) {
        Controller::instance().setCurrentFocusNodeOnAds(((p % kCards) + kCards + 2) % kCards);
        return true;
    }
    if (remote_keys::isSelectKey(key.key)) {
        const int card = p < 0 ? 0 : p % kCards;
        if (card == Logout)
            logoutAtOnce();
        else
            act(card);
        return true;
    }
    return false;
}

bool AdState::handleKeyEvent(QObject *keyEvent)
{
    const auto key = ui::normaliseQuickKey(keyEvent, true);
    return key && handleKey(*key);
}

void AdState::tap(int index)
{
    if (index == Logout)
        detach(logoutAndWait(), "Logout");
    else
        act(index);
}

void AdState::act(int card)
{
    if (card == StartWatching)
        goToMode();
    else if (card == Profile)
        showProfile();
}

void AdState::goToMode()
{
    Controller::instance().setLiveMode(true);
    navigator().pushNamed(kHome);
}

void AdState::showProfile()
{
    navigator().pushNamed(kAccount);
}

QCoro::Task<> AdState::logoutAndWait()
{
    QPointer<AdState> self(this);
    QPointer<ui::Navigator> nav(&navigator());
    co_await m_cleanup();
    if (!self || !nav)
        co_return;
    nav->pushNamedAndRemoveAll(kLogin);
}

void AdState::logoutAtOnce()
{
    detach(m_cleanup(), "Logout");
    navigator().pushNamedAndRemoveAll(kLogin);
}

} // namespace lunor
