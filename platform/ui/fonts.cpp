#include "platform/ui/fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFonts, "lunor.fonts", QtInfoMsg)

namespace lunor::ui {

QStringList loadFontsFrom(const QString &dir)
{
    QStringList families;
    const QDir d(dir);
    if (!d.exists())
        return families;
    const QStringList files = d.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"),
                                           QStringLiteral("*.woff")},
                                          QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(d.filePath(file));
        if (id < 0) {
            qCDebug(lcFonts) << "font not loaded:" << file;
            continue;
        }
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families.append(family);
        }
    }
    return families;
}

QStringList loadApplicationFonts()
{
    static bool done = false;
    static QStringList loaded;
    if (done)
        return loaded;
    done = true;
    QFont::insertSubstitution(QStringLiteral("JetBrainsMono"), QStringLiteral("JetBrains Mono"));
    loaded = loadFontsFrom(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts")));
    if (!loaded.contains(QStringLiteral("Unbounded")))
        qCDebug(lcFonts) << "\"Unbounded\" is not beside the program; headings use a fallback";
    return loaded;
}

} // namespace lunor::ui
