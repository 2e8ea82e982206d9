/*
 * Builds the effective configuration from built-in defaults, the system file and then the user
 * file, so a later accepted value wins. Each entry is looked up in the key table and applied to a
 * trial copy; success records its source, failure becomes a problem line. Refusals of keys that
 * hold a feature are gathered across both files and become held flags only after the last one is
 * read. The printable lines are made after that, from the finished values. A command line option
 * can then replace the followed winch and its line.
 */
#include "core/config.h"

#include "core/config_keys.h"
#include "core/ini_text.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace kestrow {
namespace {

constexpr qint64 kMaxProbeBytes = 64 * 1024;
constexpr qint64 kMaxConfigBytes = 64 * 1024; // a configuration is a page of text, not a dump
constexpr int kMaxProblemLines = 20;          // per file: garbage must not flood the journal
constexpr const char *kSystemFile = "/etc/xdg/kestrow/kestrow.conf";

using KeyName = std::pair<QString, QString>;

const ConfigKey *findKey(const QString &section, const QString &key)
{
    for (const ConfigKey &k : configKeys()) {
        if (section == QLatin1String(k.section) && key == QLatin1String(k.key))
            return &k;
    }
    return nullptr;
}

// A stray secret in the file must not reach the console.
QString shownValue(const QString &key, const QString &text)
{
    // The exemption is for the exact lower-case name only, so "Password_File" is masked like any
    // other key containing "password".
    if (key.contains(QLatin1String("password"), Qt::CaseInsensitive) &&
        key != QLatin1String("password_file"))
        return QStringLiteral("***");
    return text;
}

// Refusals of keys that decide where the readings go, by key: such a key never falls back to a
// default that would send them somewhere else.
using Refusals = std::set<KeyName>;

QString heldText(const ConfigKey &key)
{
    // The wording follows the key's text: one with " and " in it names two features and takes
    // "stay off", another takes "stays off". A key that holds nothing adds no text.
    if (!key.holds)
        return {};
    const QString what = QLatin1String(key.holds);
    return QStringLiteral("; ") + what +
           (what.contains(QLatin1String(" and ")) ? QStringLiteral(" stay off")
                                                  : QStringLiteral(" stays off"));
}

// Collects one file's problems under a common prefix and caps how many are listed. It keeps a
// reference to the configuration, which must outlive it.
class FileReader {
public:
    FileReader(const QString &path, Config &config)
        : m_prefix(QStringLiteral("Configuration: ") + path + QStringLiteral(": "))
        , m_config(config)
    {}

    void problem(const QString &text)
    {
        // Counting goes on past the cap so that finish() can tell the rest: 25 faults give 20
        // lines and then "5 more faults not shown". That needs finish() to come after the last
        // problem.
        if (++m_count <= kMaxProblemLines)
            m_config.problems.append(m_prefix + text);
    }
    void finish()
    {
        if (m_count > kMaxProblemLines)
            m_config.problems.append(
                m_prefix +
                QStringLiteral("%1 more faults not shown").arg(m_count - kMaxProblemLines));
    }

private:
    QString m_prefix;
    Config &m_config;
    int m_count = 0;
};

void readFile(const QString &path, ConfigSource source, Config &config,
              std::map<KeyName, ConfigSource> &sources, Refusals &refusals)
{
    const QFileInfo info(path);
    if (!info.exists())
        return; // every key is optional, and so is the file
    FileReader reader(path, config);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        const QString why = info.isFile() ? file.errorString() : QStringLiteral("not a file");
        reader.problem(QStringLiteral("cannot be read (") + why +
                       QStringLiteral("); its keys are ignored"));
        return;
    }
    // Asks for one byte more than allowed, which tells a file of exactly 65536 bytes, accepted,
    // from a larger one, refused whole rather than read in part.
    const QByteArray bytes = file.read(kMaxConfigBytes + 1);
    if (bytes.size() > kMaxConfigBytes) {
        reader.problem(QStringLiteral("is larger than 64 KiB; its keys are ignored"));
        return;
    }
    const IniText ini = parseIni(bytes);
    std::vector<std::pair<int, QString>> found; // by line, so the lines read as the file does
    for (const IniFault &fault : ini.faults) {
        found.emplace_back(fault.line, fault.line == 0
                                           ? fault.reason + QStringLiteral("; its keys are ignored")
                                           : QStringLiteral("line %1 ignored: ").arg(fault.line) +
                                                 fault.reason);
    }
    for (const IniEntry &entry : ini.entries) {
        const QString shownSection =
            entry.section.isEmpty() ? QStringLiteral("General") : entry.section;
        // An entry with an empty section is never looked up; it ends as an unknown key, shown
        // under [General].
        const ConfigKey *known =
            entry.section.isEmpty() ? nullptr : findKey(entry.section, entry.key);
        Config trial = config; // a refused value must leave nothing behind
        QString reason;
        if (!known)
            reason = QStringLiteral("unknown key");
        else if (!entry.valueIsText)
            reason = QStringLiteral("not UTF-8 text");
        else
            reason = known->apply(entry.value, trial);
        if (reason.isEmpty()) {
            config = std::move(trial);
            sources[{entry.section, entry.key}] = source;
            refusals.erase({entry.section, entry.key}); // a later file mends an earlier one
            continue;
        }
        // The refusal stands even when an earlier file gave a good value: if the system file's
        // port is accepted and the user file's is refused, the feature is held although the
        // earlier port is still in config.
        if (known && known->holds)
            refusals.insert({entry.section, entry.key});
        const QString shown =
            entry.valueIsText ? printable(shownValue(entry.key, entry.value)) : QStringLiteral("?");
        found.emplace_back(entry.line, QLatin1Char('[') + printable(shownSection) +
                                           QStringLiteral("] ") + printable(entry.key) +
                                           QStringLiteral(" = ") + shown +
                                           QStringLiteral(" ignored: ") + reason +
                                           (known ? heldText(*known) : QString()));
    }
    // Parser faults and refused entries were added in two passes; sorting by line merges them, and
    // stability keeps faults of the same line in the order found.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[line, text] : found)
        reader.problem(text);
    reader.finish();
}

} // namespace

