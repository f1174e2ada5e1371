#include "providers/list_notifier.h"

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

void ListNotifier::published()
{
    m_hasError = false;
    m_isLoaded = true;
    Q_EMIT changed();
}

} // namespace lunor
