#pragma once
// The display title of a numbered item: "<number>. <name>" with the number trimmed,
// or the name alone when the number is blank. The name is used as given.

#include <QString>

namespace lunor::display_title {

QString displayTitle(const QString &number, const QString &name);

} // namespace lunor::display_title
