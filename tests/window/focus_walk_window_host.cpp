// The focus walker: every route of the route table opened as the program opens it,
// against the test panel, in a real window, and walked by keys alone.
//
//   focus_walk_window_host landscape DIR   every route at 1280x720
//   focus_walk_window_host phone DIR       every route at 390x844
//
// For each route:
// - on arrival the route holds key focus; where no control holds it yet, the first
//   arrow key (Down, or Right on a screen laid out in a row) lights one;
// - a breadth-first walk over the four arrows, from every place it reached, lights
//   every visible, enabled control that acts on select or a tap (a control is lit when
//   it holds active focus, or when a cursor of the screen points at it: the shell
//   controller's zones and selections, a tile's `cursor`, a card's `selected`);
// - after every key, focus is on something inside the top route, and an arrow with
//   nowhere to go leaves the route on top;
// - Back does what the route says (closes it back to Home, or asks before leaving, or
//   stays), and Home takes its keys again.
// The report names every control it could not reach; the controls the design keeps out
// of key reach are listed below with the reason, and so are the known gaps that are
// being mended (each still printed, without failing the run).

#include "focusNodes/controller.h"
#include "providers/list_provider.h"
#include "routes/routes.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/local_days.h"
#include "widgets/back_exit_guard_state.h"
#include "theme/page_transitions.h"
#include "widgets/video/mpv_engine.h"
#include "widgets/video_screen_android.h"

#include "platform/ui/navigator.h"
#include "platform/ui/route_frame.h"

#include "panel_host.h"
#include "window_host.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QTest>

#include <array>
#include <cstdio>
#include <deque>
#include <memory>

using namespace lunor;
using namespace lunor::test::window;

