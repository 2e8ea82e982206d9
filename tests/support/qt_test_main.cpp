// Runs GoogleTest inside a QGuiApplication, so tests can use the event loop, sockets, timers,
// fonts and painting. Non-window tests run on the offscreen platform (set by CTest); listing the
// tests (CTest's discovery at build time) needs no application at all.
#include "support/watchdog.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::chrono::seconds kStartAndExitLimit{60};

// Never destroyed: it must outlive the statics torn down after main returns, and a process that
// ends takes its thread with it.
kestrow::testing::Watchdog *g_endWatch = nullptr;

// What CTest runs in this process, for a watchdog's report.
std::string testsOf(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_filter=", 15) == 0)
            return argv[i] + 15;
    }
    return "every test";
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    const std::string tests = testsOf(argc, argv);
    // A window test's own watchdog covers its case; these cover what CTest also counts as the
    // test: the application's start (the display server, fonts) and the process's end (the
    // application's and the libraries' teardown, which may wait for threads).
    auto start =
        std::make_unique<kestrow::testing::Watchdog>(kStartAndExitLimit, "the start of " + tests);
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        start.reset();
        result = RUN_ALL_TESTS();
        g_endWatch = new kestrow::testing::Watchdog(kStartAndExitLimit, "the end of " + tests);
    }
    return result;
}
