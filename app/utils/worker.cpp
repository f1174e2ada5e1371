#include "utils/worker.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace lunor::detail {

void runPooled(std::function<void()> job, std::function<void()> done)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        job();
        done();
        return;
    }
    // The application object lives in the UI thread: a queued call to it brings the
    // continuation back there, however fast the job ends.
    QThreadPool::globalInstance()->start([job = std::move(job), done = std::move(done), app]() mutable {
        job();
        QMetaObject::invokeMethod(app, std::move(done), Qt::QueuedConnection);
    });
}

} // namespace lunor::detail

namespace lunor {

void releaseOnWorker(std::shared_ptr<const void> value)
{
    if (!value || !QCoreApplication::instance())
        return;
    // Moved, never copied: no reference stays behind on this thread.
    std::function<void()> job = [value = std::move(value)]() mutable { value.reset(); };
    QThreadPool::globalInstance()->start(std::move(job));
}

} // namespace lunor
