// The history's CSV exports: on the reader thread, with progress and cancel, answering on the
// event loop.
#include "history/csv_export.h"
#include "history/history_reader.h"
#include "history/history_service.h"
#include "history/wire_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QPointer>

#include <cerrno>

namespace kestrow {
namespace {

// The reader thread's progress, handed to the event loop while the service lives.
auto reportOnLoop(QObject *context, std::function<void(const ExportProgress &)> onProgress)
{
    // Each progress is taken by value and copied into the queued call, because the reader goes on
    // changing its own object before the event loop reaches this one. Queued calls run in the
    // order they were posted, so the finished report arrives after the counts that led up to it.
    return [context = QPointer<QObject>(context), onProgress](ExportProgress p) {
        if (context)
            QMetaObject::invokeMethod(
                context.data(), [onProgress, p] { onProgress(p); }, Qt::QueuedConnection);
    };
}

// What an export says when the wire log cannot be read at all.
template<class Report>
auto readFailure(Report report)
{
    // A fresh progress is enough here: no path and no rows, just the error text with finished set,
    // so whoever waits for the last report gets one.
    return [report](const QString &error) {
        ExportProgress progress;
        progress.finished = true;
        progress.error = error;
        progress.failure = ExportFailure::ReadFailed;
        report(progress);
    };
}

} // namespace

ExportHandle HistoryService::exportCast(int number,
                                        std::function<void(const ExportProgress &)> onProgress,
                                        const QString &outPath)
{
    // Only a number above 0 selects a cast in startExport, which then replaces the two zeros with
    // the cast's own start and end.
    return startExport(number, 0, 0, std::move(onProgress), outPath);
}

ExportHandle HistoryService::exportRange(std::int64_t fromMs, std::int64_t toMs,
                                         std::function<void(const ExportProgress &)> onProgress,
                                         const QString &outPath)
{
    // Cast number 0 selects the time range in startExport.
    return startExport(0, fromMs, toMs, std::move(onProgress), outPath);
}

ExportHandle HistoryService::exportWireLog(std::function<void(const ExportProgress &)> onProgress,
                                           const QString &outPath)
{
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    // After dispose nothing is queued: the handle is valid, but onProgress is not called.
    if (m_disposed)
        return ExportHandle(cancelled);
    auto report = reportOnLoop(m_context.get(), std::move(onProgress));
    const HistorySettings &s = m_settings;
    // The job runs later on the reader thread, so it carries copies of the folders and the path
    // and does not reach back into the service.
    m_reader->run(
        [=, roots = s.exportRoots, fallback = s.exportFallback](sql::Db &db) {
            ExportProgress progress;
            // Set from the start because this export reports once, whichever branch it leaves by.
            progress.finished = true;
            const std::vector<CastSummary> casts = history_query::casts(db);
            // The whole text is built before the file is opened, so a failed query leaves no file
            // behind.
            const std::string text = wireLogCsv(casts, {});
            QString path = outPath;
            if (path.isEmpty()) {
                const csv::ExportFolder folder = csv::chooseExportFolder(roots, fallback);
                if (folder.path.isEmpty()) {
                    progress.error = QStringLiteral("no writable folder for the export");
                    progress.failure = ExportFailure::NoFolder;
                    report(progress);
                    return;
                }
                // Local time, to the second: 14:05:09 on 2 March 2024 gives
                // kestrow-wirelog-20240302-140509.csv.
                const QString stamp =
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
                path =
                    QDir(folder.path).filePath(QStringLiteral("kestrow-wirelog-%1.csv").arg(stamp));
                // True only when the fallback folder was chosen; a path given by the caller leaves
                // the flag as it was.
                progress.onDisplay = !folder.medium;
            }
            QFile file(path);
            // Cleared so that a value left by some earlier call is not taken for the cause of a
            // failure below.
            errno = 0;
            // The flush belongs to the test: QFile buffers what is written, so a full disk may
            // show only when the buffer is pushed out. A short write counts as a failure too.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(text.data(), static_cast<qint64>(text.size())) !=
                    static_cast<qint64>(text.size()) ||
                !file.flush()) {
                // Copied at once, since building the message and removing the file can change
                // errno.
                const int error = errno;
                progress.error =
                    QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
                // With errno still 0 the system named no cause, and the general WriteFailed is
                // reported.
                progress.failure =
                    error != 0 ? exportFailureOfWrite(error) : ExportFailure::WriteFailed;
                // A partly written log is removed so that it cannot pass for a complete one.
                file.remove();
                report(progress);
                return;
            }
            // Rows are casts here; the total equals the count because everything is written in one
            // go.
            progress.rowsWritten = static_cast<std::int64_t>(casts.size());
            progress.rowsTotal = progress.rowsWritten;
            progress.path = path;
            report(progress);
        },
        readFailure(report));
    return ExportHandle(cancelled);
}

