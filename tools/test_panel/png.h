// Small generated PNG pictures for channel logos, posters and covers.
#pragma once

#include <string>

namespace panel {

// An RGB PNG of the given size, coloured and patterned after `name`.
std::string makePng(const std::string &name, int width, int height);

} // namespace panel
