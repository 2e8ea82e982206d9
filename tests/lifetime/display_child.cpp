// Runs the display's life around its window, as the entry does: backends, the per-user lock,
// the stop signals, the registry with the calibration table, and teardown at the end. Prints
// "ready" once the table is loaded. Arguments: "wait" runs until a stop signal; "commit N"
// commits 42.5 to entry 1 of para1 and at once sends itself signal N.
#include "calibration/user_provider.h"
#include "core/registry.h"
#include "lifetime/display_lock.h"
#include "lifetime/stop_signals.h"
#include "preferences/preferences_backend.h"

#include <QCoreApplication>
#include <QLockFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    QCoreApplication::setApplicationName(QStringLiteral("kestrow"));
    kestrow::registerBackends();
    bool refused = false;
    const auto lock = kestrow::lockDisplay(kestrow::appDataFolder(), &refused);
    if (refused)
        return 3;
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    const kestrow::StopSignals stopSignals;
    kestrow::Registry registry;
    auto &controller = registry.notifier(kestrow::userProvider);
    const int id = controller.addListener([&](const kestrow::UserData &) {
        static bool announced = false;
        if (std::exchange(announced, true))
            return;
        std::puts("ready");
        std::fflush(stdout);
        if (std::strcmp(argv[1], "commit") == 0 && argc == 3) {
            QMetaObject::invokeMethod(
                &app,
                [&controller, argv] {
                    controller.updateValue1(1, 42.5);
                    ::kill(::getpid(), std::atoi(argv[2]));
                },
                Qt::QueuedConnection);
        }
    });
    const int result = QCoreApplication::exec();
    controller.removeListener(id);
    registry.teardown();
    return result;
}
