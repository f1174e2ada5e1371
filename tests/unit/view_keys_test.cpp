// Views take keys through the key normaliser (RemoteKeys, their state objects) and move
// focus through DirectionalFocus: no view compares raw Qt key codes again.

#include "support/qml_sources.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace lunor;

TEST(ViewKeys, NoViewComparesRawKeyCodes)
{
    // `Qt.Key_Down`, and a key event's code compared with a number.
    static const QRegularExpression raw(QStringLiteral(R"(\bQt\.Key_\w+|\.key\s*[!=]==?\s*[0-9])"));
    QStringList found;
    int scanned = 0;
    for (const test::QmlFile &file : test::qmlFilesUnder(QStringLiteral(LUNOR_SOURCE_DIR "/"), QStringLiteral("app"), true)) {
        ++scanned;
        for (qsizetype n = 0; n < file.lines.size(); ++n) {
            if (raw.match(file.lines[n]).hasMatch())
                found << QStringLiteral("%1:%2: %3").arg(file.path).arg(n + 1).arg(file.lines[n].trimmed());
        }
    }
    EXPECT_GT(scanned, 100) << "the scan found no views; is the source tree where LUNOR_SOURCE_DIR says?";
    EXPECT_TRUE(found.isEmpty()) << "raw key codes in views (use RemoteKeys or the state object):\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}
