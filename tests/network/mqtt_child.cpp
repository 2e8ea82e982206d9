// A publisher in a process of its own, so that a test can kill it (SIGKILL) and see the Will.
#include "network/mqtt_publisher.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    kestrow::MqttConfig mqtt;
    mqtt.port = static_cast<quint16>(QByteArray(argv[1]).toUInt());
    kestrow::MqttPublisher publisher(mqtt, kestrow::WinchConfig{}, {});
    QObject::connect(&publisher.link(), &kestrow::MqttLink::connected, [] {
        std::puts("connected");
        std::fflush(stdout);
    });
    if (!publisher.start())
        return 1;
    return QCoreApplication::exec();
}
