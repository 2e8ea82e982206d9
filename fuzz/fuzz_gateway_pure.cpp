// Feeds arbitrary bytes through the gateway path's pure functions, without Qt objects: line
// framing, strict UTF-8, JSON decoding, the log's text form and status frame decoding. Fast
// enough to cover far more inputs than the whole-path target, which builds a registry per input.
//
// Input layout as in fuzz_gateway: byte 0 gives the number of cuts (0-15), the next that many
// bytes place them (each a fraction of the rest), and the rest is the stream.
//
// Besides crashes it checks what must hold for any input: the lines do not depend on where
// the stream was cut, no line holds a terminator or exceeds the limit, every text form is
// valid UTF-8, and decoded values lie within their fields' ranges.
#include "gateway/json_line.h"
#include "gateway/line_framer.h"
#include "gateway/message_text.h"
#include "gateway/winch_data_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace kestrow;

namespace {

// A small line limit, so that inputs of a few hundred bytes reach the overlong-line path.
constexpr std::size_t kMaxLine = 256;

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The framed lines, each followed by LF (no line holds one), and the count of dropped lines.
// Kept between inputs so that a run allocates nothing outside the code under test.
struct Framed {
    std::string lines;
    std::size_t overlong = 0;
};

void frame(std::string_view stream, const std::vector<std::size_t> &points, Framed &out)
{
    out.lines.clear();
    out.overlong = 0;
    LineFramer framer(kMaxLine);
    const LineFramer::Sink sink{[&](std::string_view line) {
                                    check(line.size() <= kMaxLine);
                                    check(line.find_first_of("\r\n") == std::string_view::npos);
                                    out.lines.append(line);
                                    out.lines += '\n';
                                },
                                [&](std::size_t) { ++out.overlong; }};
    std::size_t at = 0;
    for (const std::size_t point : points) {
        framer.feed(stream.substr(at, point - at), sink);
        check(framer.bufferedBytes() <= kMaxLine);
        at = point;
    }
    framer.finish(sink);
}

} // namespace

// Short allocation stacks and a small quarantine: the allocator's bookkeeping otherwise costs more
// than the code under test. A report still shows the faulting access in full.
extern "C" const char *__asan_default_options()
{
    return "malloc_context_size=4:quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t cuts = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::string_view stream(reinterpret_cast<const char *>(data + 1 + cuts), size - 1 - cuts);
    static std::vector<std::size_t> points;
    points.clear();
    for (std::size_t i = 0; i < cuts; ++i)
        points.push_back(stream.size() * data[1 + i] / 255);
    points.push_back(stream.size());
    std::sort(points.begin(), points.end());

    static Framed framed, whole;
    static std::vector<std::size_t> once(1);
    frame(stream, points, framed);
    once[0] = stream.size();
    frame(stream, once, whole);
    check(framed.lines == whole.lines && framed.overlong == whole.overlong);

    static Message message;
    static std::string error, text;
    static std::vector<std::uint8_t> bytes;
    std::string_view rest = framed.lines;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (!decodeJsonLine(line, message, error)) {
            check(!error.empty());
            continue;
        }
        check(message.is_object());
        text.clear();
        appendMessageText(text, message);
        check(findInvalidUtf8(text) == std::string_view::npos);
        std::optional<StatusValues> values;
        if (readStatusFrame(message, values, bytes, error) && values) {
            check(values->speed >= 0 && values->speed <= 65535);
            check(values->tension >= 0 && values->tension <= 65535);
            check(values->depth >= 0 && values->depth <= 4294967295.0);
        }
    }
    return 0;
}
