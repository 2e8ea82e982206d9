#pragma once

#include "gateway/message_channel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrow {

/// CAN identifier of the winch's status frame.
inline constexpr std::int64_t kStatusFrameId = 256;

/// Values carried by a status frame, unscaled.
struct StatusValues {
    double speed = 0;
    double tension = 0;
    double depth = 0;
};

/// Reads a payload's hexadecimal text into bytes, first byte first. Each byte must be exactly
/// two hexadecimal digits (either case); on failure returns false and sets error.
bool readHexPayload(std::string_view text, std::vector<std::uint8_t> &bytes, std::string &error);

/// Speed (bytes 0-1), tension (2-3) and depth (4-7), big-endian unsigned; nothing when the
/// payload holds fewer than 8 bytes.
std::optional<StatusValues> decodeStatusPayload(const std::vector<std::uint8_t> &bytes);

/// Reads a gateway message as the telemetry does. Only "rx" messages are frames; a frame's "id"
/// must be an integer and its "data" hexadecimal text, which is read whatever the id. Sets
/// values for a status frame of at least 8 bytes and leaves them empty for any other message;
/// returns false with error set for a malformed frame. bytes is scratch space the caller keeps.
bool readStatusFrame(const Message &message, std::optional<StatusValues> &values,
                     std::vector<std::uint8_t> &bytes, std::string &error);

} // namespace kestrow
