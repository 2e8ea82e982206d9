#pragma once

#include "gateway/message_channel.h"

#include <string>

namespace kestrow {

/// The text form of a message, as the log shows it: objects as {name: value, ...}, arrays as
/// [a, b], text without quotes or escapes, integers in decimal, reals by the number text rule.
std::string messageText(const Message &message);
/// Appends the text form to out; the hot path reuses one buffer.
void appendMessageText(std::string &out, const Message &message);

} // namespace kestrow
