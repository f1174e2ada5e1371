#pragma once
// The navigator: a stack of routes (screens, dialogs, bottom sheets) with awaitable
// results, drawn by a QML host (app/widgets/navigator_host.qml).
//
// - A route holds what to show (a QML source and its initial properties), how it comes
//   in and goes out (transition kind, side, durations fixed when the route is made),
//   whether it is a popup (dialog or sheet over a barrier) and its pop guards.
// - push/pushReplacement/pushAndRemoveAll/pop/maybePop/removeRoute change the stack at
//   once; a route's awaited result resolves when it leaves the stack (popped, replaced
//   or removed), after the stack has settled.
// - The host shows every route of the display model: the stack plus routes that are
//   still animating out. A popped route stays in the model until its frame reports the
//   end of its exit animation (Route::finishLeaving); a route that no frame shows (no
//   host, as in tests) leaves the model at once. Replaced routes leave once the new
//   route has finished coming in.
// - maybePop is the system Back: the top route's pop guards may refuse it (and run
//   their own Back handling); a popup is then popped with its dismiss result; the
//   first route is never popped.
//
// Everything runs on the UI thread.

#include <QAbstractListModel>
#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

namespace lunor::ui {

class Navigator;

struct RouteResultState
{
    bool done = false;
    QVariant value;
    std::vector<std::coroutine_handle<>> waiters;
};

// A one-time result that coroutines can wait for.
class RouteResult
{
public:
    RouteResult();
    bool isDone() const { return m_state->done; }
    QVariant value() const { return m_state->value; }
    // Sets the value and resumes the waiters (once; later calls are ignored).
    void complete(const QVariant &value);

    struct Awaiter
    {
        std::shared_ptr<RouteResultState> state;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> h);
        QVariant await_resume() const;
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<RouteResultState> m_state;
};

class Route : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source CONSTANT)
    Q_PROPERTY(QVariantMap properties READ properties CONSTANT)
    Q_PROPERTY(Transition transition READ transition CONSTANT)
    Q_PROPERTY(Side side READ side CONSTANT)
    Q_PROPERTY(int enterMs READ enterMs CONSTANT)
    Q_PROPERTY(int exitMs READ exitMs CONSTANT)
    Q_PROPERTY(bool popup READ isPopup CONSTANT)
    Q_PROPERTY(QColor barrierColor READ barrierColor CONSTANT)
    Q_PROPERTY(bool barrierDismissible READ barrierDismissible CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString screen READ screen CONSTANT)
    Q_PROPERTY(bool current READ isCurrent NOTIFY currentChanged)
    Q_PROPERTY(bool leaving READ isLeaving NOTIFY leavingChanged)
    Q_PROPERTY(bool animateExit READ animateExit NOTIFY leavingChanged)
    Q_PROPERTY(bool entered READ isEntered NOTIFY enteredChanged)
    Q_PROPERTY(bool covered READ isCovered NOTIFY coveredChanged)

public:
    // How the route's content comes in: Page fades and scales, Slide fades and slides
    // from `side`, Dialog fades (with a slight scale), Sheet slides up from the bottom.
    enum class Transition { None, Page, Slide, Dialog, Sheet };
    Q_ENUM(Transition)
    // The side a sliding route comes in from.
    enum class Side { Top, Right, Bottom, Left };
    Q_ENUM(Side)

    struct Spec
    {
        QUrl source;            // the QML view of the route
        QVariantMap properties; // its initial properties
        Transition transition = Transition::Page;
        Side side = Side::Right;
        int enterMs = 300;
        int exitMs = 300;
        bool popup = false;
        QColor barrierColor = Qt::transparent;
        bool barrierDismissible = true;
        QVariant dismissResult; // the result of a popup closed by Back or the barrier
        QString name;           // what route observers see; empty for unnamed routes
        QString screen;         // which screen this is (for logs and tests)
    };

    explicit Route(Spec spec, QObject *parent = nullptr);
    ~Route() override;

    QUrl source() const { return m_spec.source; }
    QVariantMap properties() const { return m_spec.properties; }
    Transition transition() const { return m_spec.transition; }
    Side side() const { return m_spec.side; }
    int enterMs() const { return m_spec.enterMs; }
    int exitMs() const { return m_spec.exitMs; }
    bool isPopup() const { return m_spec.popup; }
    QColor barrierColor() const { return m_spec.barrierColor; }
    bool barrierDismissible() const { return m_spec.barrierDismissible; }
    QVariant dismissResult() const { return m_spec.dismissResult; }
    QString name() const { return m_spec.name; }
    QString screen() const { return m_spec.screen; }

    bool isCurrent() const { return m_current; }
    bool isLeaving() const { return m_leaving; }
    bool animateExit() const { return m_animateExit; }
    bool isEntered() const { return m_entered; }
    bool isCovered() const { return m_covered; }
    // Whether the route is still on the navigator's stack.
    bool isActive() const { return m_active; }

    // Pop guards, asked in reverse order of addition on every maybePop while this route
    // is on top; the first that answers false refuses the pop (and should run its own
    // Back handling). Returns an id for removePopGuard.
    int addPopGuard(std::function<bool()> guard);
    void removePopGuard(int id);
    bool hasPopGuards() const { return !m_guards.empty(); }

    RouteResult result() const { return m_result; }

    // Called by the route's frame in the host.
    Q_INVOKABLE void finishEntering();
    Q_INVOKABLE void finishLeaving();
    void attachFrame();
    void detachFrame();
    int frames() const { return m_frames; }

