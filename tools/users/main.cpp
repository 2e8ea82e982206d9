// kestrow-users: technicians and administrators of this display and their PINs, managed at the
// terminal (over SSH), never on the screen. Run it as the display's user (on the kiosk:
// sudo -u kestrow kestrow-users ...).
#include "access/terminal.h"
#include "core/clock.h"
#include "users_cli.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

using namespace kestrow;

namespace {

// Reads one line from standard input, hiding the typing when echo is false. Gives nullopt at the
// end of input, but an empty string for an empty line.
std::optional<QString> readLine(bool echo)
{
    termios saved{};
    // tcgetattr fails when standard input is a pipe or a file; then no setting is changed and none
    // is put back.
    const bool terminal = !echo && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        // Only the echo goes off, so backspace still works. TCSAFLUSH also discards keys typed
        // before the switch.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed either, so the line break is written here.
        std::fputs("\n", stderr);
    }
    if (!read)
        return std::nullopt;
    // Input with Windows line ends leaves "123456\r" after getline, and the \r would count as part
    // of the PIN.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString pin = QString::fromStdString(line);
    std::fill(line.begin(), line.end(), '\0');
    return pin;
}

// On failure returns nullopt and says why in error. The number of digits is not checked here.
std::optional<QString> readPin(bool fromStdin, QString &error)
{
    if (fromStdin) {
        auto pin = readLine(true);
        if (!pin)
            error = QStringLiteral("no PIN on standard input");
        return pin;
    }
    // Without this, a piped PIN would be taken for typed answers; input that is not a terminal has
    // to be asked for with --pin-stdin.
    if (!::isatty(STDIN_FILENO)) {
        error = QStringLiteral("no terminal to read the PIN from (give it on standard input with "
                               "--pin-stdin)");
        return std::nullopt;
    }
    std::fputs("PIN (6 to 12 digits): ", stderr);
    const auto first = readLine(false);
    std::fputs("The same PIN again: ", stderr);
    const auto second = readLine(false);
    // The end of input at either prompt is reported as a difference too, and is tested before the
    // values are read.
    if (!first || !second || *first != *second) {
        error = QStringLiteral("the two PINs differ; nothing was changed");
        return std::nullopt;
    }
    return first;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrow")); // the display's data folder
    QStringList arguments = app.arguments().mid(1);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (const auto at = arguments.indexOf(QStringLiteral("--folder")); at >= 0) {
        if (at + 1 >= arguments.size()) {
            std::fputs("kestrow-users: --folder needs a folder\n", stderr);
            return 2;
        }
        // The value is taken out before the option, as removing the option first would shift it.
        // "--folder /x --help" leaves just "--help" for the command.
        folder = arguments.takeAt(at + 1);
        arguments.removeAt(at);
    }
    // mkpath stands last, so it runs only when the folder is missing and no help was asked for:
    // reading the help creates nothing.
    if (!QFileInfo(folder).isDir() && !arguments.contains(QStringLiteral("--help")) &&
        !arguments.contains(QStringLiteral("-h")) && !QDir().mkpath(folder)) {
        std::fprintf(stderr, "kestrow-users: no data folder %s\n", qPrintable(folder));
        return 1;
    }
    const cli::UsersContext context{folder, unixUser(), readPin, clock::utcMs};
    const cli::UsersOutcome outcome = cli::runUsersCommand(arguments, context);
    // Runs after failed commands as well.
    giveToFolderOwner(folder, "kestrow-users");
    std::fputs(outcome.out.c_str(), stdout);
    std::fputs(outcome.err.c_str(), stderr);
    return outcome.code;
}
