/*
 * Answers once and remembers: the first detectTV() stores false in Controller, and later calls
 * return what Controller holds then, until resetForTests() clears the flag.
 */
#include "utils/tv_detection.h"

#include "focusNodes/controller.h"

namespace lunor::tv_detection {

namespace {
bool g_done = false;
int g_examinations = 0;
} // namespace

QCoro::Task<bool> detectTV()
{
    if (g_done)
        co_return Controller::instance().isTv();
    g_done = true;
    ++g_examinations;
    // A desktop program: never a television.
    Controller::instance().setIsTv(false);
    co_return false;
}

int examinations()
{
    return g_examinations;
}

void resetForTests()
{
    g_done = false;
    g_examinations = 0;
}

} // namespace lunor::tv_detection
