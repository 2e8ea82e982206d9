/*
 * Turns a message into readable text by walking the JSON value recursively and appending every
 * part to one string, so nested objects and arrays need no strings of their own. The result can't
 * be parsed back as JSON, because text goes in bare.
 */
#include "gateway/message_text.h"

#include "core/constants.h"

#include <charconv>

namespace kestrow {
namespace {

template<class Integer>
void appendInteger(std::string &out, Integer value)
{
    // A 64-bit integer takes at most 20 characters with its sign, so to_chars can't run out of
    // room and its error code needs no check.
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
}

} // namespace

void appendMessageText(std::string &out, const Message &value)
{
    using Kind = Message::value_t;
    switch (value.type()) {
    case Kind::object: {
        out += '{';
        bool first = true;
        // The separator goes before each member but the first: members a = 1 and b = "x" give {a:
        // 1, b: x}.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ", ";
            first = false;
            out += it.key();
            out += ": ";
            // One more call per nesting level; decodeJsonLine() admits at most kMaxJsonDepth
            // levels, which bounds the stack for decoded lines.
            appendMessageText(out, it.value());
        }
        out += '}';
        return;
    }
    case Kind::array: {
        out += '[';
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                out += ", ";
            first = false;
            appendMessageText(out, element);
        }
        out += ']';
        return;
    }
    case Kind::string:
        out += value.get_ref<const std::string &>();
        return;
    case Kind::number_integer:
        appendInteger(out, value.get<Message::number_integer_t>());
        return;
    case Kind::number_unsigned:
        appendInteger(out, value.get<Message::number_unsigned_t>());
        return;
    case Kind::number_float:
        appendNumberText(out, value.get<double>());
        return;
    case Kind::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Kind::null:
    case Kind::discarded:
        out += "null";
        return;
    case Kind::binary:
        out += "<binary>";
        return;
    }
}

std::string messageText(const Message &message)
{
    std::string out;
    appendMessageText(out, message);
    return out;
}

} // namespace kestrow
