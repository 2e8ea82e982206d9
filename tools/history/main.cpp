// kestrow-history: what technicians need from the wire log over SSH, read while the display
// keeps writing: the casts, a CSV export, and a check of the database.
#include "calibration/preferences_backend.h"
#include "history/history_settings.h"
#include "history/history_writer.h"
#include "history/sqlite_db.h"
#include "history_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <stdexcept>

using namespace kestrow;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrow")); // the display's data folder

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The winch's wire log.\n"
        "  casts                                   list the casts, newest first\n"
        "  export --cast N | --from T --to T [--out FILE]\n"
        "                                          write CSV (T: ISO 8601 or UTC ms)\n"
        "  check                                   integrity, version, rows and sizes"));
    parser.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), "The database (default: the display's).",
                                "file");
    const QCommandLineOption cast(QStringLiteral("cast"), "The cast to export.", "N");
    const QCommandLineOption from(QStringLiteral("from"), "Start of the range.", "T");
    const QCommandLineOption to(QStringLiteral("to"), "End of the range.", "T");
    const QCommandLineOption out(QStringLiteral("out"), "The CSV file to write.", "FILE");
    parser.addOptions({db, cast, from, to, out});
    parser.addPositionalArgument(QStringLiteral("command"), "casts, export or check");
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 1) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }
    HistorySettings settings;
    try {
        registerFolderLocatorBackend();
        settings = HistorySettings::forFolder(appDataFolder());
    } catch (const std::exception &error) {
        if (!parser.isSet(db)) {
            std::fprintf(stderr, "%s\n", error.what());
            return 2;
        }
    }
    const std::string path =
        parser.isSet(db) ? parser.value(db).toStdString() : HistoryWriter::databasePath(settings);
    std::string text;
    int code = 2;
    try {
        const QString command = args[0];
        if (command == QLatin1String("casts")) {
            code = cli::listCasts(path, text);
        } else if (command == QLatin1String("check")) {
            code = cli::check(path, text);
        } else if (command == QLatin1String("export")) {
            std::optional<int> number;
            std::optional<std::int64_t> fromMs = 0, toMs = 0;
            bool ok = true;
            if (parser.isSet(cast)) {
                number = parser.value(cast).toInt(&ok);
            } else {
                fromMs = cli::parseTime(parser.value(from));
                toMs = cli::parseTime(parser.value(to));
            }
            if (!ok || !fromMs || !toMs || (parser.isSet(cast) == parser.isSet(from)) ||
                parser.isSet(from) != parser.isSet(to)) {
                std::fprintf(stderr, "export needs --cast N, or --from T and --to T\n");
                return 2;
            }
            code = cli::exportCsv(path, number, *fromMs, *toMs, parser.value(out),
                                  settings.exportRoots, settings.exportFallback, text);
        } else {
            std::fprintf(stderr, "unknown command %s\n", qPrintable(command));
            return 2;
        }
    } catch (const sql::Error &error) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.what());
        return 1;
    }
    std::fputs(text.c_str(), stdout);
    return code;
}
