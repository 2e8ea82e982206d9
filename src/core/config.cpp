#include "core/config.h"

#include "core/config_keys.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

#include <map>
#include <utility>

namespace kestrow {
namespace {

constexpr qint64 kMaxProbeBytes = 64 * 1024;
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

QString valueText(const QVariant &value)
{
    // QSettings splits a value at its commas; the file's text is what the technician wrote.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString().trimmed();
}

// A stray secret in the file must not reach the console.
QString shownValue(const QString &key, const QString &text)
{
    if (key.contains(QLatin1String("password"), Qt::CaseInsensitive) &&
        key != QLatin1String("password_file"))
        return QStringLiteral("***");
    return text;
}

void readFile(const QString &path, ConfigSource source, Config &config,
              std::map<KeyName, ConfigSource> &sources)
{
    const QFileInfo info(path);
    if (!info.exists())
        return; // every key is optional, and so is the file
    const auto prefix = QStringLiteral("Configuration: ") + path + QStringLiteral(": ");
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        const QString why = info.isFile() ? file.errorString() : QStringLiteral("not a file");
        config.problems.append(prefix + QStringLiteral("cannot be read (") + why +
                               QStringLiteral("); its keys are ignored"));
        return;
    }
    file.close();
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        config.problems.append(prefix + QStringLiteral("is not an INI file; its keys are ignored"));
        return;
    }
    QStringList sections = settings.childGroups();
    sections.prepend(QString()); // keys before any section
    for (const QString &section : std::as_const(sections)) {
        if (!section.isEmpty())
            settings.beginGroup(section);
        const QString shownSection = section.isEmpty() ? QStringLiteral("General") : section;
        for (const QString &key : settings.childKeys()) {
            const QString text = valueText(settings.value(key));
            const ConfigKey *known = section.isEmpty() ? nullptr : findKey(section, key);
            Config trial = config; // a refused value must leave nothing behind
            const QString reason =
                known ? known->apply(text, trial) : QStringLiteral("unknown key");
            if (reason.isEmpty()) {
                config = std::move(trial);
                sources[{section, key}] = source;
                continue;
            }
            config.problems.append(prefix + QLatin1Char('[') + shownSection + QStringLiteral("] ") +
                                   key + QStringLiteral(" = ") + shownValue(key, text) +
                                   QStringLiteral(" ignored: ") + reason);
        }
        if (!section.isEmpty())
            settings.endGroup();
    }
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
    inputs.systemFile = qEnvironmentVariable("KESTROW_SYSTEM_CONFIG", QLatin1String(kSystemFile));
    inputs.userFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/kestrow/kestrow.conf");
    return inputs;
}

Config loadConfig(const ConfigInputs &inputs)
{
    Config config;
    std::map<KeyName, ConfigSource> sources;
    readFile(inputs.systemFile, ConfigSource::SystemFile, config, sources);
    readFile(inputs.userFile, ConfigSource::UserFile, config, sources);
    for (const ConfigKey &key : configKeys()) {
        ConfigLine line{QLatin1String(key.section), QLatin1String(key.key), key.show(config)};
        if (auto it = sources.find({line.section, line.key}); it != sources.end())
            line.source = it->second;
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
    Config trial = config;
    if (QString reason = key->apply(winch, trial); !reason.isEmpty())
        return reason;
    config = std::move(trial);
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
        pi = file.atEnd() && !decoder.hasError() && text.contains(QLatin1String(kBoardMarker));
    }
    return pi ? QStringLiteral("127.0.0.1") : QString::fromLatin1(kGatewayLanAddress);
}

const ValueProvider<Config> configProvider{
    "configProvider", [](ProviderRef &) { return std::make_unique<Config>(); }};

} // namespace kestrow
