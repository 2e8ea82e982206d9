/*
 * Writes small configuration files into a temporary folder, loads them and checks three things:
 * the typed settings, the listing that gives each key's value and source, and the problem lines.
 * Values come from the defaults, the system file, the user file and, for the followed winch, the
 * command line, with the later source winning key by key. A refused value costs one problem line
 * and leaves the other keys in force. Where it would decide the destination of readings, it also
 * keeps the feature off.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace kestrow {
namespace {

// Owns the folder that the files of one test live in; it is removed with the fixture, so no test
// sees another's files.
class ConfigFiles : public ::testing::Test {
protected:
    // Returns the path to pass to loadConfig(). The QFile closes when it goes out of scope, so the
    // bytes are on disk before the caller loads them.
    QString write(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    // Points the board probe at a file that does not exist, so the default gateway host does not
    // depend on the machine running the tests.
    ConfigInputs inputs(const QString &system, const QString &user)
    {
        return {system, user, m_dir.filePath(QStringLiteral("no-probe"))};
    }
    // Finds a key's entry in the listing. The reference points into the config, which must outlive
    // it.
    const ConfigLine &line(const Config &config, const char *section, const char *key)
    {
        for (const ConfigLine &l : config.lines) {
            if (l.section == QLatin1String(section) && l.key == QLatin1String(key))
                return l;
        }
        // ADD_FAILURE() records the miss without ending the function, so some entry still has to
        // be returned.
        ADD_FAILURE() << section << " " << key;
        return config.lines.front();
    }
    QTemporaryDir m_dir;
};

TEST_F(ConfigFiles, WithoutFilesEveryKeyIsItsDefaultAndNothingIsWritten)
{
    const Config config = loadConfig(inputs(m_dir.filePath("none"), m_dir.filePath("nope")));
    EXPECT_TRUE(config.problems.isEmpty());
    // The listing has an entry for each known key even when no file sets it, so adding a key
    // changes this number.
    EXPECT_EQ(config.lines.size(), 32u);
    for (const ConfigLine &l : config.lines)
        EXPECT_EQ(l.source, ConfigSource::Default) << l.key.toStdString();
    // The setting stays empty when no file names a host; the listing shows the address that stands
    // in for it.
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

TEST_F(ConfigFiles, TheFollowOptionWinsOverTheFileAndSaysSo)
{
    const QString user = write("user.conf", "[follow]\nwinch = fore\ntone = off\n");
    Config config = loadConfig(inputs(m_dir.filePath("none"), user));
    EXPECT_EQ(config.follow.winch, "fore");
    EXPECT_FALSE(config.follow.tone);
    EXPECT_EQ(line(config, "follow", "winch").source, ConfigSource::UserFile);

    // The slash is outside the allowed characters. The function returns the reason and leaves the
    // winch from the file in place.
    EXPECT_EQ(applyFollowOption(config, "a/b"), "not 1 to 16 letters, digits, '-' or '_'");
    EXPECT_EQ(config.follow.winch, "fore");
    // An empty result means the option was accepted.
    EXPECT_TRUE(applyFollowOption(config, "aft").isEmpty());
    EXPECT_EQ(config.follow.winch, "aft");
    EXPECT_EQ(line(config, "follow", "winch").value, "aft");
    // The entry's source changes along with its value, so the listing does not credit the file
    // with a value from the command line.
    EXPECT_EQ(line(config, "follow", "winch").source, ConfigSource::CommandLine);
    EXPECT_EQ(configSourceName(ConfigSource::CommandLine), "command line");
}

TEST_F(ConfigFiles, AKeyOfTheUserFileWinsOverTheSystemFile)
{
    const QString system = write("system.conf", "[gateway]\nhost = 10.0.0.7\nport = 5001\n"
                                                "[udp]\nenabled = true\ntarget = 239.1.2.3\n");
    // The user file names only the port of [gateway], so the host still comes from the system
    // file: files are merged by key, not by section. "port=8883" shows that the spaces around the
    // equals sign are optional.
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

TEST_F(ConfigFiles, TheDefaultGatewayHostFollowsTheBoard)
{
    // Stands in for the board's model file. With this text the default host becomes the machine
    // itself.
    write("model", "Raspberry Pi 4 Model B Rev 1.4");
    ConfigInputs in = inputs(m_dir.filePath("none"), m_dir.filePath("none"));
    in.probePath = m_dir.filePath("model");
    // The temporary config lives until the end of the whole comparison, so the reference returned
    // by line() is still valid here.
    EXPECT_EQ(line(loadConfig(in), "gateway", "host").value, "127.0.0.1");
}

// One bad line, the section it is put under, and the message expected after the file's path.
struct BadValue {
    const char *text; // the file's line under its section
    const char *section;
    const char *expected;
};

class BadValues : public ConfigFiles, public ::testing::WithParamInterface<BadValue> {};

// Each refused value gives exactly one line and leaves the default in force.
TEST_P(BadValues, GiveOneLineAndKeepTheDefault)
{
    const BadValue &bad = GetParam();
    const QString path =
        write("user.conf", QByteArray("[") + bad.section + "]\n" + bad.text + "\n");
    const Config config = loadConfig(inputs(m_dir.filePath("none"), path));
    // Stops the test unless there is exactly one line, so that reading problems[0] is valid.
    ASSERT_EQ(config.problems.size(), 1);
    EXPECT_EQ(config.problems[0], QStringLiteral("Configuration: ") + path + ": " + bad.expected);
    for (const ConfigLine &l : config.lines)
        EXPECT_EQ(l.source, ConfigSource::Default) << l.key.toStdString();
    // A default source alone would not show a wrong value, so two settings that the cases below
    // attack are also compared with a fresh Config.
    const Config defaults;
    EXPECT_EQ(config.udp.port, defaults.udp.port);
    EXPECT_EQ(config.winch.id, defaults.winch.id);
}

// Many values lie just outside their limit: 29 where 30 is the least, 11 where 10 is the most,
// 3601 against 3600, and an id of 17 letters against 16. The tail "stays off" belongs to values
// that decide where readings go, such as a UDP port or target, a topic prefix or the winch's id. A
// bad rate or talker lacks it, because the default can take its place. A misspelt section is
// reported as an unknown key.
INSTANTIATE_TEST_SUITE_P(
    Config, BadValues,
    ::testing::Values(
        BadValue{"port = 0", "gateway", "[gateway] port = 0 ignored: not a port (1 to 65535)"},
        BadValue{"port = 70000", "udp",
                 "[udp] port = 70000 ignored: not a port (1 to 65535); UDP stays off"},
        BadValue{"host = gateway.local", "gateway",
                 "[gateway] host = gateway.local ignored: not an IPv4 address"},
        BadValue{"host = 10.0.0.256", "gateway",
                 "[gateway] host = 10.0.0.256 ignored: not an IPv4 address"},
        BadValue{"id = winch#1", "winch",
                 "[winch] id = winch#1 ignored: not 1 to 16 letters, digits, '-' or '_'; UDP and "
                 "MQTT stay off"},
        BadValue{"id = abcdefghijklmnopq", "winch",
                 "[winch] id = abcdefghijklmnopq ignored: not 1 to 16 letters, digits, '-' or "
                 "'_'; UDP and MQTT stay off"},
        BadValue{"enabled = maybe", "udp", "[udp] enabled = maybe ignored: not true or false"},
        BadValue{"talker = wi", "udp", "[udp] talker = wi ignored: not two capital letters"},
        BadValue{"rate_hz = -1", "udp", "[udp] rate_hz = -1 ignored: not a rate from 0 to 100 Hz"},
        BadValue{"ttl = 0", "udp", "[udp] ttl = 0 ignored: not a whole number from 1 to 255"},
        BadValue{"target = 0.0.0.0", "udp",
                 "[udp] target = 0.0.0.0 ignored: not an IPv4 address; UDP stays off"},
        BadValue{"topic_prefix = ship/#", "mqtt",
                 "[mqtt] topic_prefix = ship/# ignored: not a topic without '#', '+' or empty "
                 "levels; MQTT stays off"},
        BadValue{"keepalive_s = 2", "mqtt",
                 "[mqtt] keepalive_s = 2 ignored: not a whole number from 5 to 3600"},
        BadValue{"ca_file = certs/ca.pem", "mqtt",
                 "[mqtt] ca_file = certs/ca.pem ignored: not an absolute path; MQTT stays off"},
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

TEST_F(ConfigFiles, AnUnreadableFileGivesOneLineAndTheDefaults)
{
    // A folder in the file's place: unreadable as a file even for root.
    const QString path = m_dir.filePath("kestrow.conf");
    ASSERT_TRUE(QDir().mkpath(path));
    // The folder takes the place of the system file here, and the missing user file adds no line
    // of its own.
    const Config config = loadConfig(inputs(path, m_dir.filePath("none")));
    ASSERT_EQ(config.problems.size(), 1);
    EXPECT_EQ(config.problems[0], QStringLiteral("Configuration: ") + path +
                                      ": cannot be read (not a file); its keys are ignored");
}

// The text is a byte array because some cases hold bytes that are not valid UTF-8. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct FileFault {
    const char *name;
    QByteArray text;      // the whole user file
    QStringList expected; // the lines after "Configuration: <path>: "
};

class FileFaults : public ConfigFiles, public ::testing::WithParamInterface<FileFault> {};

// Whatever the file holds, each fault is one line naming it, and the keys around it still count.
TEST_P(FileFaults, GiveOneLineEachAndKeepTheGoodKeys)
{
    const FileFault &fault = GetParam();
    // The good section follows the faulty text after a newline of its own, so the fault cannot
    // swallow its header. Port 5009 then proves that reading went on past the fault.
    const QString path = write("user.conf", fault.text + "\n[gateway]\nport = 5009\n");
    const Config config = loadConfig(inputs(m_dir.filePath("none"), path));
    QStringList expected;
    for (const QString &line : fault.expected)
        expected.append(QStringLiteral("Configuration: ") + path + ": " + line);
    EXPECT_EQ(config.problems, expected) << config.problems.join('\n').toStdString();
    EXPECT_EQ(config.gateway.port, 5009);
    // Several cases try to set the UDP port to 7000 by an odd spelling; none may get through.
    EXPECT_EQ(config.udp.port, Config{}.udp.port);
}

INSTANTIATE_TEST_SUITE_P(
    Config, FileFaults,
    ::testing::Values(
        FileFault{"not_utf8_value",
                  "[winch]\nname = Aft \xff winch\n",
                  {"[winch] name = ? ignored: not UTF-8 text"}},
        FileFault{"not_utf8_line", "[udp]\n\xfe\xfe = 1\n", {"line 2 ignored: not UTF-8 text"}},
        FileFault{"no_equals",
                  "[udp]\nport 6225\n",
                  {"line 2 ignored: no '=' in \"port 6225\" (write key = value)"}},
        // A slash or backslash would be a group to Qt's reader: [udp] port from the top.
        FileFault{"slash_in_key",
                  "udp/port = 7000\n",
                  {"[General] udp/port = 7000 ignored: unknown key"}},
        FileFault{"backslash_in_key",
                  "[udp]\nport\\x = 7000\n",
                  {"[udp] port\\x = 7000 ignored: unknown key"}},
        // Percent escapes would make "udp" of "%75dp" to Qt's reader.
        FileFault{"percent_in_section",
                  "[%75dp]\nport = 7000\n",
                  {"[%75dp] port = 7000 ignored: unknown key"}},
        FileFault{"general_section",
                  "[General]\nport = 7000\n",
                  {"[General] port = 7000 ignored: unknown key"}},
        FileFault{"bad_header",
                  "[udp\nport = 7000\n",
                  {"line 1 ignored: not a section header [name]; the keys under it are ignored"}},
        FileFault{"control_characters_shown_escaped",
                  "[winch]\nname = a\x1b[2Jb\n",
                  {"[winch] name = a\\x1b[2Jb ignored: not 1 to 64 characters without quotes or "
                   "control characters"}},
        FileFault{"leading_zeros",
                  "[gateway]\nhost = 010.0.0.1\n",
                  {"[gateway] host = 010.0.0.1 ignored: not an IPv4 address"}},
        FileFault{"short_form_address",
                  "[mqtt]\nhost = 10.1\n",
                  {"[mqtt] host = 10.1 ignored: not an IPv4 address; MQTT stays off"}},
        FileFault{"hex_address",
                  "[mqtt]\nhost = 0x0a.0.0.1\n",
                  {"[mqtt] host = 0x0a.0.0.1 ignored: not an IPv4 address; MQTT stays off"}}),
    [](const auto &c) { return std::string(c.param.name); });

TEST_F(ConfigFiles, BinaryGarbageIsOneLineAndTheDefaults)
{
    // 7919 is odd, so each run of 256 steps gives every byte value once, and the 4096 bytes hold
    // 16 such rounds. The first byte is 0, which is why the message names offset 0.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(static_cast<char>((i * 7919) % 256));
    const QString path = write("user.conf", garbage);
    const Config config = loadConfig(inputs(m_dir.filePath("none"), path));
    // A NUL byte rejects the file as a whole, instead of giving one line for each piece of
    // garbage.
    ASSERT_EQ(config.problems.size(), 1) << config.problems.join('\n').toStdString();
    EXPECT_EQ(config.problems[0], "Configuration: " + path +
                                      ": not a text file (a NUL byte at offset 0); its keys are "
                                      "ignored");
}

TEST_F(ConfigFiles, TextGarbageGivesABoundedNumberOfLines)
{
    // The byte C3 opens a two-byte UTF-8 character and "(" cannot continue it, so each of the 500
    // lines is a fault.
    QByteArray text;
    for (int i = 0; i < 500; ++i)
        text.append("\xc3(garbage line " + QByteArray::number(i) + "\n");
    const QString path = write("user.conf", text);
    const Config config = loadConfig(inputs(m_dir.filePath("none"), path));
    // The first 20 faults are listed and one closing line counts the rest: 500 - 20 = 480.
    ASSERT_EQ(config.problems.size(), 21);
    EXPECT_EQ(config.problems.last(), "Configuration: " + path + ": 480 more faults not shown");
}

// A value that decides where the readings go never falls back to a default that sends them
// elsewhere: its feature stays off, and the line says so.
TEST_F(ConfigFiles, ARefusedDestinationKeepsItsFeatureOff)
{
    // The target ends in the letter O, not a zero. Both features are switched on in the file, so
    // only the refused values can keep them off.
    const QString path = write("user.conf", "[udp]\nenabled = true\ntarget = 10.1.0.2O\n"
                                            "[mqtt]\nenabled = true\nca_file = certs/ca.crt\n");
    Config config = loadConfig(inputs(m_dir.filePath("none"), path));
    EXPECT_EQ(
        config.problems,
        QStringList({"Configuration: " + path +
                         ": [udp] target = 10.1.0.2O ignored: not an IPv4 address; UDP stays "
                         "off",
                     "Configuration: " + path +
                         ": [mqtt] ca_file = certs/ca.crt ignored: not an absolute path; MQTT "
                         "stays off"}));
    // "held" is kept apart from "enabled", so the user's wish to switch the feature on and the
    // reason it stays off do not overwrite each other.
    EXPECT_TRUE(config.udp.held);
    EXPECT_TRUE(config.mqtt.held);
    EXPECT_FALSE(config.winch.idRefused);

    const QString id = write("id.conf", "[winch]\nid = aft winch\n");
    config = loadConfig(inputs(m_dir.filePath("none"), id));
    EXPECT_EQ(config.problems,
              QStringList{"Configuration: " + id +
                          ": [winch] id = aft winch ignored: not 1 to 16 letters, digits, '-' or "
                          "'_'; UDP and MQTT stay off"});
    // A refused id has a flag of its own instead of marking both features as held, which lets code
    // that only needs the broker's settings go on using them.
    EXPECT_TRUE(config.winch.idRefused);
    EXPECT_FALSE(config.udp.held || config.mqtt.held); // a follower still reaches its broker

    // The user's file mends the system file's mistake.
    const QString good = write("good.conf", "[udp]\ntarget = 10.1.0.20\n");
    // The faulty file now plays the system file. A valid target for the same key in the user file
    // takes its place and lifts the hold on UDP.
    config = loadConfig(inputs(path, good));
    EXPECT_FALSE(config.udp.held);
    EXPECT_EQ(config.udp.target, "10.1.0.20");
}

TEST_F(ConfigFiles, CommentsQuotesAndTheReadmeSExampleAreReadAsWritten)
{
    // The file opens with a UTF-8 byte order mark, which must not hide the comment right behind
    // it. A semicolon after a plain value starts a comment and the spaces before it are dropped,
    // so the winch is "aft"; inside quotes it belongs to the value, and the quotes themselves are
    // removed. The broker may be given by name, and its capitals are kept.
    const QString path = write("user.conf", "\xEF\xBB\xBF; a comment\n# another\n"
                                            "[follow]\nwinch = aft          ; the id\n"
                                            "[winch]\nname = \"Aft; CTD, winch\"\n"
                                            "[mqtt]\nhost = Broker.ship.lan\n");
    const Config config = loadConfig(inputs(m_dir.filePath("none"), path));
    EXPECT_TRUE(config.problems.isEmpty()) << config.problems.join('\n').toStdString();
    EXPECT_EQ(config.follow.winch, "aft");
    EXPECT_EQ(config.winch.name, "Aft; CTD, winch");
    EXPECT_EQ(config.mqtt.host, "Broker.ship.lan");
}

} // namespace
} // namespace kestrow
