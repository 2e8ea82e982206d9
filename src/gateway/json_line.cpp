#include "gateway/json_line.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace kestrow {
namespace {

// Builds the message through nlohmann's own DOM builder, adding what the gateway link needs on
// the way: a nesting limit, and integers told apart by the signed 64-bit range.
// A number beyond the double range, by its place among the line's numbers (0 = first).
struct InfiniteNumber {
    std::size_t ordinal;
    bool negative;
};

class GatewayDomBuilder {
public:
    explicit GatewayDomBuilder(Message &root, std::span<const InfiniteNumber> infinities = {})
        : m_dom(root, false)
        , m_root(root)
        , m_infinities(infinities)
    {}

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(Message::number_integer_t value)
    {
        if (const auto infinity = nextNumberIsInfinite())
            return m_dom.number_float(*infinity, m_noText);
        return m_dom.number_integer(value);
    }
    bool number_unsigned(Message::number_unsigned_t value)
    {
        if (const auto infinity = nextNumberIsInfinite())
            return m_dom.number_float(*infinity, m_noText);
        // nlohmann reads every non-negative integer as unsigned; above INT64_MAX it is a real.
        if (value > static_cast<Message::number_unsigned_t>(
                        std::numeric_limits<Message::number_integer_t>::max()))
            return m_dom.number_float(static_cast<double>(value), m_noText);
        return m_dom.number_integer(static_cast<Message::number_integer_t>(value));
    }
    bool number_float(Message::number_float_t value, const std::string &text)
    {
        if (const auto infinity = nextNumberIsInfinite())
            return m_dom.number_float(*infinity, m_noText);
        return m_dom.number_float(value, text);
    }
    bool string(std::string &value) { return m_dom.string(value); }
    bool binary(Message::binary_t &value) { return m_dom.binary(value); }
    bool key(std::string &value) { return m_dom.key(value); }
    bool start_object(std::size_t size)
    {
        if (!enter() || !m_dom.start_object(size))
            return false;
        // A gateway message has a few keys ("evt", "id", "data", ...): room for them at once
        // spares the object its growing steps on every line.
        if (m_depth == 1)
            m_root.get_ptr<Message::object_t *>()->reserve(kTopLevelRoom);
        return true;
    }
    bool end_object()
    {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t size) { return enter() && m_dom.start_array(size); }
    bool end_array()
    {
        --m_depth;
        return m_dom.end_array();
    }
    template<class Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &exception)
    {
        m_error = exception.what();
        m_overflow = exception.id == kNumberOverflow;
        return false;
    }

    std::string takeError() { return std::move(m_error); }
    /// The parse stopped at a number beyond the double range.
    bool stoppedAtOverflow() const { return m_overflow; }

private:
    static constexpr int kNumberOverflow = 406; // nlohmann's id for an infinite real
    static constexpr std::size_t kTopLevelRoom = 4;

    std::optional<double> nextNumberIsInfinite()
    {
        const std::size_t ordinal = m_numbers++;
        if (m_next == m_infinities.size() || m_infinities[m_next].ordinal != ordinal)
            return std::nullopt;
        const bool negative = m_infinities[m_next++].negative;
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }

    bool enter()
    {
        if (++m_depth <= kMaxJsonDepth)
            return true;
        m_error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Message> m_dom;
    Message &m_root;
    std::span<const InfiniteNumber> m_infinities;
    std::string m_error;
    const std::string m_noText;
    std::size_t m_numbers = 0;
    std::size_t m_next = 0;
    int m_depth = 0;
    bool m_overflow = false;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNumberChar(char c)
{
    return isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// True when text is exactly one JSON number (RFC 8259 grammar).
bool isJsonNumber(std::string_view text)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return i > start;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < text.size() && text[i] == '.' && (++i, !digits()))
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == text.size();
}

// Finds the numbers outside strings that a double cannot hold and writes line with each of
// them replaced by 0, so that a second parse sees only finite numbers. One pass, run only
// after a parse stopped at such a number.
std::vector<InfiniteNumber> replaceInfiniteNumbers(std::string_view line, std::string &out)
{
    std::vector<InfiniteNumber> found;
    out.clear();
    out.reserve(line.size());
    std::size_t ordinal = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '"') { // copy the string through, escapes and all
            const std::size_t start = i++;
            while (i < line.size() && line[i] != '"')
                i += line[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, line.size());
            out.append(line.substr(start, i - start));
            continue;
        }
        if (c != '-' && !isDigit(c)) {
            out += c;
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && isNumberChar(line[i]))
            ++i;
        const std::string token(line.substr(start, i - start));
        if (isJsonNumber(token) && !std::isfinite(std::strtod(token.c_str(), nullptr))) {
            found.push_back({ordinal, token.front() == '-'});
            out += '0';
        } else {
            out += token;
        }
        ++ordinal;
    }
    return found;
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

std::size_t findInvalidUtf8(std::string_view text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Gateway lines are ASCII: skip eight bytes at a time while no high bit is set.
        while (i + 8 <= n) {
            std::uint64_t block;
            std::memcpy(&block, s + i, sizeof block);
            if (block & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0; // overlong
            else if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90; // overlong
            else if (c == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return i;
        }
        if (i + length > n || s[i + 1] < low || s[i + 1] > high)
            return i;
        for (std::size_t k = 2; k < length; ++k) {
            if (!isContinuation(s[i + k]))
                return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

bool decodeJsonLine(std::string_view line, Message &out, std::string &error)
{
    if (const std::size_t bad = findInvalidUtf8(line); bad != std::string_view::npos) {
        error = "invalid UTF-8 at byte " + std::to_string(bad);
        return false;
    }
    Message value;
    GatewayDomBuilder builder(value);
    if (!Message::sax_parse(line.begin(), line.end(), &builder,
                            nlohmann::json::input_format_t::json, true, false)) {
        // A real beyond the double range is an infinity, not an error: parse once more with
        // those numbers stood in for and set to infinity as they are met.
        if (!builder.stoppedAtOverflow()) {
            error = builder.takeError();
            return false;
        }
        std::string finite;
        const std::vector<InfiniteNumber> infinities = replaceInfiniteNumbers(line, finite);
        value = Message();
        GatewayDomBuilder second(value, infinities);
        if (infinities.empty() ||
            !Message::sax_parse(finite.begin(), finite.end(), &second,
                                nlohmann::json::input_format_t::json, true, false)) {
            error = infinities.empty() ? builder.takeError() : second.takeError();
            return false;
        }
    }
    if (!value.is_object()) {
        error = std::string("not a JSON object: ") + value.type_name();
        return false;
    }
    out = std::move(value);
    return true;
}

} // namespace kestrow