Q_SIGNALS:
    void currentChanged();
    void leavingChanged();
    void enteredChanged();
    void coveredChanged();

private:
    friend class Navigator;
    bool askGuards();
    void setCurrent(bool v);
    void setLeaving(bool animate);
    void setCovered(bool v);

    Spec m_spec;
    QPointer<Navigator> m_navigator;
    RouteResult m_result;
    std::vector<std::pair<int, std::function<bool()>>> m_guards;
    int m_nextGuard = 1;
    int m_frames = 0;
    bool m_current = false;
    bool m_leaving = false;
    bool m_animateExit = false;
    bool m_entered = false;
    bool m_covered = false;
    bool m_active = false;
};

// The routes the host draws, bottom first: the stack and routes still animating out.
class RouteListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { RouteRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class Navigator;
    void append(Route *r);
    void insertAt(int row, Route *r);
    void removeRoute(Route *r);
    QList<Route *> m_routes;
};

class Navigator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel *model READ model CONSTANT)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY stackChanged)
    Q_PROPERTY(lunor::ui::Route *currentRoute READ currentRoute NOTIFY stackChanged)
    Q_PROPERTY(bool attached READ isAttached NOTIFY attachedChanged)

public:
    explicit Navigator(QObject *parent = nullptr);
    // Completes every route still waiting, with no result. Code resumed by that must not
    // use the navigator any more.
    ~Navigator() override;

    // The application's navigator (lives for the whole process).
    static Navigator &instance();
    // The application's navigator once a host shows it; null before that.
    static Navigator *app();

    QAbstractItemModel *model() { return &m_model; }
    int depth() const { return int(m_stack.size()); }
    bool canPop() const { return m_stack.size() > 1; }
    Route *currentRoute() const { return m_stack.isEmpty() ? nullptr : m_stack.last(); }
    QList<Route *> stack() const { return m_stack; }
    // The routes the host shows, bottom first.
    QList<Route *> displayed() const { return m_model.m_routes; }
    bool isCurrent(const Route *route) const { return route && route == currentRoute(); }
    bool isAttached() const { return m_host != nullptr; }

    // Builds routes for names (the application's route table). Without one, named
    // pushes do nothing.
    using RouteFactory = std::function<Route *(const QString &name)>;
    void setRouteFactory(RouteFactory factory) { m_factory = std::move(factory); }
    Route *routeFor(const QString &name) const;

    // The navigator takes ownership of the route. Each answers the route's result.
    QCoro::Task<QVariant> push(Route *route);
    // Pushes `route` and removes the current top route, whose result is `result`.
    QCoro::Task<QVariant> pushReplacement(Route *route, QVariant result = {});
    // Pushes `route` and removes every other route.
    QCoro::Task<QVariant> pushAndRemoveAll(Route *route);

    // Pops the top route with `result`. The first route is never popped: returns false.
    Q_INVOKABLE bool pop(const QVariant &result = {});
    // The system Back: asks the top route's guards, then pops. Returns false only when
    // nothing handled it (the first route without guards, or an empty stack).
    Q_INVOKABLE bool maybePop();
    // Removes `route` wherever it is in the stack with `result` (a dialog that closes
    // itself). Returns false when the route is not on the stack.
    Q_INVOKABLE bool removeRoute(lunor::ui::Route *route, const QVariant &result = {});
    // Closes the route whose frame contains `item` with `result` (a dialog's answer).
    Q_INVOKABLE bool closeRouteOf(QQuickItem *item, const QVariant &result = {});
    // A tap on a popup's barrier: closes it with its dismiss result when it allows that.
    Q_INVOKABLE void barrierTapped(lunor::ui::Route *route);

    Q_INVOKABLE void pushNamed(const QString &name);
    Q_INVOKABLE void pushReplacementNamed(const QString &name);
    Q_INVOKABLE void pushNamedAndRemoveAll(const QString &name);

    // The route whose frame contains `item`; null when none does.
    Q_INVOKABLE lunor::ui::Route *routeOf(QQuickItem *item) const;

    // Called by the QML host.
    Q_INVOKABLE void attachHost(QQuickItem *host);
    Q_INVOKABLE void detachHost(QQuickItem *host);

Q_SIGNALS:
    void stackChanged();
    void attachedChanged();
    // A route was pushed / left the stack (for route observers).
    void routePushed(lunor::ui::Route *route);
    void routeRemoved(lunor::ui::Route *route);

private:
    friend class Route;
    struct Pending
    {
        QList<QPair<Route *, QVariant>> completions;
    };
    void place(Route *route);
    void leave(Route *route, const QVariant &result, bool animate, Pending &pending);
    void removeAfterEntered(Route *trigger, Route *old);
    void dropWaitingFor(Route *trigger);
    void dropFromDisplay(Route *route);
    void routeEntered(Route *route);
    void routeLeft(Route *route);
    void settle(Pending &pending);
    void updateFlags();

    RouteListModel m_model;
    QList<Route *> m_stack;
    // Routes that leave once their trigger route has finished coming in.
    QList<QPair<QPointer<Route>, Route *>> m_waitingRemoval;
    RouteFactory m_factory;
    QPointer<QQuickItem> m_host;
};

} // namespace lunor::ui
