#include "providers/list_notifier.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <functional>

namespace lunor {

void ListNotifier::setError()
{
    m_hasError = true;
    Q_EMIT changed();
}

void ListNotifier::reset()
{
    dropList();
    m_hasError = false;
    m_isLoaded = false;
    Q_EMIT changed();
}

void ListNotifier::releaseOffThread(std::shared_ptr<const void> list)
{
    if (!list || !QCoreApplication::instance())
        return;
    // Moved, never copied: no reference stays behind on this thread.
    std::function<void()> job = [list = std::move(list)]() mutable { list.reset(); };
    QThreadPool::globalInstance()->start(std::move(job));
}

void ListNotifier::published()
{
    m_hasError = false;
    m_isLoaded = true;
    Q_EMIT changed();
}

} // namespace lunor
