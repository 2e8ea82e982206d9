// kestrow-ingest-probe PORT EXPECTED: connects the display's own gateway path (CanClient, its
// channel and WinchDataNotifier) to a loopback gateway and measures lines received, decoded and
// lost until the gateway closes the connection.
#include "core/console.h"
#include "gateway/can_client.h"
#include "gateway/winch_provider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using namespace kestrow;

// Exits with 0 only when exactly the expected number of lines arrived and none failed to parse,
// with 1 otherwise and with 2 on bad arguments.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool okPort = false, okExpected = false;
    const uint port = args.value(1).toUInt(&okPort);
    const qint64 expected = args.value(2).toLongLong(&okExpected);
    if (args.size() != 3 || !okPort || port == 0 || port > 65535 || !okExpected) {
        std::fprintf(stderr, "usage: kestrow-ingest-probe PORT EXPECTED_LINES\n");
        return 2;
    }

    QElapsedTimer clock;
    qint64 parseErrors = 0;
    qint64 received = 0;
    qint64 records = 0;
    bool ended = false;
    // The probe follows the connection through the console lines, so these prefixes must match the
    // client's wording exactly. Timing starts at the connection, which leaves the wait for it out
    // of the rate. Only the first five parse errors are printed, but all are counted.
    console::setSink([&](const QString &line) {
        if (line.startsWith(QStringLiteral("JSON parsing error: ")))
            ++parseErrors;
        else if (line.startsWith(QStringLiteral("Connected to ")))
            clock.start();
        if (line == QStringLiteral("Connection closed by server"))
            ended = true;
        if (!line.startsWith(QStringLiteral("JSON parsing error: ")) || parseErrors <= 5)
            std::printf("%s\n", qPrintable(line));
    });

    Registry registry;
    registry.overrideWith(canClientProvider, [port](ProviderRef &ref) {
        return makeCanClient(ref,
                             {static_cast<quint16>(port), QStringLiteral("/nonexistent"), 200});
    });
    auto watch = registry.watch(winchDataProvider, [&](const WinchData &) { ++records; });
    auto counter =
        registry.read(canClientProvider).messages().subscribe([&](const Message &) { ++received; });

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        // Lines can still wait in the channel when the server closes. Quitting before it is empty
        // would count them as lost.
        if (ended && registry.read(canClientProvider).messages().pendingCount() == 0)
            QCoreApplication::quit();
    });
    poll.start(5);
    // Ends the run after ten minutes if the gateway never closes the connection.
    QTimer::singleShot(600000, &app, &QCoreApplication::quit);
    QCoreApplication::exec();

    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    // Read and printed before the teardown, since the reference may point into the registry.
    const WinchData &last = registry.read(winchDataProvider);
    std::printf("received %lld lines in %.3f s: %.0f lines/s decoded; %lld records; "
                "parse errors %lld; lost %lld\n",
                static_cast<long long>(received), seconds, static_cast<double>(received) / seconds,
                static_cast<long long>(records), static_cast<long long>(parseErrors),
                static_cast<long long>(expected - received));
    std::printf("last values: speed %.0f tension %.0f depth %.0f\n", last.speed, last.tension,
                last.depth);
    // Console lines written during the teardown still reach the sink. It is then removed because
    // it captures locals of main by reference.
    registry.teardown();
    console::setSink({});
    return expected == received && parseErrors == 0 ? 0 : 1;
}