ExportHandle HistoryService::startExport(int castNumber, std::int64_t fromMs, std::int64_t toMs,
                                         std::function<void(const ExportProgress &)> onProgress,
                                         const QString &outPath)
{
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    // As in exportWireLog, a disposed service queues nothing and reports nothing.
    if (m_disposed)
        return ExportHandle(cancelled);
    auto report = reportOnLoop(m_context.get(), std::move(onProgress));
    const HistorySettings &s = m_settings;
    // The winch label is copied with the folders, so a later setWinch does not change an export
    // already queued. The cancel flag is shared with the handle and lives as long as either needs
    // it.
    m_reader->run(
        [=, roots = s.exportRoots, fallback = s.exportFallback, winch = m_winch](sql::Db &db) {
            ExportProgress progress;
            std::int64_t from = fromMs, to = toMs;
            QString name;
            if (castNumber > 0) {
                // Looked up when the job runs, so a cast that is still running is exported up to
                // its last frame known at that moment.
                const auto cast = history_query::cast(db, castNumber);
                if (!cast) {
                    progress.finished = true;
                    progress.error = QStringLiteral("no cast %1").arg(castNumber);
                    progress.failure = ExportFailure::NoCast;
                    report(progress);
                    return;
                }
                from = cast->startMs;
                // A running cast has no end yet; its last frame's time stands in.
                to = cast->endMs.value_or(cast->lastFrameMs);
                // Padded to four digits: cast 7 becomes kestrow-cast-0007.csv, while 12345 keeps
                // its five.
                name =
                    QStringLiteral("kestrow-cast-%1.csv").arg(castNumber, 4, 10, QLatin1Char('0'));
            } else {
                const auto stamp = [](std::int64_t ms) {
                    return QDateTime::fromMSecsSinceEpoch(ms).toString(
                        QStringLiteral("yyyyMMdd-HHmmss"));
                };
                name = QStringLiteral("kestrow-%1-%2.csv").arg(stamp(from), stamp(to));
            }
            QString path = outPath;
            if (path.isEmpty()) {
                const csv::ExportFolder folder = csv::chooseExportFolder(roots, fallback);
                if (folder.path.isEmpty()) {
                    progress.finished = true;
                    progress.error = QStringLiteral("no writable folder for the export");
                    progress.failure = ExportFailure::NoFolder;
                    report(progress);
                    return;
                }
                path = QDir(folder.path).filePath(name);
                progress.onDisplay = !folder.medium;
            }
            // Counted before the export so that the first report already carries the total, with
            // no rows written yet.
            sql::Stmt count(db, "SELECT count(*) FROM frames WHERE t BETWEEN ? AND ?");
            count.bind(1, from).bind(2, to);
            progress.rowsTotal = count.step() ? count.integer(0) : 0;
            report(progress);
            // The flag goes in by reference, so a cancel() on the event loop can be noticed while
            // the rows are being written.
            const auto outcome =
                csv::exportFrames(db, from, to, path, winch, *cancelled, [&](std::int64_t rows) {
                    progress.rowsWritten = rows;
                    report(progress);
                });
            // The outcome's count replaces the last one the callback gave.
            progress.rowsWritten = outcome.rows;
            progress.finished = true;
            progress.cancelled = outcome.cancelled;
            progress.error = outcome.error;
            // An error number marks a failed write, from which the kind of failure is derived; an
            // error text without a number is put down to reading the database.
            if (!outcome.error.isEmpty())
                progress.failure = outcome.errorNumber != 0
                                       ? exportFailureOfWrite(outcome.errorNumber)
                                       : ExportFailure::ReadFailed;
            // The path is filled in for a complete export only; a cancelled or failed one ends
            // with it empty.
            if (!outcome.cancelled && outcome.error.isEmpty())
                progress.path = path;
            report(progress);
        },
        readFailure(report));
    return ExportHandle(cancelled);
}

} // namespace kestrow
