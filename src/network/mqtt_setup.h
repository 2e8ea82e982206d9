#pragma once

#include "network/mqtt_link.h"

#include <QString>
#include <QStringList>

namespace kestrow {

struct Config;
struct MqttConfig;
struct WinchConfig;

/// Whether this display's broker link may start, checked once, by the rules its users apply:
/// the password file's, and the library's for every option (the same line `kestrow --config`
/// shows).
struct MqttStart {
    bool ok = false;
    QString password; ///< from the password file, when one is set
    QString refusal;  ///< "MQTT not started: …"; empty when ok, or when a refused key said why
};

/// The winch display's link options: its client id, its Will on <prefix>/<id>/state, and its own
/// retained topics, which it watches so that no other client's message stays there.
MqttLinkOptions leaderLinkOptions(const MqttConfig &mqtt, const WinchConfig &winch,
                                  const QString &password);
/// A follower's: MQTT 5 with the largest packet it takes, the leader's topics, no Will.
MqttLinkOptions followerLinkOptions(const Config &config, const QString &password);

/// The winch display's start ([mqtt] enabled).
MqttStart leaderMqttStart(const Config &config);
/// A follower's start ([follow] winch or --follow).
MqttStart followerMqttStart(const Config &config);

/// The refusal of the link this configuration starts, if any: what `kestrow --config` adds to the
/// file's lines.
QStringList mqttStartProblems(const Config &config);

} // namespace kestrow