namespace {

enum class Shape { landscape, phone };

// What Back does on a route.
enum class BackRule {
    closesToHome, // the route closes and Home takes its keys again
    asksToLeave,  // the exit guard asks before the program ends; Back again keeps it
    stays,        // Back cannot leave the route
};

struct RouteRow
{
    const char *name;
    BackRule back;
};

// The route table, with what Back does on each. The order is the walk's.
const RouteRow kRoutes[] = {
    {"/home", BackRule::asksToLeave},
    {"/discover", BackRule::asksToLeave},
    {"/epg", BackRule::closesToHome},
    {"/search", BackRule::closesToHome},
    {"/recently-watched", BackRule::closesToHome},
    {"/settings", BackRule::closesToHome},
    {"/subscription", BackRule::closesToHome},
    {"/parental-controls", BackRule::closesToHome},
    {"/data-usage", BackRule::closesToHome},
    {"/series", BackRule::closesToHome},
    {"/reminders", BackRule::closesToHome},
    {"/ad", BackRule::stays},
    {"/login", BackRule::asksToLeave},
};

// A control the walk does not have to reach, and why.
struct Exemption
{
    const char *route;      // "" for every route
    const char *objectName; // an exact name, or a prefix ending in '*'
    const char *why;
};

// Controls the design keeps out of key reach.
const Exemption kExemptions[] = {
    {"", "quick*", "the More sheet's quick tiles take no focus"},
    {"", "channelMenu_*", "the channel row's context menu opens by a long press; favourites come "
                          "from a held select and locks from Parental Controls"},
    {"/reminders", "reminderCard_*", "the reminder cards take no focus (their remove control does)"},
    // Home's keys move between the channel list, the programme column and the rail only;
    // categories are reached through the rail's Categories entry.
    {"/home", "sourcePill*", "Home's source pills answer taps only"},
    {"/home", "categoryPill*", "Home's category pills answer taps only (the rail's Categories entry)"},
    {"/home", "livePreviewTile", "Home's preview answers taps only (select plays the channel)"},
    {"/home", "channelSearch*", "Home's channel search field answers taps only"},
};

// Known gaps: controls and routes the keys cannot reach yet. Each is still printed
// ("known gap"), without failing the run; the list is emptied as the gaps close.
const Exemption kKnownGaps[] = {
    {"/login", "signInButton", "sign-in: the walk does not get past the fields to the buttons"},
    {"/login", "phoneLink", "sign-in: the walk does not get past the fields to the buttons"},
    {"/login", "forgotLink", "sign-in: the walk does not get past the fields to the buttons"},
    {"/discover", "nav_home", "Discover: the rail's first entries from the content"},
    {"/discover", "nav_live", "Discover: the rail's first entries from the content"},
    {"/discover", "card_*", "Discover: a card scrolled above the page"},
    {"/discover", "genreTile_*", "Discover: the last genre tile on the phone layout"},
    {"/epg", "headerBack", "the guide's header Back, not always reached after the other routes"},
};

// Routes whose first arrow key lights nothing yet (known gaps, being mended).
const std::array<const char *, 0> kKnownFirstKeyGaps{};
// Routes whose arrows do not move yet (known gaps, being mended).
const std::array<const char *, 0> kKnownStuckRoutes{};
// Routes whose Back does not do what the route says yet (known gaps, being mended).
const std::array<const char *, 0> kKnownBackGaps{};
// Home does not take its keys again after a route over it closes (known gap, being
// mended: Home's key scope must take focus again).
constexpr bool kHomeKeysAfterBackIsAKnownGap = true;

bool nameMatches(const QString &name, const char *pattern)
{
    const QString p = QString::fromLatin1(pattern);
    if (p.endsWith(QLatin1Char('*')))
        return name.startsWith(p.chopped(1));
    return name == p;
}

const Exemption *findIn(const QString &route, const QString &objectName, const Exemption *begin, const Exemption *end)
{
    for (const Exemption *e = begin; e != end; ++e) {
        if ((!*e->route || route == QLatin1String(e->route)) && nameMatches(objectName, e->objectName))
            return e;
    }
    return nullptr;
}

bool listed(const char *const *begin, const char *const *end, const QString &route)
{
    for (auto p = begin; p != end; ++p) {
        if (route == QLatin1String(*p))
            return true;
    }
    return false;
}

// ---- the window's items -------------------------------------------------------------

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool usable(const QQuickItem *item)
{
    return item->isVisible() && item->isEnabled() && item->opacity() > 0.0 && item->width() > 0
        && item->height() > 0;
}

bool isFocusable(const QQuickItem *item)
{
    return item->activeFocusOnTab() && usable(item);
}

// An enabled tap handler or mouse area on the item.
bool takesTaps(const QQuickItem *item)
{
    if (item->inherits("QQuickMouseArea"))
        return item->isEnabled() && !item->parentItem()->inherits("QQuickLoader");
    for (QObject *child : item->children()) {
        if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool())
            return true;
    }
    return false;
}

ui::RouteFrameItem *frameOf(QQuickItem *root, ui::Route *route)
{
    if (!root)
        return nullptr;
    if (auto *frame = qobject_cast<ui::RouteFrameItem *>(root); frame && frame->route() == route)
        return frame;
    for (QQuickItem *child : root->childItems()) {
        if (auto *found = frameOf(child, route))
            return found;
    }
    return nullptr;
}

// Whether the item lies on a page a pager does not show (a carousel shows one page).
bool onHiddenPage(QQuickItem *item)
{
    const QPointF centre = sceneRect(item).center();
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickListView") && p->property("highlightRangeMode").toInt() == 2 /* strict */
            && !sceneRect(p).contains(centre))
            return true;
    }
    return false;
}

