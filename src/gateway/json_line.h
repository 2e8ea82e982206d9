#pragma once

#include "gateway/message_channel.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrow {

/// Deepest nesting of arrays and objects that a gateway line may hold.
inline constexpr int kMaxJsonDepth = 64;

/// The byte offset of the first malformed UTF-8 sequence (strict: no overlong forms, no
/// surrogates, nothing above U+10FFFF), or npos when the text is valid.
std::size_t findInvalidUtf8(std::string_view text);

/// Decodes one line into a gateway message: strict UTF-8, RFC 8259 JSON with nesting of at
/// most kMaxJsonDepth, and an object at the top. Integers outside the signed 64-bit range
/// become reals, and numbers beyond the double range become infinities; a repeated key keeps its
/// first position and takes the later value. On failure returns false and sets error to a text for
/// the console.
bool decodeJsonLine(std::string_view line, Message &out, std::string &error);

} // namespace kestrow
