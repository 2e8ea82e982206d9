/*
 * Holds the table of configuration keys: each row pairs a function that checks a text and stores
 * it in a Config with one that turns the stored value back into text. The rows lean on the small
 * checkers above the table, which share one contract. An empty return means the value was stored;
 * any other text is the reason for refusal, and the output is then left as it was. To keep that
 * promise a checker assigns its output only after its last test, so a refused text leaves in the
 * Config whatever it held before.
 */
#include "core/config_keys.h"

#include "core/config.h"

#include "core/ipv4.h"

#include <QRegularExpression>

#include <arpa/inet.h>

#include <cmath>

namespace kestrow {
namespace {

// Compares the whole text without regard to case, so "Yes" and "ON" give true, while "y", "2" and
// an empty text are refused.
QString applyBool(const QString &text, bool &out)
{
    static const QStringList yes{"true", "yes", "on", "1"};
    static const QStringList no{"false", "no", "off", "0"};
    if (yes.contains(text, Qt::CaseInsensitive))
        out = true;
    else if (no.contains(text, Qt::CaseInsensitive))
        out = false;
    else
        return QStringLiteral("not true or false");
    return {};
}

// Both bounds are inclusive. toInt reads base 10, so "010" is ten and "0x10" or "1.5" is refused.
// A number too large for an int clears ok as well, so it is refused rather than wrapped into the
// range.
QString applyInt(const QString &text, int low, int high, int &out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return QStringLiteral("not a whole number from %1 to %2").arg(low).arg(high);
    out = value;
    return {};
}

QString applyPort(const QString &text, quint16 &out)
{
    // The number goes through an int because applyInt checks the range before anything is
    // narrowed: 65536 is refused here, where a direct cast to quint16 would turn it into 0. The
    // reason applyInt gives is replaced by one that speaks of a port.
    int value = 0;
    if (QString reason = applyInt(text, 1, 65535, value); !reason.isEmpty())
        return QStringLiteral("not a port (1 to 65535)");
    out = static_cast<quint16>(value);
    return {};
}

QString applyRate(const QString &text, double &out)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value > 100)
        return QStringLiteral("not a rate from 0 to 100 Hz");
    out = value;
    return {};
}

// An address read by the program's one IPv4 rule, kept in its plain form for every user.
QString applyIpv4(const QString &text, QString &out)
{
    const std::optional<quint32> address = parseIpv4(text);
    if (!address || *address == 0)
        return QStringLiteral("not an IPv4 address");
    out = ipv4Text(*address);
    return {};
}

// A broker's host as the resolver will read it: what looks like an address must be one by the
// program's rule (a resolver reads "010.1.1.1" as 8.1.1.1); a name is letters, digits and '-'.
QString applyHost(const QString &text, QString &out)
{
    if (looksLikeIpv4(text))
        return applyIpv4(text, out);
    // The lookahead limits the whole text to 253 characters. A label is 1 to 63 characters long
    // (one, up to 61 in the middle, one) and begins and ends with a letter or digit, so "-a" and
    // "a..b" fail; a single dot at the end is allowed. Being static, the expression is built only
    // once.
    static const QRegularExpression name(QRegularExpression::anchoredPattern(
        QStringLiteral("(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)"
                       "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?")));
    in6_addr v6{};
    // The name pattern has no ':', so a text with one can pass only if inet_pton reads it as IPv6:
    // "::1" is accepted, "[::1]" with its brackets is not. The parsed bytes in v6 are not used
    // further; the text itself is stored.
    const bool isV6 = text.contains(QLatin1Char(':')) &&
                      ::inet_pton(AF_INET6, text.toLatin1().constData(), &v6) == 1;
    if (!isV6 && !name.match(text).hasMatch())
        return QStringLiteral("not a host name or address");
    out = text;
    return {};
}

// The pattern must cover the whole text, since anchoredPattern ties it to both ends; a matching
// part inside a longer text is not enough. Pattern and reason are read as Latin-1, so keep both to
// plain ASCII.
QString applyPattern(const QString &text, const char *pattern, const char *reason, QString &out)
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
    if (!re.match(text).hasMatch())
        return QLatin1String(reason);
    out = text;
    return {};
}

QString applyPath(const QString &text, QString &out)
{
    // An empty text is accepted, which lets a path key be set to nothing. Only the form is
    // checked: the file system is not consulted, so a path to a missing file is stored all the
    // same.
    if (!text.isEmpty() && !text.startsWith(QLatin1Char('/')))
        return QStringLiteral("not an absolute path");
    out = text;
    return {};
}

