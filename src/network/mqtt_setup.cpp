/*
 * Builds the broker link's options from the configuration and decides whether the link may start.
 * check() does the work for both roles: it reads the password file, builds the options through the
 * role's own function and has MqttLink judge them, so the check and the real link share one set of
 * rules. The leader's options name topics that MqttPublisher writes; the follower's subscribe to
 * everything under the followed winch.
 */
#include "network/mqtt_setup.h"

#include "core/config.h"
#include "network/mqtt_payloads.h"
#include "network/password_file.h"

#include <QCoreApplication>

#include <functional>

namespace kestrow {
namespace {

MqttLinkOptions commonOptions(const MqttConfig &mqtt, const QString &password)
{
    MqttLinkOptions options;
    options.host = mqtt.host;
    options.port = mqtt.port;
    options.keepaliveS = mqtt.keepaliveS;
    options.username = mqtt.username;
    options.password = password;
    options.caFile = mqtt.caFile;
    return options;
}

MqttStart check(const MqttConfig &mqtt, bool held,
                const std::function<MqttLinkOptions(const QString &)> &make)
{
    MqttStart start;
    // Here ok stays false with an empty refusal, so callers must look at ok and not at the refusal
    // alone.
    if (held)
        return start; // the refused key's line already said that MQTT stays off
    if (!mqtt.passwordFile.isEmpty()) {
        const PasswordRead read = readPasswordFile(mqtt.passwordFile);
        if (!read.error.isEmpty()) {
            start.refusal = QStringLiteral("MQTT not started: password file ") + mqtt.passwordFile +
                            QStringLiteral(" refused: ") + read.error;
            return start;
        }
        start.password = read.password;
    }
    start.refusal = MqttLink::refusal(make(start.password));
    start.ok = start.refusal.isEmpty();
    // A refused start hands no password on.
    if (!start.ok)
        start.password.clear();
    return start;
}

} // namespace

MqttLinkOptions leaderLinkOptions(const MqttConfig &mqtt, const WinchConfig &winch,
                                  const QString &password)
{
    MqttLinkOptions options = commonOptions(mqtt, password);
    // Must give the same prefix as MqttPublisher's m_prefix, or the Will and the filters would
    // miss the topics it publishes.
    const std::string prefix =
        (mqtt.topicPrefix + QLatin1Char('/') + winch.id + QLatin1Char('/')).toStdString();
    // A broker drops the older of two clients with one client id; the process id helps to keep two
    // displays with the same winch id apart.
    options.clientId =
        QStringLiteral("kestrow-%1-%2").arg(winch.id).arg(QCoreApplication::applicationPid());
    options.willTopic = prefix + "state";
    options.willPayload = offlinePayload();
    for (const char *leaf : {"state", "alarms", "calibration"})
        options.filters.push_back(prefix + leaf);
    return options;
}

MqttLinkOptions followerLinkOptions(const Config &config, const QString &password)
{
    MqttLinkOptions options = commonOptions(config.mqtt, password);
    options.maxPacketBytes = MqttLink::kMaxPacketBytes;
    options.filters.push_back(
        (config.mqtt.topicPrefix + QLatin1Char('/') + config.follow.winch + QStringLiteral("/#"))
            .toStdString());
    return options;
}

MqttStart leaderMqttStart(const Config &config)
{
    // A refused winch id holds the leader back because its topics are built from it; a follower's
    // are built from follow.winch.
    return check(config.mqtt, config.mqtt.held || config.winch.idRefused,
                 [&config](const QString &password) {
                     return leaderLinkOptions(config.mqtt, config.winch, password);
                 });
}

MqttStart followerMqttStart(const Config &config)
{
    return check(config.mqtt, config.mqtt.held, [&config](const QString &password) {
        return followerLinkOptions(config, password);
    });
}

QStringList mqttStartProblems(const Config &config)
{
    MqttStart start;
    // Following comes first: with both set, only the follower's link is checked. With neither, the
    // default start has no refusal and the list is empty.
    if (config.follow.enabled())
        start = followerMqttStart(config);
    else if (config.mqtt.enabled)
        start = leaderMqttStart(config);
    return start.refusal.isEmpty() ? QStringList{} : QStringList{start.refusal};
}

} // namespace kestrow
