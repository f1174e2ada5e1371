#include "widgets/sw_pickers.h"

namespace lunor::sw_pickers {

QCoro::Task<bool> showLiveCategoryPicker(QObject *context)
{
    // No categories to choose from yet: the filter stays.
    Q_UNUSED(context);
    co_return false;
}

} // namespace lunor::sw_pickers
