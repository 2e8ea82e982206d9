// kestrow-history: what technicians need from the wire log over SSH, read while the display
// keeps writing: the casts, a CSV export, and a check of the database.
#include "core/config.h"
#include "history/history_settings.h"
#include "history/history_writer.h"
#include "history/sqlite_db.h"
#include "history/wire_log.h"
#include "history_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <optional>

using namespace kestrow;

// Exit codes: 2 when the command line can't be understood, 1 when the wire log is missing or a
// database error is thrown, otherwise whatever the command returns. The request is checked in full
// before the file is looked for, so a mistyped time is reported as such even where no wire log
// exists.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must come before writableLocation below, which builds the data folder's path from the
    // application name.
    QCoreApplication::setApplicationName(QStringLiteral("kestrow")); // the display's data folder

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The winch's wire log.\n"
        "  casts                                   list the casts, newest first\n"
        "  export --cast N | --from T --to T [--out FILE]\n"
        "                                          write CSV (T: ISO 8601 or UTC ms)\n"
        "  audit [--from T] [--to T] [--out FILE]  the audit trail as CSV (to standard output)\n"
        "  check                                   integrity, version, rows and sizes\n"
        "  wirelog [--from T] [--to T] [--wire ID] CSV, one row per cast, of the wire used"));
    parser.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), "The database (default: the display's).",
                                "file");
    const QCommandLineOption cast(QStringLiteral("cast"), "The cast to export.", "N");
    const QCommandLineOption from(QStringLiteral("from"), "Start of the range.", "T");
    const QCommandLineOption to(QStringLiteral("to"), "End of the range.", "T");
    const QCommandLineOption out(QStringLiteral("out"), "The CSV file to write.", "FILE");
    const QCommandLineOption wire(QStringLiteral("wire"), "Only the casts on this wire.", "ID");
    parser.addOptions({db, cast, from, to, out, wire});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 "casts, export, audit, check or wirelog");
    // Ends the process itself on --help, on an unknown option or on an option without its value,
    // so the code below sees only options that parsed.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    // Exactly one command per run: "casts check" is refused just like no command. The help goes to
    // standard error, so that a redirected CSV never receives it.
    if (args.size() != 1) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }
    // Where the display keeps its wire log; looked up, never created.
    const HistorySettings settings = HistorySettings::forFolder(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // --db replaces the database path alone. The settings still come from the display's folder, so
    // an export from another database uses the same export roots and fallback.
    const std::string path =
        parser.isSet(db) ? parser.value(db).toStdString() : HistoryWriter::databasePath(settings);
    const QString command = args[0];
    // A new command has to be added here and in the chain inside the try block, whose last else
    // runs export for every name not listed before it.
    if (command != QLatin1String("casts") && command != QLatin1String("check") &&
        command != QLatin1String("export") && command != QLatin1String("audit") &&
        command != QLatin1String("wirelog")) {
        std::fprintf(stderr, "unknown command %s (casts, export, audit, check or wirelog)\n",
                     qPrintable(command));
        return 2;
    }
    // The audit trail and the wire log take the same optional range.
    std::optional<std::int64_t> rangeFrom, rangeTo;
    if (command == QLatin1String("audit") || command == QLatin1String("wirelog")) {
        // Refused rather than ignored, so nobody takes the rows of a whole range for those of one
        // cast.
        if (parser.isSet(cast)) {
            std::fprintf(stderr, "%s: --cast is for export\n", qPrintable(command));
            return 2;
        }
        // Each option is paired with the variable it fills, so both ends share one parse and one
        // message. An option that is not given leaves its slot empty, which means that end is
        // open.
        for (const auto &[option, slot] :
             {std::pair{&from, &rangeFrom}, std::pair{&to, &rangeTo}}) {
            if (!parser.isSet(*option))
                continue;
            *slot = cli::parseTime(parser.value(*option));
            if (!*slot) {
                std::fprintf(stderr,
                             "%s: --%s \"%s\" is not a time (ISO 8601 such as "
                             "2026-12-17T06:00, or UTC milliseconds)\n",
                             qPrintable(command), qPrintable(option->names().constFirst()),
                             qPrintable(parser.value(*option)));
                return 2;
            }
        }
        // Compared only when both ends are given. From 2000 to 1000 is refused; from 1000 to 1000
        // passes, and for audit takes in nothing, as its range leaves out the end.
        if (rangeFrom && rangeTo && *rangeTo < *rangeFrom) {
            std::fprintf(stderr, "%s: the range ends (--to) before it starts (--from)\n",
                         qPrintable(command));
            return 2;
        }
    }
    std::optional<int> number;
    std::int64_t fromMs = 0, toMs = 0;
    // An option that was not given is passed as nullopt, not as an empty string, so exportRequest
    // can tell "--cast" left out from "--cast" with an empty value.
    if (command == QLatin1String("export")) {
        const auto request = cli::exportRequest(
            parser.isSet(cast) ? std::optional(parser.value(cast)) : std::nullopt,
            parser.isSet(from) ? std::optional(parser.value(from)) : std::nullopt,
            parser.isSet(to) ? std::optional(parser.value(to)) : std::nullopt);
        if (!request.error.isEmpty()) {
            std::fprintf(stderr, "export: %s\n", qPrintable(request.error));
            return 2;
        }
        number = request.cast;
        fromMs = request.fromMs;
        toMs = request.toMs;
    }
    // Looked for before anything opens it, so a wrong path gets the hint on where to find a wire
    // log instead of a database error.
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        std::fprintf(stderr, "%s", cli::noWireLogText(path).c_str());
        return 1;
    }
    std::string text;
    int code = 2;
    try {
        if (command == QLatin1String("casts"))
            code = cli::listCasts(path, text);
        else if (command == QLatin1String("check"))
            code = cli::check(path, text);
        else if (command == QLatin1String("wirelog"))
            code = cli::wireLog(path, WireLogFilter{rangeFrom, rangeTo, parser.value(wire)}, text);
        else if (command == QLatin1String("audit"))
            code = cli::auditCsv(path, rangeFrom, rangeTo, parser.value(out), text);
        else {
            // The winch as the display of this user names it: `[winch] id` and `name`.
            const kestrow::Config config = kestrow::loadConfig(kestrow::defaultConfigInputs());
            // Without --out the value is an empty string: exportCsv then picks a place beside the
            // display's exports, while auditCsv above writes into text. The configuration is
            // loaded in this branch alone, so the other commands run without it.
            code =
                cli::exportCsv(path, number, fromMs, toMs, parser.value(out), settings.exportRoots,
                               settings.exportFallback, {config.winch.id, config.winch.name}, text);
        }
    } catch (const sql::Error &error) {
        // Returning here drops whatever text had been gathered, so standard output does not get
        // half a table.
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.what());
        return 1;
    }
    std::fputs(text.c_str(), stdout);
    return code;
}