// The controls inside `frame`: focusable items and items that take taps, the ones
// covering nearly the whole route (backdrops, shields) and those on a carousel's hidden
// pages left out.
void collectControls(QQuickItem *item, const QRectF &frameRect, QList<QQuickItem *> &out)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || !child->isEnabled() || child->opacity() <= 0.0)
            continue;
        if (usable(child) && (isFocusable(child) || takesTaps(child))) {
            const QRectF r = sceneRect(child);
            const bool shield = r.width() * r.height() >= 0.9 * frameRect.width() * frameRect.height();
            // Controls laid far outside the window (a closed drawer) are not on screen.
            const bool onScreen = r.intersects(frameRect.adjusted(-frameRect.width(), -frameRect.height(),
                                                                  frameRect.width(), frameRect.height()));
            if (!shield && onScreen && !onHiddenPage(child))
                out.append(child);
        }
        collectControls(child, frameRect, out);
    }
}

// The nearest focusable item at or around `item`, inside `frame`.
QQuickItem *controlAround(QQuickItem *item, QQuickItem *frame)
{
    for (QQuickItem *p = item; p && p != frame; p = p->parentItem()) {
        if (p->activeFocusOnTab())
            return p;
    }
    return nullptr;
}

// The name a control goes by: its own, or (a bare tap area) its nearest named parent's.
QString nameOf(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (!p->objectName().isEmpty())
            return p->objectName();
    }
    return {};
}

// A control's identity across the walk: lists and tile rows make their delegates
// afresh, so a named control is known by its name.
QString identity(QQuickItem *item)
{
    return item->objectName().isEmpty() ? QStringLiteral("@%1").arg(quintptr(item), 0, 16) : item->objectName();
}

// Whether a screen's cursor points at the control: its `cursor` or `selected`, or that
// of the items around it up to the nearest named one (a card whose face takes taps).
bool cursored(QQuickItem *control, QQuickItem *frame)
{
    for (QQuickItem *p = control; p && p != frame; p = p->parentItem()) {
        // A tile that draws its owner's cursor says so in `cursor`; its `selected` (the
        // current entry, marked for good) is no cursor then.
        const QVariant cursor = p->property("cursor");
        if (cursor.isValid() ? cursor.toBool() : p->property("selected").toBool())
            return true;
        if (!p->objectName().isEmpty())
            break;
    }
    return false;
}

QString describe(QQuickItem *item)
{
    QString name = item->objectName();
    if (name.isEmpty()) {
        for (QQuickItem *p = item->parentItem(); p && name.isEmpty(); p = p->parentItem())
            name = p->objectName().isEmpty() ? QString() : QStringLiteral("inside ") + p->objectName();
    }
    const QRectF r = sceneRect(item);
    QString text;
    for (const char *prop : {"text", "label", "title"}) {
        const QVariant v = item->property(prop);
        if (v.isValid() && v.canConvert<QString>() && !v.toString().isEmpty()) {
            text = v.toString().left(30);
            break;
        }
    }
    return QStringLiteral("%1 %2 \"%3\" at %4,%5 %6x%7")
        .arg(QString::fromLatin1(item->metaObject()->className()), name, text)
        .arg(int(r.x()))
        .arg(int(r.y()))
        .arg(int(r.width()))
        .arg(int(r.height()));
}

// ---- the walk -----------------------------------------------------------------------

// Where the keys stand: the focused item and the screen's cursors.
struct Place
{
    QPointer<QQuickItem> focus;
    int zone = 0;
    int adsZone = 0;
    int channel = 0;
    int film = 0;
    QString cursors; // the controls a cursor of the screen points at

