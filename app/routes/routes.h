#pragma once
// The route table: named destinations and the screens they open.
//
// Names are compared exactly (case and trailing slash count); any other name, the empty
// one included, opens the sign-in screen with the page transition. Every screen of the
// table is built without arguments. Generated routes carry no name.
//
// Screens that later work delivers are placeholders until then: a page with the
// screen's header and the route name that opened it.

#include "theme/page_transitions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace lunor::ui {
class Navigator;
class Route;
}

namespace lunor::routes {

enum class Kind { Page, Slide };

struct RouteEntry
{
    QString name;     // "/home"
    QString screen;   // "Home"
    Kind kind = Kind::Page;
    SlideDirection direction = SlideDirection::right; // for Slide
};

struct ScreenEntry
{
    QString screen;   // "Home"
    QString title;    // what its placeholder's header says
    QString kicker;
    QUrl source;      // its view; the placeholder opens until the module holds it
};

// The named routes, in table order.
const QList<RouteEntry> &table();
// The entry for the sign-in screen, used for every unknown name.
const RouteEntry &fallbackEntry();
// The entry `name` resolves to (the sign-in entry for unknown names).
const RouteEntry &entryFor(const QString &name);

// Every screen the shell can open by name or as its first screen.
const QList<ScreenEntry> &screens();
// The screens that are still placeholders.
QStringList placeholderScreens();
// The view that shows `screen` and its initial properties for a route opened as `name`.
QUrl sourceFor(const QString &screen);
QVariantMap propertiesFor(const QString &screen, const QString &name);

// The route of the application's first screen (the splash gate).
ui::Route *firstRoute();

// routes.onGenerateRoute: a new route for `name`.
ui::Route *onGenerateRoute(const QString &name);

// Makes `navigator` build its named routes from this table.
void install(ui::Navigator &navigator);

inline const QUrl kPlaceholderSource{QStringLiteral("qrc:/Lunor/routes/placeholder_screen.qml")};

} // namespace lunor::routes
