#pragma once
// Bounded concurrency for asynchronous actions over a list.

#include <QCoroTask>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace lunor {

namespace detail {

template<class T, class F>
struct MapConcurrentState
{
    MapConcurrentState(std::vector<T> items, F action)
        : items(std::move(items))
        , action(std::move(action))
    {
    }
    std::vector<T> items;
    F action;
    std::size_t next = 0;
    std::exception_ptr firstError;
};

template<class T, class F>
QCoro::Task<> mapConcurrentWorker(std::shared_ptr<MapConcurrentState<T, F>> state)
{
    while (state->next < state->items.size()) {
        const T &item = state->items[state->next++];
        try {
            co_await state->action(item);
        } catch (...) {
            // The first failure in time wins; this worker stops, the others go on.
            if (!state->firstError)
                state->firstError = std::current_exception();
            co_return;
        }
    }
}

} // namespace detail

inline constexpr int kMapConcurrentWorkers = 5;

// Runs the asynchronous `action(item)` for every item, at most `workers` at a time:
// that many workers share one pass over the list, each taking the next item once its
// previous action has ended. Completes when every worker has ended. An action that
// throws ends its worker while the others go on; the first exception is then rethrown
// once all have ended (the items left to that worker may stay unvisited). The list is
// taken by value, so the caller's list may change meanwhile.
template<class T, class F>
QCoro::Task<> mapConcurrent(std::vector<T> items, F action, int workers = kMapConcurrentWorkers)
{
    auto state = std::make_shared<detail::MapConcurrentState<T, F>>(std::move(items), std::move(action));
    std::vector<QCoro::Task<>> running;
    running.reserve(std::size_t(std::max(workers, 1)));
    // Tasks start at once: all workers are under way before the first is awaited.
    for (int i = 0; i < std::max(workers, 1); ++i)
        running.push_back(detail::mapConcurrentWorker<T, F>(state));
    for (QCoro::Task<> &worker : running)
        co_await worker;
    if (state->firstError)
        std::rethrow_exception(state->firstError);
}

} // namespace lunor
