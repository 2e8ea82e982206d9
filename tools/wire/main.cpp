// kestrow-wire: the wire register for a technician at a terminal. It reads and changes the
// display's wires.json through the same WireBook as "钢缆", and changes nothing while a display
// of the same user runs (the display keeps the register in memory and would write over it).
#include "access/terminal.h"
#include "core/clock.h"
#include "history/audit_log.h"
#include "history/history_writer.h"
#include "wire/wire_book.h"
#include "wire/wire_file.h"
#include "wire_cli.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

using namespace kestrow;

namespace {

// The command as typed, without the folder it was run on: the audit row's new value.
QString commandLine()
{
    QStringList words = QCoreApplication::arguments().mid(1);
    if (const qsizetype dir = words.indexOf(QStringLiteral("--dir")); dir >= 0)
        words.remove(dir, std::min<qsizetype>(2, words.size() - dir));
    return words.join(u' ');
}

int fail(int status, const QString &reason)
{
    std::fprintf(stderr, "kestrow-wire: %s\n", qPrintable(reason));
    return status;
}

void print(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrow")); // the display's data folder
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const wirecli::Request request = wirecli::parse(arguments);
    if (request.help) {
        print(wirecli::usage());
        return 0;
    }
    if (!request.error.isEmpty())
        return fail(2, request.error);

    const QString folder = request.folder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                               : request.folder;
    const QString path = wireFilePath(folder);
    WireFileContent content = readWireFile(path);
    if (!content.error.isEmpty())
        return fail(1, content.error + QStringLiteral("; nothing changed"));

    const QDate today = QDateTime::fromMSecsSinceEpoch(clock::utcMs(), Qt::UTC).date();
    if (!wirecli::changes(request)) {
        if (request.command == QStringLiteral("list")) {
            print(wirecli::listText(content.reg));
            return 0;
        }
        const Wire *wire = content.reg.find(request.id);
        if (!wire)
            return fail(2, QStringLiteral("no wire %1 in %2").arg(request.id, path));
        print(request.command == QStringLiteral("show")
                  ? wirecli::showText(content.reg, *wire, today)
                  : wirecli::usageCsv(*wire));
        return 0;
    }

    // The display's own lock: while it is held a display runs, and while we hold it none starts.
    if (!QDir().mkpath(folder))
        return fail(1, QStringLiteral("cannot create %1; nothing changed").arg(folder));
    QLockFile lock(folder + QStringLiteral("/display.lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString application;
        lock.getLockInfo(&pid, &host, &application);
        return fail(1, QStringLiteral("a display is running for this user (process %1); stop it "
                                      "first (sudo systemctl stop kestrow-kiosk); nothing changed")
                           .arg(pid));
    }
    // Read again under the lock: a display may have written it just before it stopped.
    content = readWireFile(path);
    if (!content.error.isEmpty())
        return fail(1, content.error + QStringLiteral("; nothing changed"));

    bool storeFailed = false;
    WireBook book(
        [&](const WireRegister &next) {
            const QString error = writeWireFile(path, next);
            storeFailed = !error.isEmpty();
            return error;
        },
        [] { return clock::utcMs(); });
    book.load(std::move(content.reg));
    const QString inUseBefore = book.reg().inUse;
    QString refused;
    const QString &c = request.command;
    if (c == QStringLiteral("add"))
        refused = book.install(request.wire);
    else if (c == QStringLiteral("use"))
        refused = book.use(request.id);
    else if (c == QStringLiteral("unuse"))
        refused = book.unuse();
    else if (c == QStringLiteral("cut"))
        refused = book.cut(request.id, request.amount);
    else if (c == QStringLiteral("test"))
        refused = book.test(request.id, request.amount, request.date);
    else if (c == QStringLiteral("retire"))
        refused = book.retire(request.id);
    if (!refused.isEmpty())
        return fail(storeFailed ? 1 : 2, refused);
    // Who changed the register at the terminal goes into the display's audit trail, as on "钢缆".
    const QString target = c == QStringLiteral("unuse") ? inUseBefore
                           : c == QStringLiteral("add") ? request.wire.id
                                                        : request.id;
    const AuditRow row{clock::utcMs(),
                       QStringLiteral("cli:") + unixUser(),
                       QStringLiteral("administrator"),
                       QStringLiteral("wire"),
                       target,
                       c == QStringLiteral("use") ? inUseBefore : QString(),
                       commandLine()};
    const std::string db = HistoryWriter::databasePath(HistorySettings::forFolder(folder));
    try {
        appendAuditRow(db, row);
    } catch (const std::exception &error) {
        giveToFolderOwner(folder, "kestrow-wire");
        return fail(1, QStringLiteral("the change is made, but its audit row could not be written "
                                      "to %1: %2")
                           .arg(QString::fromStdString(db), QString::fromUtf8(error.what())));
    }
    giveToFolderOwner(folder, "kestrow-wire");
    if (const Wire *wire = book.reg().find(request.id.isEmpty() ? book.reg().inUse : request.id))
        print(wirecli::listText(WireRegister{{*wire}, {}, book.reg().inUse}));
    else
        print(QStringLiteral("no wire in use\n"));
    return 0;
}
