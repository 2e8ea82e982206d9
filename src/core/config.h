#pragma once

#include "core/constants.h"
#include "core/registry.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <vector>

namespace kestrow {

/// Where a key's effective value came from.
enum class ConfigSource { Default, SystemFile, UserFile, CommandLine };

/// "default", "system file" or "user file".
QString configSourceName(ConfigSource source);

struct GatewayConfig {
    QString host; ///< empty: the address rule (loopback on a Raspberry Pi, else the LAN address)
    quint16 port = kGatewayPort;
};

struct WinchConfig {
    QString id = QStringLiteral("1");
    QString name = QStringLiteral("winch");
    /// The file's id was refused: the sentences and the topics would carry another winch's id,
    /// so UDP and MQTT stay off.
    bool idRefused = false;
};

struct UdpConfig {
    bool enabled = false;
    QString target = QStringLiteral("255.255.255.255");
    quint16 port = 6224;
    double rateHz = 20; ///< 0: every status frame
    QString talker = QStringLiteral("WI");
    int ttl = 1;
    /// A refused [udp] target or port: UDP stays off rather than send to a default address.
    bool held = false;
};

struct MqttConfig {
    bool enabled = false;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 1883;
    QString topicPrefix = QStringLiteral("kestrow");
    int keepaliveS = 10;
    double telemetryHz = 0; ///< 0: every status frame
    QString username;
    QString passwordFile;
    QString caFile;
    /// A refused key that decides where the topics go or how they are protected (the broker, the
    /// prefix, the user, the password file or the CA): MQTT stays off rather than fall back.
    bool held = false;
};

/// The looks around the clock: when "自动" changes them (local time), and the backlight each
/// look asks for, in percent of the panel's maximum.
struct DisplayConfig {
    QTime duskAt{18, 0};
    QTime nightAt{20, 0};
    QTime dayAt{6, 0};
    QString backlightDir = QStringLiteral("/sys/class/backlight");
    int brightnessDay = 100;
    int brightnessDusk = 60;
    int brightnessNight = 20;
};

/// The wire register's settings.
struct WireConfig {
    /// The end-of-wire warning comes this far above the reserve.
    int endWarningM = 200;
};

/// A screen that follows another display's winch through the broker instead of a gateway.
struct FollowConfig {
    QString winch; ///< the leader's [winch] id; empty: this display reads its own gateway
    bool tone = true;

    bool enabled() const { return !winch.isEmpty(); }
};

/// Logging in with a technician's PIN: idle logout, and the lockout after wrong PINs.
struct AccessConfig {
    int idleLogoutS = 120; ///< 30..3600
    int maxFailures = 5;   ///< 3..10
    int lockoutS = 300;    ///< 30..3600
};

/// One key as `--config` prints it: its effective text and where it came from.
struct ConfigLine {
    QString section;
    QString key;
    QString value; ///< passwords already masked
    ConfigSource source = ConfigSource::Default;
};

/// The effective configuration: plain values, every key's text and source, and the console
/// lines its reading gave (bad values, unknown keys, unreadable files).
struct Config {
    GatewayConfig gateway;
    WinchConfig winch;
    UdpConfig udp;
    MqttConfig mqtt;
    DisplayConfig display;
    WireConfig wire;
    FollowConfig follow;
    AccessConfig access;
    std::vector<ConfigLine> lines;
    QStringList problems;
};

/// Where the configuration is read from; tests inject all three.
struct ConfigInputs {
    QString systemFile;
    QString userFile;
    QString probePath = QString::fromLatin1(kBoardProbePath); ///< for the gateway host's default
};

/// The system file ($KESTROW_SYSTEM_CONFIG when set, else /etc/xdg/kestrow/kestrow.conf) and the
/// user's ($XDG_CONFIG_HOME/kestrow/kestrow.conf, by default under ~/.config).
ConfigInputs defaultConfigInputs();

/// Reads the system file, then the user file over it. Never fails: a bad value, an unknown key or
/// an unreadable file leaves the default in place and adds one line to problems.
Config loadConfig(const ConfigInputs &inputs);

/// `--follow <id>` over the files' [follow] winch: checks the id as the file's key is checked,
/// sets it and its --config line. Returns why it was refused, or an empty text.
QString applyFollowOption(Config &config, const QString &winch);

/// The host the address rule picks: "127.0.0.1" on a Raspberry Pi, else the build-time LAN
/// address.
QString gatewayHostByRule(const QString &probePath);

/// The effective configuration for every feature. Its default creation gives the built-in
/// defaults; the program's entry provides the configuration it read at start.
extern const ValueProvider<Config> configProvider;

} // namespace kestrow
