#pragma once
// The start-up tasks the entry routine waits for before it builds any view: the local
// store (with a sign-out a previous run could not finish), the reminder notifications,
// the run-time switches and the TV check. They start together; the reminder tune hook
// is set before any of them runs.
//
// A local store that cannot be opened ends start-up with StoreUnavailable: the
// application then shows the page that says so instead of its screens.

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace lunor::main {

struct StartupSteps
{
    std::function<void()> setTuneHook;
    std::function<QCoro::Task<>()> openStore;          // throws when the store cannot be opened
    std::function<QCoro::Task<>()> initNotifications;
    std::function<QCoro::Task<>()> initRuntimeEnv;
    std::function<QCoro::Task<bool>()> detectTv;
};
StartupSteps applicationStartupSteps();

enum class StartupOutcome { Ready, StoreUnavailable };

// Sets the hook, starts the four tasks in order without waiting between them, then
// waits for all of them. Never throws.
QCoro::Task<StartupOutcome> runStartup(StartupSteps steps);

// What the page shown after a failed start-up offers: quitting with a non-zero exit
// code, by its button or by closing the window.
class StartupFailure : public QObject
{
    Q_OBJECT
public:
    static constexpr int kExitCode = 3;
    static StartupFailure &instance();
    // Makes closing the last window end the program with kExitCode.
    void arm();
    Q_INVOKABLE void quit();

private:
    using QObject::QObject;
};

} // namespace lunor::main
