#include "main/startup.h"

#include "services/local_storage.h"
#include "services/notification_service.h"
#include "services/session.h"
#include "utils/log.h"
#include "utils/runtime_env.h"
#include "utils/tv_detection.h"
#include "widgets/watchers/reminder_watcher.h"

#include <QGuiApplication>

#include <exception>

namespace lunor::main {

StartupSteps applicationStartupSteps()
{
    StartupSteps steps;
    steps.setTuneHook = [] { NotificationService::onTune = &ReminderWatcher::tuneToChannelId; };
    steps.openStore = []() -> QCoro::Task<> {
        co_await LocalStorage::init();
        co_await session::finishPendingLogout();
    };
    steps.initNotifications = [] { return NotificationService::init(); };
    steps.initRuntimeEnv = [] { return RuntimeEnv::init(); };
    steps.detectTv = [] { return tv_detection::detectTV(); };
    return steps;
}

namespace {

// Runs `step` and waits for it; a failure is logged with `what` and reported as false.
// The step starts when this task is created.
template<class T>
QCoro::Task<bool> completes(std::function<QCoro::Task<T>()> step, const char *what)
{
    try {
        if (step)
            (void)co_await step();
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcApp).noquote() << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcApp).noquote() << what << "failed";
    }
    co_return false;
}

} // namespace

QCoro::Task<StartupOutcome> runStartup(StartupSteps steps)
{
    if (steps.setTuneHook)
        steps.setTuneHook();
    // Tasks run from their creation: the four overlap in their waits.
    QCoro::Task<bool> store = completes(steps.openStore, "local store");
    QCoro::Task<bool> notifications = completes(steps.initNotifications, "notifications");
    QCoro::Task<bool> env = completes(steps.initRuntimeEnv, "run-time switches");
    QCoro::Task<bool> tv = completes(steps.detectTv, "TV check");
    const bool storeOpen = co_await std::move(store);
    co_await std::move(notifications);
    co_await std::move(env);
    co_await std::move(tv);
    co_return storeOpen ? StartupOutcome::Ready : StartupOutcome::StoreUnavailable;
}

StartupFailure &StartupFailure::instance()
{
    static auto *failure = new StartupFailure;
    return *failure;
}

void StartupFailure::arm()
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, &StartupFailure::quit, Qt::UniqueConnection);
}

void StartupFailure::quit()
{
    QCoreApplication::exit(kExitCode);
}

} // namespace lunor::main
