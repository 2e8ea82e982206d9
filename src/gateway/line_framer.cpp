#include "gateway/line_framer.h"

#include <cstring>

namespace kestrow {
namespace {

// The first CR or LF in [begin, end), or end. memchr is vectorised, and gateway lines end in
// LF, so look for LF first and then for a CR before it.
const char *findTerminator(const char *begin, const char *end)
{
    const auto *lf =
        static_cast<const char *>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    const char *limit = lf ? lf : end;
    const auto *cr = static_cast<const char *>(
        std::memchr(begin, '\r', static_cast<std::size_t>(limit - begin)));
    return cr ? cr : limit;
}

} // namespace

void LineFramer::feed(std::string_view bytes, const Sink &sink)
{
    if (bytes.empty())
        return; // an empty read doesn't part a CR from its LF
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    if (m_afterCr && *p == '\n')
        ++p;
    m_afterCr = false;
    while (p != end) {
        const char *t = findTerminator(p, end);
        if (t == end) {
            takePiece({p, static_cast<std::size_t>(end - p)}, false, sink);
            return;
        }
        takePiece({p, static_cast<std::size_t>(t - p)}, true, sink);
        p = t + 1;
        if (*t == '\r') {
            if (p == end)
                m_afterCr = true;
            else if (*p == '\n')
                ++p;
        }
    }
}

void LineFramer::takePiece(std::string_view piece, bool terminated, const Sink &sink)
{
    if (m_dropping) {
        m_dropping = !terminated;
        return;
    }
    const std::size_t length = m_tail.size() + piece.size();
    if (length > m_maxLineBytes) {
        m_tail.clear();
        m_tail.shrink_to_fit();
        if (sink.onOverlong)
            sink.onOverlong(length);
        m_dropping = !terminated;
        return;
    }
    if (!terminated) {
        m_tail.append(piece);
        return;
    }
    if (m_tail.empty()) {
        sink.onLine(piece); // the common case: no copy
        return;
    }
    m_tail.append(piece);
    sink.onLine(m_tail);
    m_tail.clear();
}

void LineFramer::finish(const Sink &sink)
{
    m_afterCr = false;
    m_dropping = false;
    if (m_tail.empty())
        return;
    std::string last;
    last.swap(m_tail);
    sink.onLine(last);
}

} // namespace kestrow