    static Place here(QQuickView &view, const QSet<QString> &cursored = {})
    {
        const Controller &c = Controller::instance();
        QStringList names(cursored.cbegin(), cursored.cend());
        names.sort();
        return {view.activeFocusItem(), c.currentFocusNode(), c.currentFocusNodeOnAds(), c.selectedChannelIndex(),
                c.selectedVodIndex(), names.join(QLatin1Char(','))};
    }
    QString key() const
    {
        return QStringLiteral("%1/%2/%3/%4/%5/%6")
            .arg(quintptr(focus.data()))
            .arg(zone)
            .arg(adsZone)
            .arg(channel)
            .arg(film)
            .arg(cursors);
    }
    void restore() const
    {
        Controller &c = Controller::instance();
        c.setCurrentFocusNode(zone);
        c.setCurrentFocusNodeOnAds(adsZone);
        c.setSelectedChannelIndex(channel);
        c.setSelectedVodIndex(film);
        if (!focus)
            return;
        // A list that moves between its rows itself starts from its current row.
        for (QQuickItem *p = focus; p && p->parentItem(); p = p->parentItem()) {
            QQuickItem *view = p->parentItem()->parentItem();
            if (view && view->inherits("QQuickItemView")) {
                int index = -1;
                QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, index),
                                          Q_ARG(qreal, p->x() + p->width() / 2), Q_ARG(qreal, p->y() + p->height() / 2));
                if (index >= 0)
                    view->setProperty("currentIndex", index);
                break;
            }
        }
        focus->forceActiveFocus(Qt::OtherFocusReason);
    }
};

void pressKey(QQuickView &view, Qt::Key key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &up);
    QCoreApplication::processEvents();
}

class Walker
{
public:
    Walker(QQuickView &view, Shape shape)
        : m_view(view)
        , m_shape(shape)
    {
    }

    // Problems found; the known gaps are printed and not counted.
    int problems() const { return m_problems; }

    void walk(const RouteRow &row)
    {
        m_route = QString::fromLatin1(row.name);
        std::fprintf(stderr, "-- %s\n", row.name);
        if (!open()) {
            problem(QStringLiteral("the route did not come in"));
            return;
        }
        ui::Route *top = ui::Navigator::instance().currentRoute();
        m_frame = frameOf(m_view.contentItem(), top);
        if (!m_frame) {
            problem(QStringLiteral("no frame for the route"));
            return;
        }
        settleContent();
        arrive();
        explore();
        report();
        checkBack(row.back);
    }

private:
    bool open()
    {
        auto &nav = ui::Navigator::instance();
        const QString screen = routes::entryFor(m_route).screen;
        Controller::instance().setSkipNextAutoStart(true);
        m_sincePush.start();
        const bool fromHome = m_route != QLatin1String("/home") && m_route != QLatin1String("/discover")
            && m_route != QLatin1String("/ad") && m_route != QLatin1String("/login");
        if (fromHome) {
            if (!openHome())
                return false;
            nav.pushNamed(m_route);
        } else {
            nav.pushNamedAndRemoveAll(m_route);
        }
        return waitUntil([&] { return settledOn(screen); }, 20000);
    }

    bool openHome()
    {
        Controller::instance().setSkipNextAutoStart(true);
        auto &nav = ui::Navigator::instance();
        if (nav.depth() == 1 && settledOn(QStringLiteral("Home")))
            return true;
        nav.pushNamedAndRemoveAll(QStringLiteral("/home"));
        return waitUntil([] { return settledOn(QStringLiteral("Home")); }, 20000)
            && waitUntil([] { return ListProvider::instance().count() > 0; }, 20000);
    }

    // Lets the route's data arrive: until its controls stop changing (at most 4 s).
    void settleContent()
    {
        int last = -1, stable = 0;
        for (int i = 0; i < 40 && stable < 3; ++i) {
            QTest::qWait(100);
            const int n = controls().size();
            stable = n == last ? stable + 1 : 0;
            last = n;
        }
    }

    QList<QQuickItem *> controls() const
    {
        QList<QQuickItem *> out;
        if (m_frame)
            collectControls(m_frame, sceneRect(m_frame), out);
        return out;
    }

    bool inTopRoute(QQuickItem *item) const
    {
        return item && item != m_frame && m_frame && m_frame->isAncestorOf(item)
            && ui::Navigator::instance().currentRoute() == m_frame->route();
    }

    // The control holding key focus now, and the one around it.
    QSet<QQuickItem *> focusedNow() const
    {
        QSet<QQuickItem *> lit;
        if (QQuickItem *f = m_view.activeFocusItem(); inTopRoute(f)) {
            lit.insert(f);
            if (QQuickItem *c = controlAround(f, m_frame))
                lit.insert(c);
        }
        return lit;
    }