QString applyClock(const QString &text, QTime &out)
{
    // A single-digit hour is enough: "7:05" is accepted, and showClock gives it back as "07:05".
    // "24:00" yields an invalid time and is refused.
    const QTime time = QTime::fromString(text, QStringLiteral("H:mm"));
    if (!time.isValid())
        return QStringLiteral("not a time of day (HH:MM)");
    out = time;
    return {};
}

QString showClock(QTime time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

QString showRate(double value)
{
    // QString::number keeps six significant digits by default and drops trailing zeros: 10.0 shows
    // as "10", 0.5 as "0.5" and 33.3333333 as "33.3333". The shown text can therefore be shorter
    // than the stored value.
    return QString::number(value);
}

} // namespace

// The table is built on the first call and the same one is returned from then on, so a caller may
// keep references to its rows while the program runs.
const std::vector<ConfigKey> &configKeys()
{
    using T = const QString &;
    // In each row, apply writes the same field that show reads; keep the two paired when adding or
    // copying a row. A row that ends after show leaves holds at nullptr.
    static const std::vector<ConfigKey> keys{
        {"gateway", "host", [](T t, Config &c) { return applyIpv4(t, c.gateway.host); },
         [](const Config &c) { return c.gateway.host; }},
        {"gateway", "port", [](T t, Config &c) { return applyPort(t, c.gateway.port); },
         [](const Config &c) { return QString::number(c.gateway.port); }},
        {"winch", "id",
         [](T t, Config &c) {
             // Neither '/', '+' nor '#' is in the set, the characters that have a meaning of their
             // own in MQTT topics. An empty id is refused too.
             return applyPattern(t, "[A-Za-z0-9_-]{1,16}",
                                 "not 1 to 16 letters, digits, '-' or '_'", c.winch.id);
         },
         [](const Config &c) { return c.winch.id; }, "UDP and MQTT"},
        {"winch", "name",
         [](T t, Config &c) {
             // After the C++ escapes, the class excludes control characters, the double quote and
             // the backslash; other characters pass, Chinese ones included. The limit counts
             // characters, not bytes: 64 Chinese characters may take 192 bytes in UTF-8.
             return applyPattern(t, "[^\\x00-\\x1f\"\\\\]{1,64}",
                                 "not 1 to 64 characters without quotes or control characters",
                                 c.winch.name);
         },
         [](const Config &c) { return c.winch.name; }},
        {"udp", "enabled", [](T t, Config &c) { return applyBool(t, c.udp.enabled); },
         [](const Config &c) { return QString::fromLatin1(c.udp.enabled ? "true" : "false"); }},
        {"udp", "target", [](T t, Config &c) { return applyIpv4(t, c.udp.target); },
         [](const Config &c) { return c.udp.target; }, "UDP"},
        {"udp", "port", [](T t, Config &c) { return applyPort(t, c.udp.port); },
         [](const Config &c) { return QString::number(c.udp.port); }, "UDP"},
        {"udp", "rate_hz", [](T t, Config &c) { return applyRate(t, c.udp.rateHz); },
         [](const Config &c) { return showRate(c.udp.rateHz); }},
        {"udp", "talker",
         [](T t, Config &c) {
             // Case matters here: "AB" passes, while "ab" and "ABC" are refused.
             return applyPattern(t, "[A-Z]{2}", "not two capital letters", c.udp.talker);
         },
         [](const Config &c) { return c.udp.talker; }},
        {"udp", "ttl", [](T t, Config &c) { return applyInt(t, 1, 255, c.udp.ttl); },
         [](const Config &c) { return QString::number(c.udp.ttl); }},
        {"mqtt", "enabled", [](T t, Config &c) { return applyBool(t, c.mqtt.enabled); },
         [](const Config &c) { return QString::fromLatin1(c.mqtt.enabled ? "true" : "false"); }},
        {"mqtt", "host", [](T t, Config &c) { return applyHost(t, c.mqtt.host); },
         [](const Config &c) { return c.mqtt.host; }, "MQTT"},
        {"mqtt", "port", [](T t, Config &c) { return applyPort(t, c.mqtt.port); },
         [](const Config &c) { return QString::number(c.mqtt.port); }, "MQTT"},
        {"mqtt", "topic_prefix",
         [](T t, Config &c) {
             // No wildcards, no leading or trailing slash: the prefix names topics to publish.
             return applyPattern(t, "[^#+/\\x00-\\x1f]+(/[^#+/\\x00-\\x1f]+)*",
                                 "not a topic without '#', '+' or empty levels",
                                 c.mqtt.topicPrefix);
         },
         [](const Config &c) { return c.mqtt.topicPrefix; }, "MQTT"},
        {"mqtt", "keepalive_s",
         [](T t, Config &c) { return applyInt(t, 5, 3600, c.mqtt.keepaliveS); },
         [](const Config &c) { return QString::number(c.mqtt.keepaliveS); }},
        {"mqtt", "telemetry_hz", [](T t, Config &c) { return applyRate(t, c.mqtt.telemetryHz); },
         [](const Config &c) { return showRate(c.mqtt.telemetryHz); }},
        {"mqtt", "username",
         [](T t, Config &c) {
             // The lower bound of 0 lets an empty text pass, so the user name can be set to
             // nothing.
             return applyPattern(t, "[^\\x00-\\x1f]{0,128}", "not a user name", c.mqtt.username);
         },
         [](const Config &c) { return c.mqtt.username; }, "MQTT"},
        {"mqtt", "password_file", [](T t, Config &c) { return applyPath(t, c.mqtt.passwordFile); },
         [](const Config &c) { return c.mqtt.passwordFile; }, "MQTT"},
        {"mqtt", "ca_file", [](T t, Config &c) { return applyPath(t, c.mqtt.caFile); },
         [](const Config &c) { return c.mqtt.caFile; }, "MQTT"},
        {"display", "dusk_at", [](T t, Config &c) { return applyClock(t, c.display.duskAt); },
         [](const Config &c) { return showClock(c.display.duskAt); }},
        {"display", "night_at", [](T t, Config &c) { return applyClock(t, c.display.nightAt); },
         [](const Config &c) { return showClock(c.display.nightAt); }},
        {"display", "day_at", [](T t, Config &c) { return applyClock(t, c.display.dayAt); },
         [](const Config &c) { return showClock(c.display.dayAt); }},
        {"display", "backlight_dir",
         [](T t, Config &c) { return applyPath(t, c.display.backlightDir); },
         [](const Config &c) { return c.display.backlightDir; }},
        {"display", "brightness_day",
         [](T t, Config &c) { return applyInt(t, 1, 100, c.display.brightnessDay); },
         [](const Config &c) { return QString::number(c.display.brightnessDay); }},
        {"display", "brightness_dusk",
         [](T t, Config &c) { return applyInt(t, 1, 100, c.display.brightnessDusk); },
         [](const Config &c) { return QString::number(c.display.brightnessDusk); }},
        {"display", "brightness_night",
         [](T t, Config &c) { return applyInt(t, 1, 100, c.display.brightnessNight); },
         [](const Config &c) { return QString::number(c.display.brightnessNight); }},
        {"wire", "end_warning_m",
         [](T t, Config &c) { return applyInt(t, 0, 10000, c.wire.endWarningM); },
         [](const Config &c) { return QString::number(c.wire.endWarningM); }},
        {"follow", "winch",
         [](T t, Config &c) {
             // The same pattern as for the winch section's id, so a text accepted by one key is
             // accepted by the other; change both together.
             return applyPattern(t, "[A-Za-z0-9_-]{1,16}",
                                 "not 1 to 16 letters, digits, '-' or '_'", c.follow.winch);
         },
         [](const Config &c) { return c.follow.winch; }},
        {"follow", "tone", [](T t, Config &c) { return applyBool(t, c.follow.tone); },
         [](const Config &c) { return QString::fromLatin1(c.follow.tone ? "true" : "false"); }},
        {"access", "idle_logout_s",
         [](T t, Config &c) { return applyInt(t, 30, 3600, c.access.idleLogoutS); },
         [](const Config &c) { return QString::number(c.access.idleLogoutS); }},
        {"access", "max_failures",
         [](T t, Config &c) { return applyInt(t, 3, 10, c.access.maxFailures); },
         [](const Config &c) { return QString::number(c.access.maxFailures); }},
        {"access", "lockout_s",
         [](T t, Config &c) { return applyInt(t, 30, 3600, c.access.lockoutS); },
         [](const Config &c) { return QString::number(c.access.lockoutS); }},
    };
    return keys;
}

} // namespace kestrow
