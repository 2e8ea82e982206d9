/*
 * Turns the typed arguments into an action with option values, or into a refusal with its reason.
 * One option table feeds the parser, the error messages, the choice of action and the usage text.
 * Qt's parser does the splitting; when it fails, the code works out from the arguments which
 * message fits, from the most specific case to the parser's own text. Only a successful parse
 * reaches the loop that picks the action.
 */
#include "core/command_line.h"

#include <QCommandLineParser>

#include <algorithm>
#include <array>

namespace kestrow {
namespace {

struct Option {
    const char *name;     // without its leading dashes
    const char *argument; // nullptr: a flag
    const char *help;
    CommandLine::Action action;
};

constexpr std::array kOptions{
    Option{"version", nullptr, "print the version and exit", CommandLine::Action::Version},
    Option{"help", nullptr, "print this help and exit", CommandLine::Action::Help},
    Option{"config", nullptr,
           "print the effective configuration, one key a line with its source, and exit",
           CommandLine::Action::ShowConfig},
    Option{"follow", "<winch id>",
           "follow that winch through the broker of [mqtt] instead of reading a gateway",
           CommandLine::Action::Run},
};

QString dashed(const char *name)
{
    return QStringLiteral("--") + QLatin1String(name);
}

// The argument as typed that named an option the table lacks; the parser keeps only its name.
QString typedArgument(const QStringList &arguments, const QString &name)
{
    for (const QString &argument : arguments) {
        // Strips two dashes or one, so "--colour=red" leaves "colour=red", which matches the name
        // "colour" through its "=" part. An argument without a dash also loses a character here,
        // but the test below rejects it.
        const QString bare = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        if (argument.startsWith(QLatin1Char('-')) &&
            (bare == name || bare.startsWith(name + QLatin1Char('='))))
            return argument;
    }
    return QStringLiteral("-") + name;
}

CommandLine refusal(QString error)
{
    return {CommandLine::Action::Usage, std::move(error), {}};
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // "-h" is one unknown option, not the letters of short ones.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const Option &option : kOptions) {
        QCommandLineOption entry(QLatin1String(option.name), QLatin1String(option.help));
        if (option.argument)
            entry.setValueName(QLatin1String(option.argument));
        parser.addOption(entry);
    }
    // The parser takes the first list entry as the program's name and skips it, so one is put in
    // front; without it the first real argument would be lost.
    if (!parser.parse(QStringList{QStringLiteral("kestrow")} + arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refusal(QStringLiteral("unknown option: ") +
                           typedArgument(arguments, unknown.first()));
        // The parser's other refusal: an option that takes a value came last, without one.
        const QString last = arguments.value(arguments.size() - 1);
        // Both spellings are tested because single-dash words are parsed as long options: a final
        // "--follow" or "-follow" gives "--follow needs <winch id>".
        for (const Option &option : kOptions) {
            if (option.argument && (last == dashed(option.name) ||
                                    last == QLatin1Char('-') + QLatin1String(option.name)))
                return refusal(dashed(option.name) + QStringLiteral(" needs ") +
                               QLatin1String(option.argument));
        }
        // And a flag given a value ("--version=2"), which names no option of ours.
        for (const QString &argument : arguments) {
            if (argument.startsWith(QLatin1Char('-')) && argument.contains(QLatin1Char('=')))
                return refusal(QStringLiteral("unknown option: ") + argument);
        }
        return refusal(parser.errorText());
    }
    // Nothing here takes a bare word, so one left over is refused rather than ignored.
    if (const QStringList extra = parser.positionalArguments(); !extra.isEmpty())
        return refusal(QStringLiteral("unknown option: ") + extra.first());

    CommandLine result;
    // In the order typed, each time it was typed.
    for (const QString &name : parser.optionNames()) {
        // The search always finds a row: the parser knows only names from this table, and an
        // unknown name has already ended in a refusal above.
        const auto option = std::find_if(kOptions.begin(), kOptions.end(), [&](const Option &o) {
            return name == QLatin1String(o.name);
        });
        if (option->argument)
            result.values[dashed(option->name)] = parser.value(name);
        // The first option that ends the program decides; a second one is refused.
        if (option->action != CommandLine::Action::Run) {
            // Options that run the display do not count here: "--version --follow 2" is accepted
            // as Version, while "--version --help" is refused, and so is "--version" typed twice.
            if (result.action != CommandLine::Action::Run)
                return refusal(QStringLiteral("only one of --version, --help and --config"));
            result.action = option->action;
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
        QString name = dashed(option.name);
        if (option.argument)
            name += QLatin1Char(' ') + QLatin1String(option.argument);
        // Pads the name to 20 columns so the help texts line up. "--follow <winch id>" takes 19,
        // leaving one space; a longer name is not cut but pushes its help to the right.
        text += QStringLiteral("  ") + name.leftJustified(20) + QLatin1String(option.help) +
                QLatin1Char('\n');
    }
    return text;
}

} // namespace kestrow
