#include "core/command_line.h"

#include <array>

namespace kestrow {
namespace {

struct Option {
    const char *name;
    const char *argument; // nullptr: a flag
    const char *help;
    CommandLine::Action action;
};

constexpr std::array kOptions{
    Option{"--version", nullptr, "print the version and exit", CommandLine::Action::Version},
    Option{"--help", nullptr, "print this help and exit", CommandLine::Action::Help},
    Option{"--config", nullptr,
           "print the effective configuration, one key a line with its source, and exit",
           CommandLine::Action::ShowConfig},
    Option{"--follow", "<winch id>",
           "follow that winch through the broker of [mqtt] instead of reading a gateway",
           CommandLine::Action::Run},
};

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const Option *found = nullptr;
        for (const Option &option : kOptions) {
            if (argument == QLatin1String(option.name))
                found = &option;
        }
        if (!found) {
            return {CommandLine::Action::Usage, QStringLiteral("unknown option: ") + argument, {}};
        }
        if (found->argument) {
            if (i + 1 >= arguments.size()) {
                return {CommandLine::Action::Usage,
                        argument + QStringLiteral(" needs ") + QLatin1String(found->argument),
                        {}};
            }
            result.values[argument] = arguments[++i];
        }
        // The first option that ends the program decides; a second one is refused.
        if (found->action != CommandLine::Action::Run) {
            if (result.action != CommandLine::Action::Run) {
                return {CommandLine::Action::Usage,
                        QStringLiteral("only one of --version, --help and --config"),
                        {}};
            }
            result.action = found->action;
        }
    }
    return result;
}

QString versionText()
{
    return QStringLiteral("kestrow ") + QLatin1String(KESTROW_VERSION);
}

QString usageText()
{
    QString text = QStringLiteral(
        "Usage: kestrow [--follow <winch id>] [option]\n"
        "The winch display. Without an option it starts the display.\n"
        "Configuration: ~/.config/kestrow/kestrow.conf over /etc/xdg/kestrow/kestrow.conf.\n"
        "Options:\n");
    for (const Option &option : kOptions) {
        QString name = QLatin1String(option.name);
        if (option.argument)
            name += QLatin1Char(' ') + QLatin1String(option.argument);
        text += QStringLiteral("  ") + name.leftJustified(20) + QLatin1String(option.help) +
                QLatin1Char('\n');
    }
    return text;
}

} // namespace kestrow
