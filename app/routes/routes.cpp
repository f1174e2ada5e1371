#include "routes/routes.h"

#include "platform/ui/navigator.h"

#include <QFile>

namespace lunor::routes {

namespace {

RouteEntry page(const char *name, const char *screen)
{
    return {QString::fromLatin1(name), QString::fromLatin1(screen), Kind::Page, SlideDirection::right};
}

RouteEntry slide(const char *name, const char *screen, SlideDirection d)
{
    return {QString::fromLatin1(name), QString::fromLatin1(screen), Kind::Slide, d};
}

ScreenEntry placeholder(const char *screen, const char *title, const char *kicker)
{
    return {QString::fromLatin1(screen), QString::fromUtf8(title), QString::fromUtf8(kicker), QUrl()};
}

// A screen whose view lives at `view` (a path inside the Lunor module). Until the module
// holds that view, the screen opens as its placeholder.
ScreenEntry screen(const char *screen, const char *title, const char *kicker, const char *view)
{
    return {QString::fromLatin1(screen), QString::fromUtf8(title), QString::fromUtf8(kicker),
            QUrl(QStringLiteral("qrc:/Lunor/") + QString::fromLatin1(view))};
}

bool isBuilt(const ScreenEntry &s)
{
    return !s.source.isEmpty() && QFile::exists(QLatin1Char(':') + s.source.path());
}

} // namespace

const QList<RouteEntry> &table()
{
    static const QList<RouteEntry> entries{
        page("/ad", "Ad"),
        slide("/home", "Home", SlideDirection::right),
        page("/discover", "DiscoverScreen"),
        page("/login", "Login"),
        slide("/epg", "EpgGuide", SlideDirection::up),
        slide("/search", "SearchScreen", SlideDirection::up),
        slide("/recently-watched", "RecentlyWatchedScreen", SlideDirection::right),
        slide("/settings", "SettingsScreen", SlideDirection::up),
        slide("/subscription", "AccountScreen", SlideDirection::right),
        slide("/parental-controls", "ParentalControlsScreen", SlideDirection::right),
        slide("/data-usage", "DataUsageScreen", SlideDirection::up),
        slide("/series", "SeriesScreen", SlideDirection::right),
        slide("/reminders", "RemindersScreen", SlideDirection::right),
    };
    return entries;
}

const RouteEntry &fallbackEntry()
{
    static const RouteEntry login = page("", "Login");
    return login;
}

const RouteEntry &entryFor(const QString &name)
{
    for (const RouteEntry &e : table()) {
        if (e.name == name)
            return e;
    }
    return fallbackEntry();
}

const QList<ScreenEntry> &screens()
{
    static const QList<ScreenEntry> entries{
        screen("SplashGate", "Lunor Live", "WELCOME", "screens/splash/splash_gate.qml"),
        screen("OnboardingScreen", "Welcome", "GETTING STARTED", "screens/signin/onboarding_screen.qml"),
        screen("Ad", "Hub", "LUNOR", "screens/hub/hub_screen.qml"),
        screen("Home", "Home", "LIVE & FILMS", "screens/home/home.qml"),
        screen("DiscoverScreen", "Discover", "TONIGHT", "screens/discover/discover_screen.qml"),
        screen("Login", "Sign in", "ACCOUNT", "screens/signin/login_screen.qml"),
        screen("EpgGuide", "TV Guide", "PROGRAM GUIDE", "screens/guide/epg_guide.qml"),
        screen("SearchScreen", "Search", "FIND", "screens/search/search_screen.qml"),
        screen("RecentlyWatchedScreen", "Recently Watched", "HISTORY", "screens/recent/recently_watched_screen.qml"),
        screen("SettingsScreen", "Settings", "PREFERENCES", "screens/settings/settings_screen.qml"),
        screen("AccountScreen", "My account", "ACCOUNT", "screens/account/account_screen.qml"),
        screen("ParentalControlsScreen", "Parental controls", "SAFETY", "screens/parental/parental_controls_screen.qml"),
        screen("DataUsageScreen", "Data usage", "USAGE", "screens/data_usage/data_usage_screen.qml"),
        screen("SeriesScreen", "Series", "SERIES", "screens/series/series_screen.qml"),
        screen("RemindersScreen", "Reminders", "SCHEDULED", "screens/reminders/reminders_screen.qml"),
    };
    return entries;
}

QStringList placeholderScreens()
{
    QStringList out;
    for (const ScreenEntry &s : screens()) {
        if (!isBuilt(s))
            out.append(s.screen);
    }
    return out;
}

namespace {
const ScreenEntry *screenEntry(const QString &screen)
{
    for (const ScreenEntry &s : screens()) {
        if (s.screen == screen)
            return &s;
    }
    return nullptr;
}
} // namespace

QUrl sourceFor(const QString &screen)
{
    const ScreenEntry *s = screenEntry(screen);
    return s && isBuilt(*s) ? s->source : kPlaceholderSource;
}

QVariantMap propertiesFor(const QString &screen, const QString &name)
{
    const ScreenEntry *s = screenEntry(screen);
    if (!s || isBuilt(*s))
        return {};
    return {{QStringLiteral("screen"), screen},
            {QStringLiteral("title"), s->title},
            {QStringLiteral("kicker"), s->kicker},
            {QStringLiteral("routeName"), name}};
}

ui::Route *onGenerateRoute(const QString &name)
{
    const RouteEntry &e = entryFor(name);
    const QUrl source = sourceFor(e.screen);
    const QVariantMap props = propertiesFor(e.screen, name);
    if (e.kind == Kind::Slide)
        return makeCinemaSlideRoute(source, props, e.direction, e.screen);
    return makeCinemaPageRoute(source, props, e.screen);
}

ui::Route *firstRoute()
{
    const QString screen = QStringLiteral("SplashGate");
    ui::Route::Spec spec;
    spec.source = sourceFor(screen);
    spec.properties = propertiesFor(screen, QString());
    spec.transition = ui::Route::Transition::None;
    spec.enterMs = 0;
    spec.exitMs = 0;
    spec.screen = screen;
    return new ui::Route(std::move(spec));
}

void install(ui::Navigator &navigator)
{
    navigator.setRouteFactory([](const QString &name) { return onGenerateRoute(name); });
}

} // namespace lunor::routes
