// A display's history under test in a process of its own, for the kill and full-disk tests.
//   history_child record FOLDER COMMIT_MS   records frames until killed; prints "first <ms>"
//   history_child fill FOLDER RETRY_MS      fills a disk capped by RLIMIT_FSIZE, then lifts it
#include "core/clock.h"
#include "core/console.h"
#include "history/history_service.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <iostream>

#include <sys/resource.h>

using namespace kestrow;

namespace {

int record(HistorySettings settings)
{
    HistoryService history(std::move(settings));
    std::int64_t last = 0;
    int n = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const std::int64_t now = std::max(clock::utcMs(), last + 1);
        history.recordFrame(now, n % 17, n % 101, 5 + (n / 50) % 30);
        if (n++ == 0)
            std::cout << "first " << now << std::endl;
        last = now;
    });
    timer.start(1);
    return QCoreApplication::exec();
}

int fill(HistorySettings settings)
{
    std::signal(SIGXFSZ, SIG_IGN); // an over-long write fails instead of killing the process
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit original = limit;
    limit.rlim_cur = 256 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    console::setSink([](const QString &line) { std::cout << line.toStdString() << std::endl; });

    HistoryService history(std::move(settings));
    std::int64_t t = clock::utcMs();
    int n = 0;
    bool wasStopped = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (int i = 0; i < 200; ++i, ++n)
            history.recordFrame(t += 20, n % 13, n % 97, n % 41);
        if (history.state().recordingStopped && !wasStopped) {
            wasStopped = true;
            std::cout << "state stopped after " << n << " frames" << std::endl;
            setrlimit(RLIMIT_FSIZE, &original); // room again: the retry must find it
        } else if (wasStopped && !history.state().recordingStopped) {
            std::cout << "state recording" << std::endl;
            history.dispose();
            QCoreApplication::exit(0);
        }
    });
    timer.start(2);
    QTimer::singleShot(20'000, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    HistorySettings settings = HistorySettings::forFolder(QString::fromLocal8Bit(argv[2]));
    settings.exportRoots.clear();
    const int interval = std::atoi(argv[3]);
    if (mode == "record") {
        settings.commitIntervalMs = interval;
        return record(std::move(settings));
    }
    if (mode == "fill") {
        settings.commitIntervalMs = 20;
        settings.retryIntervalMs = interval;
        return fill(std::move(settings));
    }
    return 2;
}
