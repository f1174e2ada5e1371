#pragma once
// SplashGateState: the start-up decision of the application's first screen.
//
// Created with the gate's view, it settles the session once: a stored token that does
// not decode into panel credentials is removed (the service is not told); a remaining
// token starts a forced profile refresh in the background (its failures are ignored:
// a rejected session reaches the session guard); then the gate shows, in its own
// place, the onboarding pages (first run), Discover (a token is stored) or the
// sign-in screen. An empty token counts as none at every step. While the decision
// waits the view shows the logo fading in; there is no minimum display time.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

namespace lunor {

class SplashGateState : public QObject
{
    Q_OBJECT
    // null while undecided; true shows Discover, false the sign-in screen.
    Q_PROPERTY(QVariant loggedIn READ loggedInValue NOTIFY decisionChanged)
    Q_PROPERTY(bool showOnboarding READ showOnboarding NOTIFY decisionChanged)
    // The screen shown in the gate's place: "OnboardingScreen", "DiscoverScreen",
    // "Login", or empty while the splash is shown.
    Q_PROPERTY(QString shownScreen READ shownScreen NOTIFY decisionChanged)
    // The view of the shown screen and its initial properties.
    Q_PROPERTY(QUrl shownSource READ shownSource NOTIFY decisionChanged)
    Q_PROPERTY(QVariantMap shownProperties READ shownProperties NOTIFY decisionChanged)
    // The splash's fade: its length and the scale it grows from.
    Q_PROPERTY(int fadeMs READ fadeMs CONSTANT)
    Q_PROPERTY(qreal startScale READ startScale CONSTANT)

public:
    static constexpr int kFadeMs = 800;
    static constexpr qreal kStartScale = 0.85;

    // What the decision reads and calls; the defaults are the application's services.
    struct Services
    {
        std::function<std::optional<QString>()> readToken;   // the stored session token
        std::function<bool()> storedTokenDecodes;             // it names panel credentials
        std::function<QCoro::Task<>()> signOutQuietly;        // logout clean-up, service not told
        std::function<void()> refreshProfile;                 // forced, in the background
        std::function<bool()> seenOnboarding;
    };
    static Services applicationServices();

    // Starts the decision at once (it is not awaited).
    explicit SplashGateState(QObject *parent = nullptr);
    SplashGateState(Services services, QObject *parent = nullptr);
    ~SplashGateState() override;

    std::optional<bool> loggedIn() const { return m_loggedIn; }
    bool showOnboarding() const { return m_showOnboarding; }
    bool decided() const { return m_showOnboarding || m_loggedIn.has_value(); }
    QString shownScreen() const;
    QUrl shownSource() const;
    QVariantMap shownProperties() const;
    int fadeMs() const { return kFadeMs; }
    qreal startScale() const { return kStartScale; }

    // The onboarding pages stored their mark and are done: the gate decides again from
    // the stored token.
    Q_INVOKABLE void onboardingDone();

Q_SIGNALS:
    void decisionChanged();

private:
    QCoro::Task<> checkAuth();
    QVariant loggedInValue() const;
    static bool hasToken(const std::optional<QString> &token);

    Services m_services;
    std::optional<bool> m_loggedIn;
    bool m_showOnboarding = false;
};

} // namespace lunor
