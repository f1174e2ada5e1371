#pragma once
// Coroutine conventions on QCoro.
//
// - One pending result awaited by many callers: SharedTask<T>.
// - Fire-and-forget work: detach(task, label), which catches and logs every failure.
// - After every co_await, an object that can die re-checks that it is alive:
//   QPointer for QObjects, LifetimeGuard for everything else.

#include <QCoroTask>
#include <QEventLoop>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

namespace lunor {

namespace detail {

// The outcome of a piece of work: its value or the exception it threw.
template<class T>
struct Outcome
{
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Stored> value;
    std::exception_ptr error;

    // Runs fn() now and keeps what it gives or throws.
    template<class F>
    void capture(F &fn)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                fn();
                value.emplace();
            } else {
                value.emplace(fn());
            }
        } catch (...) {
            error = std::current_exception();
        }
    }
    // The value (a copy, for outcomes read by many) or the exception rethrown.
    T copy() const
    {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return *value;
    }
    T take()
    {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*value);
    }
};

// Awaits `task` and keeps its outcome in `out`, which must outlive the task.
template<class T>
QCoro::Task<> settle(QCoro::Task<T> task, Outcome<T> *out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value.emplace();
        } else {
            out->value.emplace(co_await task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
}

template<class T>
struct SharedState
{
    Outcome<T> outcome;
    bool finished = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        finished = true;
        // A resumed waiter may add waiters to another state or drop its handle; work
        // on a copy.
        auto ready = std::move(waiters);
        waiters.clear();
        for (auto h : ready)
            h.resume();
    }
};

// Awaiters get constructors on purpose: g++ 12 destroys an aggregate temporary that is
// created inside a co_await expression twice (a braced awaiter with a shared_ptr member
// frees its state early). The same holds for lambdas and for any aggregate argument or
// default argument written inside co_await; see HttpOptions and runOnWorker.
template<class T>
class SharedWait
{
public:
    explicit SharedWait(SharedState<T> *state)
        : m_state(state)
    {
    }
    bool await_ready() const noexcept { return m_state->finished; }
    void await_suspend(std::coroutine_handle<> h) { m_state->waiters.push_back(h); }
    void await_resume() const noexcept {}

private:
    SharedState<T> *m_state;
};

template<class T>
QCoro::Task<> driveShared(std::shared_ptr<SharedState<T>> state, QCoro::Task<T> task)
{
    co_await settle<T>(std::move(task), &state->outcome);
    state->finish();
}

QCoro::Task<> detachRunner(QCoro::Task<> task, QByteArray label);

template<class T>
QCoro::Task<> discardValue(QCoro::Task<T> task)
{
    co_await task;
}

template<class T>
QCoro::Task<> blockingRunner(QCoro::Task<T> task, Outcome<T> *out, bool *done, QEventLoop *loop)
{
    co_await settle<T>(std::move(task), out);
    *done = true;
    loop->quit();
}

} // namespace detail

// One pending result awaited by many. A copyable handle to shared state; awaiting after
// completion gives the value at once (or rethrows the stored exception). T must be
// copyable, since each waiter gets its own copy.
template<class T>
class SharedTask
{
public:
    // An empty (invalid) handle.
    SharedTask() = default;

    // Starts running `task` now.
    static SharedTask start(QCoro::Task<T> task)
    {
        SharedTask shared;
        shared.m_state = std::make_shared<detail::SharedState<T>>();
        detail::driveShared<T>(shared.m_state, std::move(task));
        return shared;
    }

    bool isValid() const { return m_state != nullptr; }
    bool isFinished() const { return m_state && m_state->finished; }

    // co_await t.wait(): any number of waiters, before or after completion.
    QCoro::Task<T> wait() const
    {
        auto state = m_state; // the handle may be gone when we resume
        if (!state)
            throw std::logic_error("SharedTask::wait on an empty handle");
        if (!state->finished)
            co_await detail::SharedWait<T>(state.get());
        co_return state->outcome.copy();
    }

    // Identity: "empty the slot only if it still holds this same pending result".
    bool sameAs(const SharedTask &other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<detail::SharedState<T>> m_state;
};

// Removes map[key] only when it still holds `task`: the completion of an old pending
// result must not drop a newer one started in the same slot.
template<class Map, class Key, class T>
bool eraseIfSame(Map &map, const Key &key, const SharedTask<T> &task)
{
    auto it = map.find(key);
    if (it == map.end() || !it->second.sameAs(task))
        return false;
    map.erase(it);
    return true;
}

// Fire-and-forget: runs the task to its end, catches every exception and logs it as a
// debug line "<label> failed: <what()>" (category lunor.app). Never throws.
void detach(QCoro::Task<> task, const char *label);

template<class T>
void detach(QCoro::Task<T> task, const char *label)
{
    detach(detail::discardValue<T>(std::move(task)), label);
}

// Runs a nested event loop until `task` ends; returns its value or rethrows its
// exception. For command-line tools and tests only, never on the UI path. (QCoro's
// waitFor never returns when the task throws.)
template<class T>
T blockingWait(QCoro::Task<T> task)
{
    detail::Outcome<T> outcome;
    bool done = false;
    QEventLoop loop;
    detail::blockingRunner<T>(std::move(task), &outcome, &done, &loop);
    if (!done)
        loop.exec();
    return outcome.take();
}

// Lifetime guard for objects that are not QObjects and can die while one of their
// coroutines is suspended. Take a token before the co_await, check token.alive() after.
// A copy of an object gets a guard of its own.
class LifetimeGuard
{
public:
    class Token
    {
    public:
        Token() = default;
        bool alive() const { return !m_alive.expired(); }

    private:
        friend class LifetimeGuard;
        explicit Token(std::weak_ptr<const bool> alive)
            : m_alive(std::move(alive))
        {
        }
        std::weak_ptr<const bool> m_alive;
    };

    LifetimeGuard();
    ~LifetimeGuard();
    LifetimeGuard(const LifetimeGuard &);
    LifetimeGuard &operator=(const LifetimeGuard &);

    Token token() const;

private:
    std::shared_ptr<const bool> m_alive;
};

} // namespace lunor
