#pragma once

#include "core/worker_thread.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrow {

/// Records every gateway line as received, with its arrival time, into zstd-compressed files of
/// one UTC day ("raw-YYYYMMDD-HHMMSS.jsonl.zst", named by its first line's time; a restart
/// begins a new file). Each record is "<utc ms>\t<line>\n". Compression and writing run on a
/// thread of their own; the stream is flushed once a second, so a kill loses at most that.
/// Files older than the kept days are removed.
class RawStreamWriter {
public:
    using Console = std::function<void(const QString &line)>;

    RawStreamWriter(QString folder, int keepDays, std::function<std::int64_t()> clock,
                    Console console, int flushIntervalMs = 1000);
    RawStreamWriter(const RawStreamWriter &) = delete;
    RawStreamWriter &operator=(const RawStreamWriter &) = delete;
    ~RawStreamWriter();

    void push(std::int64_t utcMs, std::string_view line);
    /// Writes what is pending, ends the file and joins.
    void stop();

    /// Most bytes waiting for the thread; beyond it lines are dropped (with one console line).
    static constexpr std::size_t kMaxPending = 64u << 20;
    /// Bytes waiting that wake the thread before its interval ends.
    static constexpr std::size_t kWakeBytes = 1u << 20;

private:
    struct Chunk {
        std::int64_t day = 0;
        std::int64_t firstMs = 0;
        std::string text;
    };
    struct Pending {
        std::vector<Chunk> chunks;
        std::size_t bytes = 0;
        std::string spare; // an empty text with the room of one written before
    };
    struct Stream;

    void write(std::vector<Chunk> &chunks);
    void endStream();
    void removeOldFiles(std::int64_t today);
    void failed(const QString &path, int errorNumber);

    QString m_folder;
    int m_keepDays;
    std::function<std::int64_t()> m_clock;
    Console m_console;

    bool m_dropping = false;          // under the worker's lock
    std::unique_ptr<Stream> m_stream; // writer thread only
    bool m_failing = false;           // writer thread only: the failure has been reported
    std::string m_written;            // writer thread only: the last text written, for reuse
    WorkerThread<Pending> m_worker;
};

/// Reads a raw stream file: calls onLine with each record's time and line, in order. Returns an
/// empty string, or what was wrong (a truncated end after a kill reads up to the last flush).
QString readRawStream(const QString &path,
                      const std::function<void(std::int64_t utcMs, std::string_view line)> &onLine);

} // namespace kestrow
