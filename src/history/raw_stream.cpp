/*
 * Passes lines from the caller's thread to a writer thread that compresses them into daily files,
 * and reads such files back. push() gathers text into one chunk per run of lines of the same day;
 * the worker hands the chunks to write(), which opens a file when none is open and flushes after
 * each chunk. A change of day or the thread's end goes through endStream(), which closes the zstd
 * frame. After a failed write the stream is dropped and the next chunk tries a new file.
 */
#include "history/raw_stream.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include <zstd.h>

namespace kestrow {

namespace {
constexpr std::int64_t kDayMs = 86'400'000;

// Rounds down, so that times before 1970 get a day of their own: -1 ms gives day -1, not 0.
std::int64_t dayOf(std::int64_t utcMs)
{
    return utcMs >= 0 ? utcMs / kDayMs : (utcMs - kDayMs + 1) / kDayMs;
}
} // namespace

// Owns the file and the compressor. Destroying it closes the file but does not end the zstd frame;
// endStream() does that first.
struct RawStreamWriter::Stream {
    ~Stream()
    {
        if (file)
            std::fclose(file);
        ZSTD_freeCCtx(cctx);
    }
    std::int64_t day = 0;
    QString path;
    FILE *file = nullptr;
    ZSTD_CCtx *cctx = nullptr;
    std::string out;
};

RawStreamWriter::RawStreamWriter(QString folder, int keepDays, std::function<std::int64_t()> clock,
                                 Console console, int flushIntervalMs)
    : m_folder(std::move(folder))
    , m_keepDays(keepDays)
    , m_clock(std::move(clock))
    , m_console(std::move(console))
    , m_worker("raw stream", std::chrono::milliseconds(flushIntervalMs),
               // Once a flush interval, or sooner for a burst, so that the text stays small enough
               // to be reused rather than grown.
               {.ready = [](const Pending &pending) { return pending.bytes >= kWakeBytes; },
                .work =
                    [this](Pending &taken, bool) {
                        write(taken.chunks);
                        if (!taken.chunks.empty()) {
                            // Takes over the first chunk's buffer; clear() empties it but keeps
                            // its capacity for .fresh to hand on.
                            m_written = std::move(taken.chunks.front().text);
                            m_written.clear();
                        }
                    },
                .begin = [this] { removeOldFiles(dayOf(m_clock())); },
                .end = [this] { endStream(); },
                // The text written last time is the next one's room: a second's lines are
                // appended without growing a new buffer and faulting its pages in each time.
                .fresh =
                    [this](const Pending &) {
                        return Pending{{}, 0, std::move(m_written)};
                    }})
{
    // Started in the body, when the members that the thread's callbacks use have been constructed.
    m_worker.start();
}

RawStreamWriter::~RawStreamWriter()
{
    stop();
}

void RawStreamWriter::push(std::int64_t utcMs, std::string_view line)
{
    // Room enough: a 64-bit number has at most 20 characters with its sign.
    char stamp[24];
    const auto end = std::to_chars(stamp, stamp + sizeof stamp, utcMs).ptr;
    const std::int64_t day = dayOf(utcMs);
    m_worker.fill([&](Pending &pending) {
        if (pending.bytes + line.size() > kMaxPending) {
            if (!m_dropping)
                m_console(QStringLiteral("Raw stream: writer behind, lines dropped"));
            m_dropping = true;
            return false;
        }
        // The next accepted line rearms the message, so each spell of dropping is reported once.
        m_dropping = false;
        // The time of a chunk's first line names the file if the chunk opens one. The spare buffer
        // goes to the first chunk; later ones start with an empty string.
        if (pending.chunks.empty() || pending.chunks.back().day != day)
            pending.chunks.push_back({day, utcMs, std::exchange(pending.spare, {})});
        std::string &text = pending.chunks.back().text;
        text.append(stamp, end).append(1, '\t').append(line).append(1, '\n');
        // With 1,048,500 bytes waiting, a 100-byte line brings the count to 1,048,624, past the
        // 1,048,576 of kWakeBytes, and returns true; the lines after it find the count already
        // above and return false.
        const bool below = pending.bytes < kWakeBytes;
        // 24 covers the longest stamp, the tab and the newline (20 + 2), so the count never falls
        // short of the text.
        pending.bytes += line.size() + 24;
        return below && pending.bytes >= kWakeBytes; // wakes once, as it crosses
    });
}

void RawStreamWriter::stop()
{
    m_worker.stop();
}

void RawStreamWriter::endStream()
{
    if (!m_stream)
        return;
    // Ends the frame so that the file reads without a truncation note.
    ZSTD_inBuffer in{nullptr, 0, 0};
    std::string &out = m_stream->out;
    size_t left;
    do {
        out.resize(ZSTD_CStreamOutSize());
        ZSTD_outBuffer buffer{out.data(), out.size(), 0};
        // Returns how much is still to be written out, so the loop runs until it reaches 0.
        left = ZSTD_compressStream2(m_stream->cctx, &buffer, &in, ZSTD_e_end);
        if (ZSTD_isError(left))
            break;
        std::fwrite(out.data(), 1, buffer.pos, m_stream->file);
    } while (left != 0);
    m_stream.reset();
}

void RawStreamWriter::write(std::vector<Chunk> &chunks)
{
    for (Chunk &chunk : chunks) {
        if (m_stream && m_stream->day != chunk.day) {
            endStream(); // a new day, a new file
            removeOldFiles(chunk.day);
        }
        if (!m_stream) {
            QDir().mkpath(m_folder);
            const auto opened = QDateTime::fromMSecsSinceEpoch(chunk.firstMs, Qt::UTC);
            const QString name = QStringLiteral("raw-%1.jsonl.zst")
                                     .arg(opened.toString(QStringLiteral("yyyyMMdd-HHmmss")));
            auto stream = std::make_unique<Stream>();
            stream->day = chunk.day;
            stream->path = QDir(m_folder).filePath(name);
            // Appends, so a file already opened in the same second is kept; zstd allows one frame
            // after another in a file.
            stream->file =
                std::fopen(QFile::encodeName(QDir(m_folder).filePath(name)).constData(), "ab");
            stream->cctx = ZSTD_createCCtx();
            // The local stream frees whichever of the two was obtained. m_stream stays empty, so
            // the next chunk tries again.
            if (!stream->file || !stream->cctx) {
                failed(QDir(m_folder).filePath(name), errno);
                continue;
            }
            ZSTD_CCtx_setParameter(stream->cctx, ZSTD_c_compressionLevel, 3);
            m_stream = std::move(stream);
        }
        ZSTD_inBuffer in{chunk.text.data(), chunk.text.size(), 0};
        std::string &out = m_stream->out;
        size_t left;
        bool written = true;
        do {
            out.resize(ZSTD_CStreamOutSize());
            ZSTD_outBuffer buffer{out.data(), out.size(), 0};
            // A flush completes the current block, so what was written so far can be decompressed
            // even if the frame is never ended. Zero means that nothing is left inside the
            // compressor.
            left = ZSTD_compressStream2(m_stream->cctx, &buffer, &in, ZSTD_e_flush);
            if (ZSTD_isError(left))
                break;
            if (std::fwrite(out.data(), 1, buffer.pos, m_stream->file) != buffer.pos) {
                written = false;
                break;
            }
        } while (left != 0 || in.pos < in.size);
        if (std::fflush(m_stream->file) != 0)
            written = false;
        if (!written) {
            failed(m_stream->path, errno);
            m_stream.reset(); // a new file once writing works again
        } else if (m_failing) {
            m_failing = false;
            m_console(QStringLiteral("Raw stream: writing again to %1").arg(m_stream->path));
        }
    }
}

void RawStreamWriter::failed(const QString &path, int errorNumber)
{
    // A disk that stays read-only or full fails at every flush: one line, not one a second.
    if (m_failing)
        return;
    m_failing = true;
    m_console(QStringLiteral("Raw stream: cannot write %1: %2; lines are lost until it can")
                  .arg(path, QString::fromLocal8Bit(std::strerror(errorNumber))));
}

void RawStreamWriter::removeOldFiles(std::int64_t today)
{
    const QDir dir(m_folder);
    // Today counts as a kept day: with 7 days and today 20000, the oldest kept is 19994. The
    // yyyyMMdd form has a fixed width, so comparing the text compares the dates.
    const QString oldest =
        QDateTime::fromMSecsSinceEpoch((today - m_keepDays + 1) * kDayMs, Qt::UTC)
            .toString(QStringLiteral("yyyyMMdd"));
    for (const QString &name : dir.entryList({QStringLiteral("raw-*.jsonl.zst")}, QDir::Files)) {
        if (name.mid(4, 8) < oldest)
            QFile::remove(dir.filePath(name)); // past the kept days: removal is the setting's point
    }
}

QString readRawStream(const QString &path,
                      const std::function<void(std::int64_t, std::string_view)> &onLine)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx *)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    std::string input(ZSTD_DStreamInSize(), '\0');
    std::string output(ZSTD_DStreamOutSize(), '\0');
    // Lives outside take() because a record may be split between two decompressed pieces.
    std::string line;
    size_t last = 0;
    auto take = [&](std::string_view text) {
        for (char c : text) {
            if (c != '\n') {
                line += c;
                continue;
            }
            const auto tab = line.find('\t');
            std::int64_t ms = 0;
            // Records without a tab or a leading number are skipped. The view given to onLine
            // points into line, which is cleared next, so it is valid only during the call.
            if (tab != std::string::npos &&
                std::from_chars(line.data(), line.data() + tab, ms).ec == std::errc())
                onLine(ms, std::string_view(line).substr(tab + 1));
            line.clear();
        }
    };
    for (;;) {
        const auto got = file.read(input.data(), static_cast<qint64>(input.size()));
        if (got <= 0)
            break;
        ZSTD_inBuffer in{input.data(), static_cast<size_t>(got), 0};
        bool outputFull = false;
        // A full output buffer may mean that the decoder holds more, so it is called again even
        // when the input is used up.
        while (in.pos < in.size || outputFull) {
            ZSTD_outBuffer out{output.data(), output.size(), 0};
            last = ZSTD_decompressStream(dctx.get(), &out, &in);
            if (ZSTD_isError(last))
                return QStringLiteral("%1: %2").arg(path,
                                                    QString::fromUtf8(ZSTD_getErrorName(last)));
            take(std::string_view(output.data(), out.pos));
            outputFull = out.pos == out.size;
        }
    }
    // Zero means the last frame was completed; an empty file also leaves it at 0. Records read
    // before the break have already gone to onLine.
    if (last != 0)
        return QStringLiteral("%1: ends before its last frame is complete").arg(path);
    return {};
}

} // namespace kestrow
