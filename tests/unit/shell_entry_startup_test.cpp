// The entry routine's start-up: the reminder tune hook is in place before the
// notification service starts, the four tasks overlap, start-up ends only when all of
// them have, and a local store that cannot be opened ends it as "store unavailable"
// without stopping the others.

#include "focusNodes/controller.h"
#include "main/startup.h"
#include "services/notification_service.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace lunor;
using namespace lunor::main;
using namespace std::chrono_literals;

namespace {

struct Record
{
    QStringList events;
    bool hookSetWhenNotificationsStarted = false;
};

// Steps that note when they start and end; each waits `delay` on the clock first.
StartupSteps recordingSteps(std::shared_ptr<Record> r, std::chrono::milliseconds storeDelay,
                            std::chrono::milliseconds tvDelay, bool storeFails = false)
{
    StartupSteps s;
    s.setTuneHook = [r] { r->events << "hook"; };
    s.openStore = [r, storeDelay, storeFails]() -> QCoro::Task<> {
        r->events << "store start";
        co_await Clock::instance().sleep(storeDelay);
        if (storeFails)
            throw std::runtime_error("cannot open");
        r->events << "store end";
    };
    s.initNotifications = [r]() -> QCoro::Task<> {
        r->hookSetWhenNotificationsStarted = r->events.contains("hook");
        r->events << "notifications start";
        co_return;
    };
    s.initRuntimeEnv = [r]() -> QCoro::Task<> {
        r->events << "env start";
        co_return;
    };
    s.detectTv = [r, tvDelay]() -> QCoro::Task<bool> {
        r->events << "tv start";
        co_await Clock::instance().sleep(tvDelay);
        r->events << "tv end";
        co_return false;
    };
    return s;
}

struct Outcome
{
    std::optional<StartupOutcome> value;
};

QCoro::Task<> keep(QCoro::Task<StartupOutcome> task, std::shared_ptr<Outcome> out)
{
    out->value = co_await std::move(task);
}

class ShellStartup : public ::testing::Test {
protected:
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scoped{clock};
};

TEST_F(ShellStartup, HookFirstTasksOverlapAndStartUpWaitsForAll)
{
    auto r = std::make_shared<Record>();
    auto out = std::make_shared<Outcome>();
    keep(runStartup(recordingSteps(r, 200ms, 500ms)), out);

    // Every task started before the first one finished, in order, after the hook.
    EXPECT_EQ(r->events, (QStringList{"hook", "store start", "notifications start", "env start", "tv start"}));
    EXPECT_TRUE(r->hookSetWhenNotificationsStarted);

    clock->advance(200ms);
    EXPECT_TRUE(r->events.contains("store end"));
    EXPECT_FALSE(out->value.has_value()) << "start-up ended before the TV check";
    clock->advance(300ms);
    ASSERT_TRUE(out->value.has_value());
    EXPECT_EQ(*out->value, StartupOutcome::Ready);
}

TEST_F(ShellStartup, AStoreThatCannotOpenEndsStartUpAsUnavailableAfterTheOthers)
{
    for (auto storeDelay : {0ms, 100ms}) {
        SCOPED_TRACE(storeDelay.count());
        auto r = std::make_shared<Record>();
        auto out = std::make_shared<Outcome>();
        keep(runStartup(recordingSteps(r, storeDelay, 300ms, true)), out);
        clock->advance(200ms);
        EXPECT_FALSE(out->value.has_value()) << "the other tasks were not waited for";
        clock->advance(100ms);
        ASSERT_TRUE(out->value.has_value());
        EXPECT_EQ(*out->value, StartupOutcome::StoreUnavailable);
        EXPECT_TRUE(r->events.contains("tv end"));
    }

    // A step that throws before it returns a task is a failure too, not a crash.
    StartupSteps s = recordingSteps(std::make_shared<Record>(), 0ms, 0ms);
    s.openStore = []() -> QCoro::Task<> { throw std::runtime_error("no folder"); };
    EXPECT_EQ(blockingWait(runStartup(s)), StartupOutcome::StoreUnavailable);
    // Failures of the other steps do not stop start-up.
    StartupSteps t = recordingSteps(std::make_shared<Record>(), 0ms, 0ms);
    t.initNotifications = []() -> QCoro::Task<> { throw std::runtime_error("no bus"); };
    EXPECT_EQ(blockingWait(runStartup(t)), StartupOutcome::Ready);
}

TEST_F(ShellStartup, TheApplicationsTuneHookParksTheChannel)
{
    Controller::instance().resetForTests();
    NotificationService::onTune = nullptr;
    applicationStartupSteps().setTuneHook();
    ASSERT_TRUE(NotificationService::onTune);
    NotificationService::handleTap(QStringLiteral("tune:105"));
    EXPECT_EQ(Controller::instance().pendingTuneChannelId(), std::optional<QString>(QStringLiteral("105")));
    // Other payloads tune nothing.
    Controller::instance().resetForTests();
    NotificationService::handleTap(QStringLiteral("open:105"));
    EXPECT_FALSE(Controller::instance().pendingTuneChannelId().has_value());
    NotificationService::onTune = nullptr;
}

} // namespace
