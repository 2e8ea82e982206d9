// Runs GoogleTest inside a QGuiApplication, so tests can use the event loop, sockets, timers,
// fonts and painting. Non-window tests run on the offscreen platform (set by CTest); listing the
// tests (CTest's discovery at build time) needs no application at all.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
