#include "utils/display_title.h"

namespace lunor::display_title {

QString displayTitle(const QString &number, const QString &name)
{
    const QString n = number.trimmed();
    if (n.isEmpty())
        return name;
    return n + QStringLiteral(". ") + name;
}

} // namespace lunor::display_title
