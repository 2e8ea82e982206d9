/*
 * Decides from the command line and the configuration whether the program goes on: an empty result
 * means run, a number is the exit status. Usage errors, version and help return before the
 * configuration is loaded, leaving the caller's config as it was.
 */
#include "app/startup.h"

#include "core/command_line.h"
#include "core/console.h"
#include "network/mqtt_setup.h"

#include <QStringList>

#include <cstdio>

namespace kestrow {

std::optional<int> readStartup(int argc, char **argv, Config &config)
{
    QStringList arguments;
    // Starts at 1 because argv[0] is the program's name, not an option.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine command = parseCommandLine(arguments);
    switch (command.action) {
    case CommandLine::Action::Usage:
        std::fprintf(stderr, "kestrow: %s\n%s", qPrintable(command.error), qPrintable(usageText()));
        return 2;
    case CommandLine::Action::Version:
        console::writeLine(versionText());
        return 0;
    case CommandLine::Action::Help:
        std::fputs(qPrintable(usageText()), stdout);
        return 0;
    case CommandLine::Action::ShowConfig:
    case CommandLine::Action::Run:
        break;
    }
    // Loading must come before the follow option is applied, since this assignment would overwrite
    // what the option had set.
    config = loadConfig(defaultConfigInputs());
    if (const auto follow = command.values.find(QStringLiteral("--follow"));
        follow != command.values.end()) {
        // An empty reason means the option was accepted; otherwise startup ends with 2, like a
        // usage error.
        if (const QString reason = applyFollowOption(config, follow->second); !reason.isEmpty()) {
            std::fprintf(stderr, "kestrow: --follow %s refused: %s\n%s", qPrintable(follow->second),
                         qPrintable(reason), qPrintable(usageText()));
            return 2;
        }
    }
    // Problems are printed for a normal run as well, but they don't stop it; they count towards
    // the exit status only when the configuration is being shown.
    for (const QString &problem : std::as_const(config.problems))
        console::writeLine(problem);
    if (command.action != CommandLine::Action::ShowConfig)
        return std::nullopt; // the services write their own refusals as they start
    // What the display would refuse at its start, by the same checks, so that a script can tell.
    const QStringList refusals = mqttStartProblems(config);
    for (const QString &refusal : refusals)
        console::writeLine(refusal);
    for (const ConfigLine &line : config.lines) {
        console::writeLine(QLatin1Char('[') + line.section + QStringLiteral("] ") + line.key +
                           QStringLiteral(" = ") + line.value + QStringLiteral(" (") +
                           configSourceName(line.source) + QLatin1Char(')'));
    }
    // A single problem or refusal is enough for 1, which stays distinct from the 2 of a rejected
    // command line.
    return config.problems.isEmpty() && refusals.isEmpty() ? 0 : 1;
}

} // namespace kestrow
