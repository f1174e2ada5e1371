#include "platform/ui/navigator.h"
#include "platform/ui/route_frame.h"

#include <QLoggingCategory>
#include <QQuickItem>

Q_LOGGING_CATEGORY(lcNavigator, "lunor.navigator", QtInfoMsg)

namespace lunor::ui {

// --- RouteResult ---

RouteResult::RouteResult()
    : m_state(std::make_shared<RouteResultState>())
{
}

void RouteResult::complete(const QVariant &value)
{
    const std::shared_ptr<RouteResultState> keep = m_state;
    if (keep->done)
        return;
    keep->done = true;
    keep->value = value;
    const auto waiters = std::move(keep->waiters);
    keep->waiters.clear();
    for (auto h : waiters)
        h.resume();
}

bool RouteResult::Awaiter::await_ready() const noexcept
{
    return state->done;
}

void RouteResult::Awaiter::await_suspend(std::coroutine_handle<> h)
{
    state->waiters.push_back(h);
}

QVariant RouteResult::Awaiter::await_resume() const
{
    return state->value;
}

// --- Route ---

Route::Route(Spec spec, QObject *parent)
    : QObject(parent)
    , m_spec(std::move(spec))
{
}

Route::~Route()
{
    // A route is only deleted after it left the stack; never leave a waiter hanging.
    m_result.complete(QVariant());
}

int Route::addPopGuard(std::function<bool()> guard)
{
    const int id = m_nextGuard++;
    m_guards.emplace_back(id, std::move(guard));
    return id;
}

void Route::removePopGuard(int id)
{
    std::erase_if(m_guards, [id](const auto &g) { return g.first == id; });
}

bool Route::askGuards()
{
    // Copy: a guard may add or remove guards.
    const auto guards = m_guards;
    for (auto it = guards.rbegin(); it != guards.rend(); ++it) {
        if (it->second && !it->second())
            return false;
    }
    return true;
}

void Route::finishEntering()
{
    if (m_entered)
        return;
    m_entered = true;
    Q_EMIT enteredChanged();
    if (m_navigator)
        m_navigator->routeEntered(this);
}

void Route::finishLeaving()
{
    if (m_leaving && m_navigator)
        m_navigator->routeLeft(this);
}

void Route::attachFrame()
{
    ++m_frames;
}

void Route::detachFrame()
{
    if (m_frames > 0)
        --m_frames;
    if (m_frames == 0 && m_leaving && m_navigator)
        m_navigator->routeLeft(this);
}

void Route::setCurrent(bool v)
{
    if (m_current == v)
        return;
    m_current = v;
    Q_EMIT currentChanged();
}

void Route::setLeaving(bool animate)
{
    if (m_leaving)
        return;
    m_leaving = true;
    m_animateExit = animate;
    Q_EMIT leavingChanged();
}

void Route::setCovered(bool v)
{
    if (m_covered == v)
        return;
    m_covered = v;
    Q_EMIT coveredChanged();
}

// --- RouteListModel ---

int RouteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_routes.size());
}

QVariant RouteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_routes.size() || role != RouteRole)
        return {};
    return QVariant::fromValue<QObject *>(m_routes.at(index.row()));
}

QHash<int, QByteArray> RouteListModel::roleNames() const
{
    return {{RouteRole, "route"}};
}

void RouteListModel::append(Route *r)
{
    insertAt(int(m_routes.size()), r);
}

void RouteListModel::insertAt(int row, Route *r)
{
    beginInsertRows({}, row, row);
    m_routes.insert(row, r);
    endInsertRows();
}

void RouteListModel::removeRoute(Route *r)
{
    const int row = int(m_routes.indexOf(r));
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_routes.removeAt(row);
    endRemoveRows();
}

// --- Navigator ---

Navigator::Navigator(QObject *parent)
    : QObject(parent)
{
}

Navigator::~Navigator()
{
    const QList<Route *> routes = m_model.m_routes;
    m_stack.clear();
    m_waitingRemoval.clear();
    for (Route *r : routes) {
        r->m_active = false;
        r->m_navigator = nullptr;
    }
    for (Route *r : routes)
        r->m_result.complete(QVariant());
}

Navigator &Navigator::instance()
{
    // Never destroyed: routes may still be awaited when the process ends.
    static Navigator *navigator = new Navigator;
    return *navigator;
}

Navigator *Navigator::app()
{
    Navigator &n = instance();
    return n.isAttached() ? &n : nullptr;
}

Route *Navigator::routeFor(const QString &name) const
{
    return m_factory ? m_factory(name) : nullptr;
}

void Navigator::place(Route *route)
{
    route->setParent(this);
    route->m_navigator = this;
    route->m_active = true;
    m_stack.append(route);
    m_model.append(route);
    Q_EMIT routePushed(route);
}

QCoro::Task<QVariant> Navigator::push(Route *route)
{
    if (!route)
        co_return QVariant();
    const RouteResult result = route->result();
    Pending pending;
    place(route);
    settle(pending);
    co_return co_await result;
}

QCoro::Task<QVariant> Navigator::pushReplacement(Route *route, QVariant result)
{
    if (!route)
        co_return QVariant();
    const RouteResult own = route->result();
    Pending pending;
    Route *old = currentRoute();
    place(route);
    if (old) {
        leave(old, result, false, pending);
        removeAfterEntered(route, old);
    }
    settle(pending);
    co_return co_await own;
}

