// kestrow-gateway-sim: a loopback stand-in for the CAN gateway.
#include "gateway_sim.h"
#include "history/raw_stream.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>

#include <cstdio>

namespace {

// Plain JSON lines, or a recorded raw stream with each line's arrival time.
bool loadReplay(const QString &name, kestrow::sim::SimOptions &options)
{
    // Remembered so that the end can tell whether this file added anything, as earlier files may
    // have filled the list already.
    const qsizetype before = options.replay.size();
    if (name.endsWith(QLatin1String(".zst"))) {
        // Lines without times mean that a plain file was loaded earlier. replayTimes pairs with
        // replay index by index, so a mix would give lines the wrong times.
        if (!options.replay.isEmpty() && options.replayTimes.isEmpty()) {
            std::fprintf(stderr, "cannot mix recorded streams with plain line files\n");
            return false;
        }
        const QString error =
            kestrow::readRawStream(name, [&](std::int64_t t, std::string_view line) {
                options.replay.append(QByteArray(line.data(), static_cast<qsizetype>(line.size())));
                // Files are played in the order given; time never runs backwards between them.
                options.replayTimes.append(options.replayTimes.isEmpty()
                                               ? t
                                               : std::max<qint64>(t, options.replayTimes.back()));
            });
        if (!error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(error)); // what was read still plays
    } else {
        // The same rule from the other side: a plain line has no arrival time to add to the list.
        if (!options.replayTimes.isEmpty()) {
            std::fprintf(stderr, "cannot mix recorded streams with plain line files\n");
            return false;
        }
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
            return false;
        }
        // Trimming also takes off the carriage return of a CRLF file. The newline is put back when
        // the line is sent.
        for (QByteArray line : file.readAll().split('\n')) {
            line = line.trimmed();
            if (!line.isEmpty())
                options.replay.append(line);
        }
    }
    // Also catches a stream that failed before its first line. An empty replay list would make the
    // simulator serve made-up frames instead.
    if (options.replay.size() == before) {
        std::fprintf(stderr, "%s holds no lines\n", qPrintable(name));
        return false;
    }
    return true;
}

} // namespace

// Checks every option before the socket is opened: a bad one exits with 2, a failure to listen
// with 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrow-gateway-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves newline-delimited JSON CAN frames like the winch's gateway."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), "Loopback address to listen on.",
                                  "address", "127.0.0.1");
    const QCommandLineOption port(QStringLiteral("port"), "TCP port (0: any free port).", "port",
                                  "5000");
    const QCommandLineOption rate(QStringLiteral("rate"), "Frames per second.", "frames", "50");
    const QCommandLineOption count(QStringLiteral("count"),
                                   "Stop after this many frames, then close.", "n");
    const QCommandLineOption replay(
        QStringLiteral("replay"),
        "Serve the JSON lines of this file; a recorded raw stream (.zst) is played with its "
        "original timing. May be given more than once.",
        "file");
    const QCommandLineOption speed(QStringLiteral("speed"),
                                   "Replay speed of a recorded stream: a factor, or max.", "factor",
                                   "1");
    parser.addOptions({host, port, rate, count, replay, speed});
    // Handles --help and unknown options itself, and leaves the program in both cases.
    parser.process(app);

    const QHostAddress address(parser.value(host));
    // QHostAddress parses numbers and does not look up names, so localhost is refused, as is the
    // IPv6 address ::1. Any address in the subnet will do, such as 127.0.0.2.
    if (address.protocol() != QAbstractSocket::IPv4Protocol ||
        !address.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8)) {
        std::fprintf(stderr, "refusing to listen on %s: only 127.0.0.0/8 is allowed\n",
                     qPrintable(parser.value(host)));
        return 2;
    }
    bool ok = false;
    const uint portValue = parser.value(port).toUInt(&ok);
    if (!ok || portValue > 65535) {
        std::fprintf(stderr, "bad port: %s\n", qPrintable(parser.value(port)));
        return 2;
    }
    kestrow::sim::SimOptions options;
    options.rate = parser.value(rate).toDouble(&ok);
    if (!ok || !(options.rate > 0)) {
        std::fprintf(stderr, "bad rate: %s\n", qPrintable(parser.value(rate)));
        return 2;
    }
    // Left at -1 when not given, which means no limit. A count of 0 is valid: the first client is
    // disconnected without receiving a frame.
    if (parser.isSet(count)) {
        options.count = parser.value(count).toLongLong(&ok);
        if (!ok || options.count < 0) {
            std::fprintf(stderr, "bad count: %s\n", qPrintable(parser.value(count)));
            return 2;
        }
    }
    // Zero makes all the recorded lines due at once. A typed 0 is refused below, so max is the
    // only way to ask for this.
    if (parser.value(speed) == QLatin1String("max")) {
        options.speed = 0;
    } else {
        options.speed = parser.value(speed).toDouble(&ok);
        if (!ok || !(options.speed > 0)) {
            std::fprintf(stderr, "bad speed: %s\n", qPrintable(parser.value(speed)));
            return 2;
        }
    }
    // The files are appended in command-line order and form one continuous replay. One that cannot
    // be used stops the program before it listens.
    for (const QString &name : parser.values(replay)) {
        if (!loadReplay(name, options))
            return 2;
    }

    kestrow::sim::GatewaySim sim(options);
    if (!sim.listen(address, static_cast<quint16>(portValue))) {
        std::fprintf(stderr, "cannot listen on %s:%u\n", qPrintable(address.toString()), portValue);
        return 1;
    }
    // Gives exit status 0 after a count or a replay has ended. Otherwise the simulator runs until
    // it is stopped from outside.
    QObject::connect(&sim, &kestrow::sim::GatewaySim::finished, &app, &QCoreApplication::quit);
    // Prints the port actually bound, because with --port 0 the system picks it. The flush lets a
    // script reading through a pipe see the line at once.
    std::printf("listening on %s:%u\n", qPrintable(address.toString()), sim.port());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