QString configSourceName(ConfigSource source)
{
    switch (source) {
    case ConfigSource::SystemFile:
        return QStringLiteral("system file");
    case ConfigSource::UserFile:
        return QStringLiteral("user file");
    case ConfigSource::CommandLine:
        return QStringLiteral("command line");
    case ConfigSource::Default:
        break;
    }
    return QStringLiteral("default");
}

ConfigInputs defaultConfigInputs()
{
    ConfigInputs inputs;
    // The built-in path applies only when the variable is unset. Set but empty, it gives an empty
    // path, which does not exist, so no system file is read.
    inputs.systemFile = qEnvironmentVariable("KESTROW_SYSTEM_CONFIG", QLatin1String(kSystemFile));
    inputs.userFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/kestrow/kestrow.conf");
    return inputs;
}

Config loadConfig(const ConfigInputs &inputs)
{
    Config config;
    std::map<KeyName, ConfigSource> sources;
    Refusals refusals;
    readFile(inputs.systemFile, ConfigSource::SystemFile, config, sources, refusals);
    readFile(inputs.userFile, ConfigSource::UserFile, config, sources, refusals);
    // Waits for both files, since the user file may still clear a refusal from the system file. A
    // holding key outside [winch] and [udp] counts as MQTT's, so one from a new section needs its
    // own branch.
    for (const KeyName &name : refusals) {
        if (name.first == QLatin1String("winch")) // a follower does not use its own id
            config.winch.idRefused = true;
        else if (name.first == QLatin1String("udp"))
            config.udp.held = true;
        else
            config.mqtt.held = true;
    }
    for (const ConfigKey &key : configKeys()) {
        ConfigLine line{QLatin1String(key.section), QLatin1String(key.key), key.show(config)};
        if (auto it = sources.find({line.section, line.key}); it != sources.end())
            line.source = it->second;
        // Only the printed line gets the address; config.gateway.host stays empty, which still
        // means that the rule applies.
        if (line.section == QLatin1String("gateway") && line.key == QLatin1String("host") &&
            config.gateway.host.isEmpty())
            line.value = gatewayHostByRule(inputs.probePath);
        config.lines.push_back(std::move(line));
    }
    return config;
}

QString applyFollowOption(Config &config, const QString &winch)
{
    const ConfigKey *key = findKey(QStringLiteral("follow"), QStringLiteral("winch"));
    // Works on a copy, so a refused id leaves the configuration and its lines as they were.
    Config trial = config;
    if (QString reason = key->apply(winch, trial); !reason.isEmpty())
        return reason;
    config = std::move(trial);
    // The line exists only after loadConfig() has filled the list; on a default Config the value
    // is set but there is no line to update.
    for (ConfigLine &line : config.lines) {
        if (line.section == QLatin1String("follow") && line.key == QLatin1String("winch")) {
            line.value = winch;
            line.source = ConfigSource::CommandLine;
        }
    }
    return {};
}

QString gatewayHostByRule(const QString &probePath)
{
    QFile file(probePath);
    bool pi = false;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.read(kMaxProbeBytes);
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(bytes);
        // The marker counts only if the whole file fitted in the limit and decoded as UTF-8. A
        // file that cannot be opened, is longer or has invalid bytes gives the LAN address.
        pi = file.atEnd() && !decoder.hasError() && text.contains(QLatin1String(kBoardMarker));
    }
    return pi ? QStringLiteral("127.0.0.1") : QString::fromLatin1(kGatewayLanAddress);
}

const ValueProvider<Config> configProvider{
    "configProvider", [](ProviderRef &) { return std::make_unique<Config>(); }};

} // namespace kestrow