QCoro::Task<QVariant> Navigator::pushAndRemoveAll(Route *route)
{
    if (!route)
        co_return QVariant();
    const RouteResult own = route->result();
    Pending pending;
    const QList<Route *> others = m_stack;
    place(route);
    for (auto it = others.rbegin(); it != others.rend(); ++it) {
        leave(*it, QVariant(), false, pending);
        removeAfterEntered(route, *it);
    }
    settle(pending);
    co_return co_await own;
}

bool Navigator::pop(const QVariant &result)
{
    if (m_stack.size() <= 1)
        return false;
    Pending pending;
    leave(m_stack.last(), result, true, pending);
    settle(pending);
    return true;
}

bool Navigator::maybePop()
{
    Route *top = currentRoute();
    if (!top)
        return false;
    if (!top->askGuards())
        return true;
    if (currentRoute() != top) // a guard changed the stack itself
        return true;
    if (m_stack.size() <= 1)
        return false;
    return pop(top->isPopup() ? top->dismissResult() : QVariant());
}

bool Navigator::removeRoute(Route *route, const QVariant &result)
{
    if (!route || !m_stack.contains(route) || m_stack.size() <= 1)
        return false;
    const bool top = route == currentRoute();
    Pending pending;
    leave(route, result, top, pending);
    if (!top)
        dropFromDisplay(route);
    settle(pending);
    return true;
}

bool Navigator::closeRouteOf(QQuickItem *item, const QVariant &result)
{
    return removeRoute(routeOf(item), result);
}

void Navigator::barrierTapped(Route *route)
{
    if (route && route->isPopup() && route->barrierDismissible() && route == currentRoute())
        maybePop();
}

void Navigator::pushNamed(const QString &name)
{
    if (Route *r = routeFor(name))
        push(r);
}

void Navigator::pushReplacementNamed(const QString &name)
{
    if (Route *r = routeFor(name))
        pushReplacement(r);
}

void Navigator::pushNamedAndRemoveAll(const QString &name)
{
    if (Route *r = routeFor(name))
        pushAndRemoveAll(r);
}

Route *Navigator::routeOf(QQuickItem *item) const
{
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (auto *frame = qobject_cast<RouteFrameItem *>(p))
            return frame->route();
    }
    return nullptr;
}

void Navigator::attachHost(QQuickItem *host)
{
    if (m_host == host)
        return;
    m_host = host;
    Q_EMIT attachedChanged();
}

void Navigator::detachHost(QQuickItem *host)
{
    if (!host || m_host != host)
        return;
    m_host = nullptr;
    Q_EMIT attachedChanged();
}

void Navigator::leave(Route *route, const QVariant &result, bool animate, Pending &pending)
{
    m_stack.removeOne(route);
    route->m_active = false;
    route->setLeaving(animate);
    pending.completions.append({route, result});
    Q_EMIT routeRemoved(route);
    // Routes waiting for this one to come in need not wait any longer.
    dropWaitingFor(route);
    if (animate && (!m_host || route->frames() == 0))
        dropFromDisplay(route);
}

void Navigator::removeAfterEntered(Route *trigger, Route *old)
{
    if (!m_host || trigger->frames() == 0 || trigger->isEntered())
        dropFromDisplay(old);
    else
        m_waitingRemoval.append({QPointer<Route>(trigger), old});
}

void Navigator::dropFromDisplay(Route *route)
{
    if (!m_model.m_routes.contains(route))
        return;
    for (qsizetype i = 0; i < m_waitingRemoval.size();) {
        if (m_waitingRemoval.at(i).second == route)
            m_waitingRemoval.removeAt(i);
        else
            ++i;
    }
    m_model.removeRoute(route);
    route->m_navigator = nullptr;
    route->deleteLater();
}

void Navigator::dropWaitingFor(Route *trigger)
{
    for (qsizetype i = 0; i < m_waitingRemoval.size();) {
        if (m_waitingRemoval.at(i).first == trigger) {
            Route *old = m_waitingRemoval.takeAt(i).second;
            dropFromDisplay(old);
        } else {
            ++i;
        }
    }
}

void Navigator::routeEntered(Route *route)
{
    dropWaitingFor(route);
    updateFlags();
}

void Navigator::routeLeft(Route *route)
{
    if (route->isActive())
        return;
    dropFromDisplay(route);
    updateFlags();
}

void Navigator::settle(Pending &pending)
{
    updateFlags();
    Q_EMIT stackChanged();
    for (auto &[route, result] : pending.completions)
        route->m_result.complete(result);
    pending.completions.clear();
}

void Navigator::updateFlags()
{
    const QList<Route *> &shown = m_model.m_routes;
    Route *top = currentRoute();
    int coverFrom = -1;
    for (int i = int(shown.size()) - 1; i >= 0; --i) {
        Route *r = shown.at(i);
        if (r->isActive() && !r->isPopup() && r->isEntered()) {
            coverFrom = i;
            break;
        }
    }
    for (int i = 0; i < shown.size(); ++i) {
        Route *r = shown.at(i);
        r->setCurrent(r == top);
        r->setCovered(i < coverFrom);
    }
}

} // namespace lunor::ui
