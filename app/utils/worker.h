#pragma once
// Pure functions on a background thread.

#include "utils/async.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace lunor {

namespace detail {

// Runs `job` on the shared thread pool, then `done` on the UI thread. Without an
// application object (no event loop to return to) both run at once on the caller.
void runPooled(std::function<void()> job, std::function<void()> done);

// A class with a constructor, not an aggregate: see SharedWait in async.h.
template<class R, class F>
class WorkerAwaiter
{
public:
    WorkerAwaiter(std::shared_ptr<Outcome<R>> state, std::shared_ptr<F> fn)
        : state(std::move(state))
        , fn(std::move(fn))
    {
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        // fn goes to the worker and is let go of there, with what it holds (the
        // arguments: often a large body or tree): never freed on the UI thread.
        runPooled(
            [state = state, fn = std::move(fn)]() mutable {
                state->capture(*fn);
                fn.reset();
            },
            [h] { h.resume(); });
    }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<Outcome<R>> state;
    std::shared_ptr<F> fn;
};

} // namespace detail

// Runs fn() on a worker thread (QThreadPool); the awaiting coroutine resumes on the UI
// thread with its value, and an exception thrown by fn is rethrown to the awaiter.
// fn must not touch UI objects: give it plain data, take plain records back. fn (and
// with it what it captured) is destroyed on the worker once it has run.
//
// g++ 12 destroys a lambda that is created inside a co_await expression twice, so a
// lambda that captures owning values (QByteArray, QString, smart pointers, ...) must not
// be written inline in `co_await runOnWorker(...)`. Either name it first and move it in:
//     auto parse = [body = std::move(reply.body)] { return parseList(body); };
//     auto list = co_await runOnWorker(std::move(parse));
// or pass the data as arguments to a lambda that captures nothing (second form below):
//     auto list = co_await runOnWorker(&parseList, std::move(reply.body));
// A lambda that captures only references, pointers or numbers is safe inline.
template<class F>
auto runOnWorker(F fn) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    auto state = std::make_shared<detail::Outcome<R>>();
    co_await detail::WorkerAwaiter<R, F>(state, std::make_shared<F>(std::move(fn)));
    co_return state->take();
}

// runOnWorker(fn, args...): fn(args...) on a worker thread; the arguments are moved
// there. Safe to write inline in a co_await expression when fn captures nothing.
template<class F, class... Args>
    requires(sizeof...(Args) > 0)
auto runOnWorker(F fn, Args... args) -> QCoro::Task<std::invoke_result_t<F, Args...>>
{
    auto bound = [fn = std::move(fn), ... args = std::move(args)]() mutable {
        return std::invoke(std::move(fn), std::move(args)...);
    };
    co_return co_await runOnWorker(std::move(bound));
}

// Lets go of a large value on a worker thread: freeing a playlist with a million guide
// entries or a reply of 150,000 films takes long enough to stall the UI. The last
// reference is dropped there (the value is plain data); without an application
// object it is dropped at once.
void releaseOnWorker(std::shared_ptr<const void> value);

// The same for a value held by value: it is moved into a holder freed on a worker.
template<class T>
void releaseOnWorker(T &&value)
    requires(!std::is_lvalue_reference_v<T> && !std::is_convertible_v<T, std::shared_ptr<const void>>)
{
    releaseOnWorker(std::shared_ptr<const void>(std::make_shared<std::remove_cvref_t<T>>(std::move(value))));
}

// The latest of a series of builds on a worker, for a state object that derives
// something heavy from published lists and installs it on the UI thread:
// - starting a build makes every build started before it moot;
// - a build resumes with nothing when its owner is gone, a later build was started or
//   drop() was called meanwhile, so the owner installs only the latest result and never
//   touches itself after it died;
// - the value of a build that resumes with nothing is let go on a worker (it is the
//   size of what the build made, and freeing it would stall the UI thread), and so is
//   the key of a build once it is over;
// - `Key` names what a build was started from (the lists), so that a read that finds
//   the same build under way does not start it again.
template<class Key>
class LatestBuild
{
public:
    // A build is under way (and was not dropped).
    bool running() const { return m_state->running; }
    // A build from `key` is under way.
    bool runningFor(const Key &key) const { return m_state->running && m_state->key == key; }
    // Every build under way resumes with nothing.
    void drop()
    {
        ++m_state->generation;
        m_state->running = false;
        forgetKey(*m_state);
    }

    // fn() on a worker (see runOnWorker: plain data in, plain records out); its value,
    // or nothing as said above. An exception thrown by fn is rethrown to the latest
    // build's awaiter.
    template<class F>
    QCoro::Task<std::optional<std::invoke_result_t<F>>> run(QObject *owner, Key key, F fn)
    {
        // Only locals after the await: this object may be gone with its owner.
        const std::shared_ptr<State> state = m_state;
        const quint64 mine = ++state->generation;
        state->running = true;
        forgetKey(*state);
        state->key = std::move(key);
        QPointer<QObject> guard(owner);
        std::optional<std::invoke_result_t<F>> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await runOnWorker(std::move(fn)));
        } catch (...) {
            error = std::current_exception();
        }
        if (state->generation != mine) {
            letGo(value);
            co_return std::nullopt;
        }
        state->running = false;
        forgetKey(*state);
        if (!guard) {
            letGo(value);
            co_return std::nullopt;
        }
        if (error)
            std::rethrow_exception(error);
        co_return value;
    }

private:
    // Hands a value nobody will take to a worker to be freed.
    template<class T>
    static void letGo(std::optional<T> &value)
    {
        if (!value)
            return;
        if constexpr (std::is_convertible_v<T, std::shared_ptr<const void>>)
            releaseOnWorker(std::shared_ptr<const void>(std::move(*value)));
        else
            releaseOnWorker(std::move(*value));
        value.reset();
    }

    struct State
    {
        quint64 generation = 0;
        bool running = false;
        Key key{};
    };
    // The key may hold the last reference to lists replaced meanwhile: let go of it on
    // a worker too.
    static void forgetKey(State &state)
    {
        if constexpr (std::is_trivially_destructible_v<Key>)
            state.key = Key();
        else
            releaseOnWorker(std::exchange(state.key, Key()));
    }
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace lunor
