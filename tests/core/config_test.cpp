#include "core/command_line.h"
#include "core/config.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kestrow {
namespace {

class ConfigFiles : public ::testing::Test {
protected:
    QString write(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    ConfigInputs inputs(const QString &system, const QString &user)
    {
        return {system, user, m_dir.filePath(QStringLiteral("no-probe"))};
    }
    const ConfigLine &line(const Config &config, const char *section, const char *key)
    {
        for (const ConfigLine &l : config.lines) {
            if (l.section == QLatin1String(section) && l.key == QLatin1String(key))
                return l;
        }
        ADD_FAILURE() << section << " " << key;
        return config.lines.front();
    }
    QTemporaryDir m_dir;
};

TEST_F(ConfigFiles, without_files_every_key_is_its_default_and_nothing_is_written)
{
    const Config config = loadConfig(inputs(m_dir.filePath("none"), m_dir.filePath("nope")));
    EXPECT_TRUE(config.problems.isEmpty());
    EXPECT_EQ(config.lines.size(), 31u);
    for (const ConfigLine &l : config.lines)
        EXPECT_EQ(l.source, ConfigSource::Default) << l.key.toStdString();
    EXPECT_TRUE(config.gateway.host.isEmpty());
    EXPECT_EQ(line(config, "gateway", "host").value, QLatin1String(KESTROW_GATEWAY_ADDRESS));
    EXPECT_EQ(config.udp.port, 6224);
    EXPECT_EQ(config.udp.rateHz, 20);
    EXPECT_EQ(config.mqtt.port, 1883);
    EXPECT_FALSE(config.udp.enabled || config.mqtt.enabled);
    EXPECT_FALSE(config.follow.enabled());
    EXPECT_TRUE(config.follow.tone);
    EXPECT_EQ(line(config, "display", "night_at").value, "20:00");
    EXPECT_EQ(config.display.backlightDir, "/sys/class/backlight");
    EXPECT_EQ(config.display.brightnessNight, 20);
}

TEST_F(ConfigFiles, the_follow_option_wins_over_the_file_and_says_so)
{
    const QString user = write("user.conf", "[follow]\nwinch = fore\ntone = off\n");
    Config config = loadConfig(inputs(m_dir.filePath("none"), user));
    EXPECT_EQ(config.follow.winch, "fore");
    EXPECT_FALSE(config.follow.tone);
    EXPECT_EQ(line(config, "follow", "winch").source, ConfigSource::UserFile);

    EXPECT_EQ(applyFollowOption(config, "a/b"), "not 1 to 16 letters, digits, '-' or '_'");
    EXPECT_EQ(config.follow.winch, "fore");
    EXPECT_TRUE(applyFollowOption(config, "aft").isEmpty());
    EXPECT_EQ(config.follow.winch, "aft");
    EXPECT_EQ(line(config, "follow", "winch").value, "aft");
    EXPECT_EQ(line(config, "follow", "winch").source, ConfigSource::CommandLine);
    EXPECT_EQ(configSourceName(ConfigSource::CommandLine), "command line");
}

TEST_F(ConfigFiles, a_key_of_the_user_file_wins_over_the_system_file)
{
    const QString system = write("system.conf", "[gateway]\nhost = 10.0.0.7\nport = 5001\n"
                                                "[udp]\nenabled = true\ntarget = 239.1.2.3\n");
    const QString user = write("user.conf", "[gateway]\nport = 5002\n[mqtt]\nport=8883\n"
                                            "[display]\nnight_at = 21:30\n");
    const Config config = loadConfig(inputs(system, user));
    EXPECT_TRUE(config.problems.isEmpty()) << config.problems.join("\n").toStdString();
    EXPECT_EQ(config.gateway.host, "10.0.0.7");
    EXPECT_EQ(config.gateway.port, 5002);
    EXPECT_TRUE(config.udp.enabled);
    EXPECT_EQ(config.udp.target, "239.1.2.3");
    EXPECT_EQ(line(config, "gateway", "host").source, ConfigSource::SystemFile);
    EXPECT_EQ(line(config, "gateway", "port").source, ConfigSource::UserFile);
    EXPECT_EQ(line(config, "mqtt", "port").value, "8883");
    EXPECT_EQ(line(config, "mqtt", "host").source, ConfigSource::Default);
    EXPECT_EQ(config.display.nightAt, QTime(21, 30));
}

TEST_F(ConfigFiles, the_default_gateway_host_follows_the_board)
{
    write("model", "Raspberry Pi 4 Model B Rev 1.4");
    ConfigInputs in = inputs(m_dir.filePath("none"), m_dir.filePath("none"));
    in.probePath = m_dir.filePath("model");
    EXPECT_EQ(line(loadConfig(in), "gateway", "host").value, "127.0.0.1");
}

struct BadValue {
    const char *text; // the file's line under its section
    const char *section;
    const char *expected;
};

class BadValues : public ConfigFiles, public ::testing::WithParamInterface<BadValue> {};

// Each refused value gives exactly one line and leaves the default in force.
TEST_P(BadValues, give_one_line_and_keep_the_default)
{
    const BadValue &bad = GetParam();
    const QString path =
        write("user.conf", QByteArray("[") + bad.section + "]\n" + bad.text + "\n");
    const Config config = loadConfig(inputs(m_dir.filePath("none"), path));
    ASSERT_EQ(config.problems.size(), 1);
    EXPECT_EQ(config.problems[0], QStringLiteral("Configuration: ") + path + ": " + bad.expected);
    for (const ConfigLine &l : config.lines)
        EXPECT_EQ(l.source, ConfigSource::Default) << l.key.toStdString();
    const Config defaults;
    EXPECT_EQ(config.udp.port, defaults.udp.port);
    EXPECT_EQ(config.winch.id, defaults.winch.id);
}

INSTANTIATE_TEST_SUITE_P(
    Config, BadValues,
    ::testing::Values(
        BadValue{"port = 0", "gateway", "[gateway] port = 0 ignored: not a port (1 to 65535)"},
        BadValue{"port = 70000", "udp", "[udp] port = 70000 ignored: not a port (1 to 65535)"},
        BadValue{"host = gateway.local", "gateway",
                 "[gateway] host = gateway.local ignored: not an IPv4 address"},
        BadValue{"host = 10.0.0.256", "gateway",
                 "[gateway] host = 10.0.0.256 ignored: not an IPv4 address"},
        BadValue{"id = winch#1", "winch",
                 "[winch] id = winch#1 ignored: not 1 to 16 letters, digits, '-' or '_'"},
        BadValue{"id = abcdefghijklmnopq", "winch",
                 "[winch] id = abcdefghijklmnopq ignored: not 1 to 16 letters, digits, '-' or "
                 "'_'"},
        BadValue{"enabled = maybe", "udp", "[udp] enabled = maybe ignored: not true or false"},
        BadValue{"talker = wi", "udp", "[udp] talker = wi ignored: not two capital letters"},
        BadValue{"rate_hz = -1", "udp", "[udp] rate_hz = -1 ignored: not a rate from 0 to 100 Hz"},
        BadValue{"ttl = 0", "udp", "[udp] ttl = 0 ignored: not a whole number from 1 to 255"},
        BadValue{"target = 0.0.0.0", "udp", "[udp] target = 0.0.0.0 ignored: not an IPv4 address"},
        BadValue{"topic_prefix = ship/#", "mqtt",
                 "[mqtt] topic_prefix = ship/# ignored: not a topic without '#', '+' or empty "
                 "levels"},
        BadValue{"keepalive_s = 2", "mqtt",
                 "[mqtt] keepalive_s = 2 ignored: not a whole number from 5 to 3600"},
        BadValue{"ca_file = certs/ca.pem", "mqtt",
                 "[mqtt] ca_file = certs/ca.pem ignored: not an absolute path"},
        BadValue{"colour = red", "udp", "[udp] colour = red ignored: unknown key"},
        BadValue{"port = 5000", "gatway", "[gatway] port = 5000 ignored: unknown key"},
        // A secret written where it does not belong never reaches the console.
        BadValue{"password = hunter2", "mqtt", "[mqtt] password = *** ignored: unknown key"},
        BadValue{"winch = aft winch", "follow",
                 "[follow] winch = aft winch ignored: not 1 to 16 letters, digits, '-' or '_'"},
        BadValue{"tone = loud", "follow", "[follow] tone = loud ignored: not true or false"},
        BadValue{"dusk_at = 25:00", "display",
                 "[display] dusk_at = 25:00 ignored: not a time of day (HH:MM)"},
        BadValue{"brightness_night = 0", "display",
                 "[display] brightness_night = 0 ignored: not a whole number from 1 to 100"},
        BadValue{"backlight_dir = backlight", "display",
                 "[display] backlight_dir = backlight ignored: not an absolute path"},
        BadValue{"idle_logout_s = 29", "access",
                 "[access] idle_logout_s = 29 ignored: not a whole number from 30 to 3600"},
        BadValue{"max_failures = 11", "access",
                 "[access] max_failures = 11 ignored: not a whole number from 3 to 10"},
        BadValue{"lockout_s = 3601", "access",
                 "[access] lockout_s = 3601 ignored: not a whole number from 30 to 3600"}));

TEST_F(ConfigFiles, an_unreadable_file_gives_one_line_and_the_defaults)
{
    // A folder in the file's place: unreadable as a file even for root.
    const QString path = m_dir.filePath("kestrow.conf");
    ASSERT_TRUE(QDir().mkpath(path));
    const Config config = loadConfig(inputs(path, m_dir.filePath("none")));
    ASSERT_EQ(config.problems.size(), 1);
    EXPECT_EQ(config.problems[0], QStringLiteral("Configuration: ") + path +
                                      ": cannot be read (not a file); its keys are ignored");
}

struct CommandCase {
    QStringList arguments;
    CommandLine::Action action;
};

class CommandLines : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLines, pick_the_action)
{
    const CommandLine command = parseCommandLine(GetParam().arguments);
    EXPECT_EQ(command.action, GetParam().action);
    EXPECT_EQ(command.error.isEmpty(), command.action != CommandLine::Action::Usage);
}

INSTANTIATE_TEST_SUITE_P(
    Config, CommandLines,
    ::testing::Values(CommandCase{{}, CommandLine::Action::Run},
                      CommandCase{{"--version"}, CommandLine::Action::Version},
                      CommandCase{{"--help"}, CommandLine::Action::Help},
                      CommandCase{{"--config"}, CommandLine::Action::ShowConfig},
                      CommandCase{{"-h"}, CommandLine::Action::Usage},
                      CommandCase{{"--conf"}, CommandLine::Action::Usage},
                      CommandCase{{"config"}, CommandLine::Action::Usage},
                      CommandCase{{"--config", "--help"}, CommandLine::Action::Usage},
                      CommandCase{{"--follow", "aft"}, CommandLine::Action::Run},
                      CommandCase{{"--follow", "aft", "--config"}, CommandLine::Action::ShowConfig},
                      CommandCase{{"--follow"}, CommandLine::Action::Usage}));

} // namespace
} // namespace kestrow
