/*
 * Takes status values out of a gateway message in three steps: readStatusFrame() checks the
 * members, readHexPayload() turns the text into bytes, and decodeStatusPayload() assembles numbers
 * from them. The return value says whether the message was well formed and the optional whether it
 * carried status values, so a caller needs both. The byte buffer belongs to the caller and is
 * refilled for each payload.
 */
#include "gateway/winch_data_frame.h"

#include <array>

namespace kestrow {
namespace {

// Every status frame's payload goes through here: a table, not a chain of comparisons.
constexpr std::array<std::int8_t, 256> kHexDigits = [] {
    std::array<std::int8_t, 256> digits{};
    // -1 marks a character that is no digit; the zeros from the initialiser would read as the
    // digit 0.
    digits.fill(-1);
    for (int c = '0'; c <= '9'; ++c)
        digits[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        digits[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        digits[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
    return digits;
}();

int hexDigit(char c)
{
    // char may be signed: without the cast, a byte above 0x7F could become a negative index.
    return kHexDigits[static_cast<unsigned char>(c)];
}

std::string quoted(std::string_view text)
{
    // Keep the error line short and printable whatever the gateway sent.
    std::string out = "\"";
    for (const char c : text.substr(0, 16))
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (text.size() > 16)
        out += "...";
    return out + "\"";
}

} // namespace

bool readHexPayload(std::string_view text, std::vector<std::uint8_t> &bytes, std::string &error)
{
    bytes.clear();
    // Checked first, so that text[i + 1] in the loop stays in range. Empty text passes and gives
    // no bytes.
    if (text.size() % 2 != 0) {
        error = "payload of odd length " + std::to_string(text.size()) + ": " + quoted(text);
        return false;
    }
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            // The number counts bytes, not characters: "01zz" fails at byte 1, and bytes still
            // holds the 0x01 read before it.
            error = "payload byte " + std::to_string(i / 2) +
                    " is not two hexadecimal digits: " + quoted(text.substr(i, 2));
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

std::optional<StatusValues> decodeStatusPayload(const std::vector<std::uint8_t> &b)
{
    if (b.size() < 8)
        return std::nullopt;
    // Widened before the shift, since a depth byte of 0x80 or more shifted by 24 would not fit a
    // signed int. Bytes 01 2C give 1 * 256 + 44 = 300. Bytes after the eighth are ignored, and a
    // double holds each 32-bit value exactly.
    const std::uint32_t speed = (std::uint32_t{b[0]} << 8) | b[1];
    const std::uint32_t tension = (std::uint32_t{b[2]} << 8) | b[3];
    const std::uint32_t depth = (std::uint32_t{b[4]} << 24) | (std::uint32_t{b[5]} << 16) |
                                (std::uint32_t{b[6]} << 8) | b[7];
    return StatusValues{static_cast<double>(speed), static_cast<double>(tension),
                        static_cast<double>(depth)};
}

bool readStatusFrame(const Message &message, std::optional<StatusValues> &values,
                     std::vector<std::uint8_t> &bytes, std::string &error)
{
    // Emptied before any return, so values from the previous message can't pass for this one's.
    values.reset();
    const auto evt = message.find("evt");
    if (evt == message.end() || !evt->is_string() || evt->get_ref<const std::string &>() != "rx")
        return true;
    const auto id = message.find("id");
    // is_number_integer() holds for signed and unsigned values alike; the comparison further down
    // tells them apart.
    if (id == message.end() || !id->is_number_integer()) {
        error = "\"id\" is not an integer";
        return false;
    }
    const auto data = message.find("data");
    if (data == message.end() || !data->is_string()) {
        error = "\"data\" is not text";
        return false;
    }
    if (!readHexPayload(data->get_ref<const std::string &>(), bytes, error))
        return false;
    // An unsigned id only comes from a message built in code; decoded ones are signed.
    const bool isStatus = id->is_number_unsigned() ? id->get<std::uint64_t>() ==
                                                         static_cast<std::uint64_t>(kStatusFrameId)
                                                   : id->get<std::int64_t>() == kStatusFrameId;
    // A status payload that is too short leaves values empty, yet the function still returns true.
    if (isStatus)
        values = decodeStatusPayload(bytes);
    return true;
}

} // namespace kestrow
