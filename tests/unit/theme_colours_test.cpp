// Views take their colours from the AppTheme singleton: every name they read must
// exist, and no view grows colour literals again.

#include "theme/app_theme.h"

#include "support/qml_sources.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

using namespace lunor;

namespace {

QList<test::QmlFile> qmlFilesUnder(const QString &relativeDir, bool recursive)
{
    return test::qmlFilesUnder(QStringLiteral(LUNOR_SOURCE_DIR "/"), relativeDir, recursive);
}

} // namespace

TEST(ThemeColours, EveryNameViewsReadExistsOnTheTheme)
{
    static const QRegularExpression use(QStringLiteral(R"(\bAppTheme\.([A-Za-z_]\w*))"));
    const QMetaObject &meta = AppTheme::staticMetaObject;
    QStringList unknown;
    int uses = 0;
    for (const test::QmlFile &file : qmlFilesUnder(QStringLiteral("app"), true)) {
        for (qsizetype n = 0; n < file.lines.size(); ++n) {
            for (auto m = use.globalMatch(file.lines[n]); m.hasNext();) {
                const QByteArray name = m.next().captured(1).toLatin1();
                ++uses;
                if (meta.indexOfProperty(name.constData()) < 0 && meta.indexOfMethod(name + "()") < 0)
                    unknown << QStringLiteral("%1:%2 AppTheme.%3").arg(file.path).arg(n + 1).arg(QString::fromLatin1(name));
            }
        }
    }
    EXPECT_GT(uses, 100) << "the scan found no views; is the source tree where LUNOR_SOURCE_DIR says?";
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join(QLatin1Char('\n')).toStdString();
}

TEST(ThemeColours, ThemedViewsHoldNoColourLiterals)
{
    // "#rgb"/"#rrggbb"/"#aarrggbb", named colours, and Qt.rgba/hsla built from numbers
    // (deriving a translucent shade from a theme or property colour stays allowed).
    static const QRegularExpression literal(QStringLiteral(
        R"re("#[0-9A-Fa-f]{3,8}"|"(white|black|red|green|blue|yellow|gray|grey)"|Qt\.(rgba|hsla|hsva)\(\s*[0-9.])re"));
    // Every view of the application, the player and its widgets included.
    struct Dir { const char *path; bool recursive; };
    const Dir dirs[] = {{"app", true}};
    const QSet<QString> exempt = {QStringLiteral("app/widgets/live_preview.qml")};

    QStringList found;
    int scanned = 0;
    for (const Dir &dir : dirs) {
        for (const test::QmlFile &file : qmlFilesUnder(QString::fromLatin1(dir.path), dir.recursive)) {
            if (exempt.contains(file.path))
                continue;
            ++scanned;
            for (qsizetype n = 0; n < file.lines.size(); ++n) {
                if (literal.match(file.lines[n]).hasMatch())
                    found << QStringLiteral("%1:%2: %3").arg(file.path).arg(n + 1).arg(file.lines[n].trimmed());
            }
        }
    }
    EXPECT_GT(scanned, 100);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
