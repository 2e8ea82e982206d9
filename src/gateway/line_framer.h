#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kestrow {

/// Splits a byte stream into lines. A line ends at LF, CR or CR LF; a CR that ends one read
/// and an LF that starts the next are one terminator. An unterminated tail is carried over to
/// the next read, so lines survive any TCP splitting; lines longer than kMaxLineBytes are not
/// buffered but dropped up to their terminator, which keeps memory bounded.
class LineFramer {
public:
    static constexpr std::size_t kMaxLineBytes = 64 * 1024;

    /// maxLineBytes is the gateway's limit unless a test or a fuzzer wants long lines cheaply.
    explicit LineFramer(std::size_t maxLineBytes = kMaxLineBytes)
        : m_maxLineBytes(maxLineBytes)
    {}

    struct Sink {
        /// A complete line without its terminator; valid only during the call.
        std::function<void(std::string_view line)> onLine;
        /// Called once for each line dropped for its length, when the length is exceeded.
        std::function<void(std::size_t bytesSeen)> onOverlong;
    };

    void feed(std::string_view bytes, const Sink &sink);
    /// End of stream: a non-empty unterminated tail becomes the last line.
    void finish(const Sink &sink);

    std::size_t bufferedBytes() const { return m_tail.size(); }

private:
    void takePiece(std::string_view piece, bool terminated, const Sink &sink);

    std::size_t m_maxLineBytes;
    std::string m_tail;
    bool m_dropping = false;
    bool m_afterCr = false;
};

} // namespace kestrow
