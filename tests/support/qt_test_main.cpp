// The main of every gtest executable: a Qt application object for the event loop,
// then the tests.

#include <QGuiApplication>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lunor-live-tests"));
    QGuiApplication::setOrganizationName(QStringLiteral("lunor"));
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
