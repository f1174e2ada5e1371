#pragma once
// AdState: the hub's three cards, "Start Watching", "Profile" and "Logout", chosen with
// Left, Right and a select key (or a tap). The position lives in the shared navigation
// state (Controller::currentFocusNodeOnAds) and starts at 0.
//
// Logout by key opens sign-in at once and lets the clean-up run; by tap it waits for the
// clean-up first. Either way sign-in replaces the whole stack.

#include "platform/ui/keys.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace lunor::ui {
class Navigator;
}

namespace lunor {

class AdState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int position READ position NOTIFY positionChanged)

public:
    static constexpr int kCards = 3;
    enum Card { StartWatching = 0, Profile = 1, Logout = 2 };
    Q_ENUM(Card)

    using CleanupFn = std::function<QCoro::Task<>()>;
    using ProfileFn = std::function<QCoro::Task<>()>;

    explicit AdState(QObject *parent = nullptr);
    ~AdState() override;

    void setNavigator(ui::Navigator *navigator) { m_navigator = navigator; }
    void setCleanup(CleanupFn fn) { m_cleanup = std::move(fn); }
    void setProfileFetch(ProfileFn fn) { m_profile = std::move(fn); }

    int position() const;

    // The hub started: position 0; the profile is fetched without waiting.
    Q_INVOKABLE void start();
    bool handleKey(const ui::KeyInput &key);
    Q_INVOKABLE bool handleKeyEvent(QObject *keyEvent);
    // A tap on the card at `index`.
    Q_INVOKABLE void tap(int index);

    void goToMode();
    void showProfile();
    // Logout by tap (awaitable for tests).
    QCoro::Task<> logoutAndWait();
    void logoutAtOnce();

Q_SIGNALS:
    void positionChanged();

private:
    ui::Navigator &navigator() const;
    void act(int card);

    ui::Navigator *m_navigator = nullptr;
    CleanupFn m_cleanup;
    ProfileFn m_profile;
};

} // namespace lunor