    // The controls a screen's cursor points at now. A control counts as reached by the
    // cursor only once the walk has seen it both pointed at and not: a chosen filter
    // that stays marked is no cursor.
    QSet<QString> cursoredNow() const
    {
        QSet<QString> lit;
        for (QQuickItem *c : controls()) {
            if (cursored(c, m_frame))
                lit.insert(identity(c));
        }
        return lit;
    }

    bool anyControlLit()
    {
        const QSet<QQuickItem *> focused = focusedNow();
        for (QQuickItem *c : controls()) {
            if (focused.contains(c))
                return true;
        }
        return false;
    }

    void arrive()
    {
        QQuickItem *f = m_view.activeFocusItem();
        if (!inTopRoute(f)) {
            problem(QStringLiteral("on arrival key focus is not in the route (on %1)")
                        .arg(f ? describe(f) : QStringLiteral("nothing")));
        }
        if (controls().isEmpty() || anyControlLit())
            return;
        // A screen that starts with nothing highlighted: the first arrow (Down, or Right
        // on a screen laid out in a row) lights a control, or moves the screen's cursor.
        const Place before = Place::here(m_view, cursoredNow());
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right}) {
            pressKey(m_view, key);
            QTest::qWait(50);
            if (anyControlLit() || Place::here(m_view, cursoredNow()).key() != before.key())
                return;
        }
        QQuickItem *now = m_view.activeFocusItem();
        const QString what = QStringLiteral("the first arrow key lights no control (focus on %1)")
                                 .arg(now ? describe(now) : QStringLiteral("nothing"));
        if (listed(std::begin(kKnownFirstKeyGaps), std::end(kKnownFirstKeyGaps), m_route))
            known(what);
        else
            problem(what);
    }

    void explore()
    {
        m_reached.clear();
        m_cursorSeen.clear();
        QSet<QString> seen;
        std::deque<Place> queue;
        const Place start = Place::here(m_view, cursoredNow());
        queue.push_back(start);
        seen.insert(start.key());
        collectLit();
        int visited = 0;
        bool moved = false;
        const int budget = 160;
        while (!queue.empty() && visited < budget && !allReached()) {
            const Place place = queue.front();
            queue.pop_front();
            if (!place.focus)
                continue;
            ++visited;
            for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left}) {
                place.restore();
                QCoreApplication::processEvents();
                if (!inTopRoute(m_view.activeFocusItem()))
                    break;
                pressKey(m_view, key);
                if (ui::Navigator::instance().currentRoute() != m_frame->route()) {
                    problem(QStringLiteral("an arrow left the route (from %1)").arg(describe(place.focus)));
                    return;
                }
                QQuickItem *f = m_view.activeFocusItem();
                if (!inTopRoute(f)) {
                    problem(QStringLiteral("an arrow left focus on %1 (from %2)")
                                .arg(f ? describe(f) : QStringLiteral("nothing"), describe(place.focus)));
                    continue;
                }
                collectLit();
                const Place next = Place::here(m_view, cursoredNow());
                if (next.key() != place.key())
                    moved = true;
                if (!seen.contains(next.key())) {
                    seen.insert(next.key());
                    queue.push_back(next);
                }
            }
        }
        std::fprintf(stderr, "   walked %d places, %lld lit\n", visited, qlonglong(m_reached.size()));
        if (!moved && controls().size() > 1) {
            if (listed(std::begin(kKnownStuckRoutes), std::end(kKnownStuckRoutes), m_route))
                known(QStringLiteral("the arrows move nothing"));
            else
                problem(QStringLiteral("the arrows move nothing"));
        }
    }

    void collectLit()
    {
        for (QQuickItem *item : focusedNow())
            m_reached.insert(identity(item));
        const QSet<QString> now = cursoredNow();
        for (QQuickItem *c : controls())
            m_cursorSeen[identity(c)] |= now.contains(identity(c)) ? 1 : 2;
    }

    bool reached(QQuickItem *control) const
    {
        if (m_reached.contains(identity(control)) || m_cursorSeen.value(identity(control)) == 3)
            return true;
        QQuickItem *around = controlAround(control, m_frame);
        return around && m_reached.contains(identity(around));
    }

    bool allReached() const
    {
        for (QQuickItem *c : controls()) {
            if (!reached(c) && !exempt(c))
                return false;
        }
        return true;
    }

    bool exempt(QQuickItem *c) const
    {
        const QString name = nameOf(c);
        return findIn(m_route, name, std::begin(kExemptions), std::end(kExemptions))
            || findIn(m_route, name, std::begin(kKnownGaps), std::end(kKnownGaps));
    }

    void report()
    {
        for (QQuickItem *c : controls()) {
            if (reached(c))
                continue;
            const QString name = nameOf(c);
            if (const Exemption *e = findIn(m_route, name, std::begin(kExemptions), std::end(kExemptions))) {
                std::fprintf(stderr, "   exempt: %s (%s)\n", qPrintable(describe(c)), e->why);
            } else if (const Exemption *g = findIn(m_route, name, std::begin(kKnownGaps), std::end(kKnownGaps))) {
                known(QStringLiteral("not reached: %1 (%2)").arg(describe(c), QString::fromUtf8(g->why)));
            } else {
                problem(QStringLiteral("not reached: %1").arg(describe(c)));
            }
        }
    }

    void checkBack(BackRule rule)
    {
        auto &nav = ui::Navigator::instance();
        ui::Route *route = m_frame->route();
        // Back from the focused control, as a viewer presses it.
        if (!inTopRoute(m_view.activeFocusItem()))
            Place::here(m_view).restore();
        // The exit guard does not count a Back in the first moments after its screen
        // came in (one meant for the screen before); a short walk must not end inside
        // them, or the guard is never asked.
        if (rule == BackRule::asksToLeave) {
            const qint64 rest = BackExitGuardState::kGraceMs + 100 - m_sincePush.elapsed();
            if (rest > 0)
                QTest::qWait(int(rest));
        }
        pressKey(m_view, Qt::Key_Escape);
        QTest::qWait(100);
        switch (rule) {
        case BackRule::closesToHome:
            if (!waitUntil([] { return settledOn(QStringLiteral("Home")); }, 5000)) {
                backProblem(QStringLiteral("Back did not return to Home"));
                return;
            }
            homeTakesKeys();
            return;
        case BackRule::asksToLeave: {
            // One Back does nothing; a second within two seconds asks, with No focused.
            if (nav.currentRoute() != route) {
                backProblem(QStringLiteral("one Back left the route"));
                return;
            }
            pressKey(m_view, Qt::Key_Escape);
            if (!waitUntil([] { return settledOn(QStringLiteral("ExitDialog")); }, 3000)) {
                backProblem(QStringLiteral("two Backs did not ask before leaving"));
                return;
            }
            QQuickItem *no = m_view.activeFocusItem();
            if (!no || no->objectName() != QLatin1String("exitNo")) {
                backProblem(QStringLiteral("the exit question does not focus No"));
                return;
            }
            // No keeps the program; the route takes its keys again.
            pressKey(m_view, Qt::Key_Return);
            if (!waitUntil([&] { return nav.currentRoute() == route && route->isEntered(); }, 3000)) {
                backProblem(QStringLiteral("No on the exit question did not return to the route"));
                return;
            }
            QTest::qWait(100);
            if (!inTopRoute(m_view.activeFocusItem()))
                backProblem(QStringLiteral("after the exit question, key focus is not in the route"));
            return;
        }
        case BackRule::stays:
            QTest::qWait(300);
            if (nav.currentRoute() != route)
                backProblem(QStringLiteral("Back left a route that Back cannot leave"));
            return;
        }
    }

    // Home, back on top, takes its keys: the arrows move its zones or its channels.
    void homeTakesKeys()
    {
        QTest::qWait(200);
        const Place before = Place::here(m_view);
        pressKey(m_view, Qt::Key_Down);
        pressKey(m_view, Qt::Key_Left);
        const Place after = Place::here(m_view);
        if (after.key() != before.key())
            return;
        if (kHomeKeysAfterBackIsAKnownGap)
            known(QStringLiteral("back on Home, the arrows move nothing"));
        else
            problem(QStringLiteral("back on Home, the arrows move nothing"));
    }

    void backProblem(const QString &what)
    {
        if (listed(std::begin(kKnownBackGaps), std::end(kKnownBackGaps), m_route))
            known(what);
        else
            problem(what);
    }
    void problem(const QString &what)
    {
        ++m_problems;
        std::fprintf(stderr, "   PROBLEM %s %s: %s\n", shapeName(), qPrintable(m_route), qPrintable(what));
    }
    void known(const QString &what)
    {
        std::fprintf(stderr, "   known gap %s %s: %s\n", shapeName(), qPrintable(m_route), qPrintable(what));
    }
    const char *shapeName() const { return m_shape == Shape::landscape ? "1280x720" : "390x844"; }

    QQuickView &m_view;
    Shape m_shape;
    QString m_route;
    QElapsedTimer m_sincePush; // since the route was asked for (its guard's birth)
    QPointer<ui::RouteFrameItem> m_frame;
    QSet<QString> m_reached;
    QHash<QString, int> m_cursorSeen; // 1: seen pointed at, 2: seen not
    int m_problems = 0;
};

} // namespace

