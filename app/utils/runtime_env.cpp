#include "utils/runtime_env.h"

namespace lunor {

QCoro::Task<> RuntimeEnv::init()
{
    co_return;
}

} // namespace lunor
