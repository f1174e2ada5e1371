#include "providers/list_notifier.h"

#include "utils/worker.h"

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
    releaseOnWorker(std::move(list));
}

void ListNotifier::published()
{
    m_hasError = false;
    m_isLoaded = true;
    Q_EMIT changed();
}

} // namespace lunor