int main(int argc, char **argv)
{
    HostApplication app(argc, argv);
    const auto [mode, dir] = hostArgs(argc, argv);
    if (dir.isEmpty() || (mode != QLatin1String("landscape") && mode != QLatin1String("phone")))
        return fail("usage: focus_walk_window_host landscape|phone SCREENSHOT_DIR");
    const Shape shape = mode == QLatin1String("phone") ? Shape::phone : Shape::landscape;

    test::PanelOptions options;
    options.media = false;
    auto panel = std::make_unique<test::TestPanel>(options);
    if (!signInAgainst(*panel))
        return fail("the panel origin was refused");
    VideoScreenAndroidState::services().createEngine = []() -> std::shared_ptr<MediaEngine> {
        return makeEngine<MpvEngine>(MpvEngineOptions{.video = false, .audio = false});
    };
    // Routes come in at once: the walk reads places, not pictures of transitions.
    page_transitions::setReduceMotionSource([] { return true; });
    Controller::instance().setLiveMode(true);
    // Two reminders for tomorrow, so the reminders page has cards to walk.
    for (const char *title : {"Morning News", "Evening Show"}) {
        const qint64 start = QDateTime::currentMSecsSinceEpoch() + 26 * 3600 * 1000LL;
        blockingWait(LocalStorage::addReminder(QStringLiteral("1"), QStringLiteral("Channel One"),
                                               QString::fromLatin1(title), local_days::isoLocalMs(start)));
    }

    QQuickView view;
    const QSize size = shape == Shape::phone ? QSize(390, 844) : QSize(1280, 720);
    if (const int failed = showApplication(view, size))
        return failed;
    // The pointer stays off the window: hovering lights controls too.
    QTest::mouseMove(&view, QPoint(size.width() - 1, 0));

    Walker walker(view, shape);
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    for (const RouteRow &row : kRoutes) {
        if (!only.isEmpty() && only != QLatin1String(row.name))
            continue;
        walker.walk(row);
    }
    shoot(view, dir, QStringLiteral("focus_walk_%1.png").arg(mode));
    endOnLogin();
    if (walker.problems() > 0) {
        std::fprintf(stderr, "FAIL: %d reach problems (listed above)\n", walker.problems());
        return 1;
    }
    return 0;
}
