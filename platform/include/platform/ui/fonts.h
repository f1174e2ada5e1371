#pragma once
// The application's font families.
//
// "Manrope", "Inter" and "JetBrains Mono" come from the system's font packages through
// fontconfig; "Unbounded" comes as .woff files that the build puts in a "fonts" folder
// beside the program. The family name "JetBrainsMono" (as screens spell it) is an alias
// of the installed "JetBrains Mono".

#include <QStringList>

namespace lunor::ui {

// Adds every .ttf, .otf and .woff file of `dir` to the application's fonts; returns the
// families they brought. A missing folder brings none.
QStringList loadFontsFrom(const QString &dir);

// Loads the fonts beside the program (once per process) and installs the aliases.
// Returns the families loaded from files.
QStringList loadApplicationFonts();

} // namespace lunor::ui
