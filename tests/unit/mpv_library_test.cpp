// libmpv opened on first use: not loaded with the program, loaded once by the first
// callers however many arrive together, every function resolved; a library that cannot
// be opened or lacks a function is refused with the loader's reason.

#include "platform/media/mpv_library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <latch>
#include <thread>
#include <vector>

using namespace lunor::platform;

namespace {

bool mpvInProcess()
{
    void *library = dlopen(mpvLibraryFile().constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (library)
        dlclose(library); // only the reference NOLOAD added
    return library != nullptr;
}

// Taken before main, once every library the program links is loaded.
const bool kMpvLoadedAtStart = mpvInProcess();

TEST(MpvLibrary, LoadsOnceOnFirstUseFromManyThreadsWithEveryFunction)
{
    EXPECT_FALSE(kMpvLoadedAtStart) << "the program links libmpv";

    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<const MpvLibrary *> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = mpvLibrary();
        });
    }
    for (auto &thread : threads)
        thread.join();

    const MpvLibrary *mpv = seen.front();
    ASSERT_NE(mpv, nullptr);
    for (const MpvLibrary *other : seen)
        EXPECT_EQ(other, mpv);
    EXPECT_EQ(mpvLibrary(), mpv);
    EXPECT_TRUE(mpvInProcess());

    const std::vector<std::pair<const char *, bool>> functions = {
        {"create", mpv->create != nullptr},
        {"initialize", mpv->initialize != nullptr},
        {"terminateDestroy", mpv->terminateDestroy != nullptr},
        {"setOptionString", mpv->setOptionString != nullptr},
        {"setPropertyAsync", mpv->setPropertyAsync != nullptr},
        {"commandAsync", mpv->commandAsync != nullptr},
        {"observeProperty", mpv->observeProperty != nullptr},
        {"waitEvent", mpv->waitEvent != nullptr},
        {"setWakeupCallback", mpv->setWakeupCallback != nullptr},
        {"errorString", mpv->errorString != nullptr},
        {"renderContextCreate", mpv->renderContextCreate != nullptr},
        {"renderContextFree", mpv->renderContextFree != nullptr},
        {"renderContextRender", mpv->renderContextRender != nullptr},
        {"renderContextUpdate", mpv->renderContextUpdate != nullptr},
        {"renderContextSetUpdateCallback", mpv->renderContextSetUpdateCallback != nullptr},
    };
    for (const auto &[name, resolved] : functions)
        EXPECT_TRUE(resolved) << name;

    // The pointers are the library's own: a player starts and stops through them.
    EXPECT_STREQ(mpv->errorString(MPV_ERROR_SUCCESS), "success");
    mpv_handle *handle = mpv->create();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(mpv->setOptionString(handle, "config", "no"), MPV_ERROR_SUCCESS);
    EXPECT_EQ(mpv->setOptionString(handle, "vo", "null"), MPV_ERROR_SUCCESS);
    EXPECT_EQ(mpv->setOptionString(handle, "ao", "null"), MPV_ERROR_SUCCESS);
    EXPECT_EQ(mpv->initialize(handle), MPV_ERROR_SUCCESS);
    mpv->terminateDestroy(handle);
}

TEST(MpvLibrary, RefusesALibraryThatCannotBeOpenedOrLacksAFunction)
{
    struct Case
    {
        QByteArray file;
        QString reasonNames;
    };
    const std::vector<Case> cases = {
        {"libmpv-not-installed.so.2", QStringLiteral("libmpv-not-installed.so.2")},
        // In the process already (Qt's and our own users), and nothing of libmpv's.
        {"libz.so.1", QStringLiteral("mpv_create")},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_EQ(loadMpvLibrary(c.file, &error), nullptr) << c.file.constData();
        EXPECT_TRUE(error.contains(c.reasonNames)) << c.file.constData() << ": " << error.toStdString();
    }
}

} // namespace
