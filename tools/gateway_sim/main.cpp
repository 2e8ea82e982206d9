// kestrow-gateway-sim: a loopback stand-in for the CAN gateway.
#include "gateway_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>

#include <cstdio>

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
    const QCommandLineOption replay(QStringLiteral("replay"), "Serve the JSON lines of this file.",
                                    "file");
    parser.addOptions({host, port, rate, count, replay});
    parser.process(app);

    const QHostAddress address(parser.value(host));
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
    if (parser.isSet(count)) {
        options.count = parser.value(count).toLongLong(&ok);
        if (!ok || options.count < 0) {
            std::fprintf(stderr, "bad count: %s\n", qPrintable(parser.value(count)));
            return 2;
        }
    }
    if (parser.isSet(replay)) {
        QFile file(parser.value(replay));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 2;
        }
        for (QByteArray line : file.readAll().split('\n')) {
            line = line.trimmed();
            if (!line.isEmpty())
                options.replay.append(line);
        }
        if (options.replay.isEmpty()) {
            std::fprintf(stderr, "%s holds no lines\n", qPrintable(file.fileName()));
            return 2;
        }
    }

    kestrow::sim::GatewaySim sim(options);
    if (!sim.listen(address, static_cast<quint16>(portValue))) {
        std::fprintf(stderr, "cannot listen on %s:%u\n", qPrintable(address.toString()), portValue);
        return 1;
    }
    QObject::connect(&sim, &kestrow::sim::GatewaySim::finished, &app, &QCoreApplication::quit);
    std::printf("listening on %s:%u\n", qPrintable(address.toString()), sim.port());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
