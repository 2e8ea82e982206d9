#pragma once

#include <QString>
#include <QStringList>

#include <map>

namespace kestrow {

/// What the program was asked to do.
struct CommandLine {
    enum class Action { Run, Version, Help, ShowConfig, Usage };
    Action action = Action::Run;
    /// Why the command line was refused (Usage only).
    QString error;
    /// The values of options that take one, by option name.
    std::map<QString, QString> values;
};

/// Reads the arguments after the program's name. Options are kept in one table, so a new one
/// is one more row there.
CommandLine parseCommandLine(const QStringList &arguments);

/// "kestrow <version>".
QString versionText();
/// The usage, one option a line.
QString usageText();

} // namespace kestrow
