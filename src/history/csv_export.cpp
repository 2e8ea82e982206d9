/*
 * Picks a folder for an export and streams recorded frames from the database into a CSV file
 * there. exportFrames formats rows into a memory buffer that is written out in large blocks, with
 * TimeCache supplying the local timestamps. The data go to a temporary file that takes the final
 * name only after reading, writing, syncing and closing have all succeeded. Failures and
 * cancellation come back in the Outcome.
 */
#include "history/csv_export.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace kestrow::csv {

namespace {

constexpr std::int64_t kProgressRows = 100'000;
constexpr std::size_t kFlushBytes = 1 << 20;

bool writableFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && access(QFile::encodeName(path).constData(), W_OK) == 0;
}

void appendNumber(std::string &out, double value)
{
    // to_chars writes the shortest text that reads back as the same double, with a dot whatever
    // the locale, so commas stay column separators; 32 bytes hold any double in this form.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendDigits(std::string &out, long value, int width)
{
    // Fills from the right, so short values get leading zeros and digits beyond width are dropped:
    // 7 with width 3 gives 007. The value must not be negative, and width must stay below 16 to
    // leave room for the terminating zero.
    char buffer[16];
    int n = width;
    buffer[n] = 0;
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, static_cast<std::size_t>(n));
}

// Local time and offset change only with the second: computed once per second.
struct TimeCache {
    std::int64_t second = INT64_MIN;
    std::string prefix; // "2026-12-17T12:13:30."
    std::string offset; // "+08:00"

    void append(std::string &out, std::int64_t utcMs)
    {
        // Rounds down before 1970 as well: -1 ms falls in second -1 with 999 ms left, where plain
        // division would give second 0 and a negative remainder that appendDigits cannot write.
        const std::int64_t s = utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000;
        if (s != second) {
            second = s;
            const time_t t = static_cast<time_t>(s);
            tm local{};
            localtime_r(&t, &local);
            prefix.clear();
            appendDigits(prefix, local.tm_year + 1900L, 4);
            prefix += '-';
            appendDigits(prefix, local.tm_mon + 1L, 2);
            prefix += '-';
            appendDigits(prefix, local.tm_mday, 2);
            prefix += 'T';
            appendDigits(prefix, local.tm_hour, 2);
            prefix += ':';
            appendDigits(prefix, local.tm_min, 2);
            prefix += ':';
            appendDigits(prefix, local.tm_sec, 2);
            prefix += '.';
            long gmtoff = local.tm_gmtoff;
            // The sign is written separately so that the divisions below work on a positive
            // number: -12600 s gives -03:30.
            offset.assign(1, gmtoff < 0 ? '-' : '+');
            if (gmtoff < 0)
                gmtoff = -gmtoff;
            appendDigits(offset, gmtoff / 3600, 2);
            offset += ':';
            appendDigits(offset, gmtoff / 60 % 60, 2);
        }
        out += prefix;
        appendDigits(out, static_cast<long>(utcMs - s * 1000), 3);
        out += offset;
    }
};

// Closes the file when an exception leaves exportFrames; the normal path releases the pointer and
// closes the file itself to see the result.
struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};

} // namespace

bool isMountedMedium(const QString &path)
{
    const QStorageInfo storage(path);
    // A file system that holds files (not a pseudo one such as devpts), mounted right here.
    return storage.isValid() && storage.isReady() && !storage.isReadOnly() && !storage.isRoot() &&
           storage.bytesTotal() > 0 && QDir(storage.rootPath()) == QDir(path) &&
           writableFolder(path);
}

ExportFolder chooseExportFolder(const QStringList &roots, const QString &fallback)
{
    // Roots are tried in the given order and their folders by name, so the choice among several
    // media is predictable.
    for (const QString &root : roots) {
        const QDir dir(root);
        for (const QString &medium : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString path = dir.filePath(medium);
            if (isMountedMedium(path))
                return {path, true};
        }
    }
    if (!fallback.isEmpty() && QDir().mkpath(fallback) && writableFolder(fallback))
        return {fallback, false};
    return {};
}

void appendIsoTime(std::string &out, std::int64_t utcMs)
{
    TimeCache cache;
    cache.append(out, utcMs);
}

std::string winchLine(const WinchLabel &winch)
{
    QString name = winch.name;
    for (QChar &c : name)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return (QStringLiteral("# winch ") + winch.id + u' ' + name).toStdString();
}

Outcome exportFrames(sql::Db &db, std::int64_t fromMs, std::int64_t toMs, const QString &path,
                     const WinchLabel &winch, const std::atomic_bool &cancel,
                     const std::function<void(std::int64_t rows)> &progress)
{
    Outcome outcome;
    // The temporary sits beside the target so that the final rename stays within one file system;
    // across two, rename would fail.
    const QString temporary = path + QStringLiteral(".part");
    const QByteArray temporaryName = QFile::encodeName(temporary);
    std::unique_ptr<FILE, FileCloser> file(std::fopen(temporaryName.constData(), "wb"));
    if (!file) {
        outcome.errorNumber = errno;
        outcome.error = QStringLiteral("cannot write %1: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return outcome;
    }
    std::string buffer;
    // The slack lets the row that crosses kFlushBytes fit without a reallocation, since the size
    // is checked only after a whole row.
    buffer.reserve(kFlushBytes + 4096);
    bool writeFailed = false;
    auto spill = [&] {
        if (!buffer.empty() &&
            std::fwrite(buffer.data(), 1, buffer.size(), file.get()) != buffer.size()) {
            writeFailed = true;
            outcome.errorNumber = errno;
        }
        buffer.clear();
    };
    buffer += winchLine(winch);
    buffer += '\n';
    buffer += kHeader;
    buffer += '\n';
    TimeCache times;
    try {
        sql::Stmt rows(db, "SELECT t, speed, tension, depth FROM frames WHERE t BETWEEN ? AND ? "
                           "ORDER BY t, rowid");
        rows.bind(1, fromMs).bind(2, toMs);
        while (!writeFailed && rows.step()) {
            times.append(buffer, rows.integer(0));
            buffer += ',';
            appendNumber(buffer, rows.real(1));
            buffer += ',';
            appendNumber(buffer, rows.real(2));
            buffer += ',';
            appendNumber(buffer, rows.real(3));
            buffer += '\n';
            if (buffer.size() >= kFlushBytes)
                spill();
            if (++outcome.rows % kProgressRows == 0) {
                if (cancel.load(std::memory_order_relaxed)) {
                    outcome.cancelled = true;
                    break;
                }
                progress(outcome.rows);
            }
        }
    } catch (const sql::Error &error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    // Catches a request made since the last poll, or during an export of fewer than kProgressRows
    // rows, which never polls.
    if (cancel.load())
        outcome.cancelled = true;
    spill();
    if (!outcome.cancelled && outcome.error.isEmpty() && !writeFailed) {
        // fflush first hands the C library's buffer to the kernel, then fsync asks for it to reach
        // the medium. In the other order fsync would miss the buffered tail.
        writeFailed = std::fflush(file.get()) != 0 || fsync(fileno(file.get())) != 0;
        if (writeFailed)
            outcome.errorNumber = errno;
    }
    // release keeps FileCloser from closing the file a second time.
    if (std::fclose(file.release()) != 0 && !writeFailed && !outcome.cancelled) {
        writeFailed = true; // a full disk may show only when the last buffer goes out
        outcome.errorNumber = errno;
    }
    if (writeFailed && outcome.error.isEmpty())
        outcome.error = QStringLiteral("cannot write %1: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(outcome.errorNumber)));
    if (outcome.cancelled || !outcome.error.isEmpty()) {
        QFile::remove(temporary);
        return outcome;
    }
    // Replaces a file already at path in one step, so a reader finds either the old one or the
    // complete new one.
    if (std::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        outcome.errorNumber = errno;
        outcome.error = QStringLiteral("cannot write %1: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(temporary);
    }
    return outcome;
}

} // namespace kestrow::csv
