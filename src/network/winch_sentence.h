#pragma once

#include <string>
#include <string_view>

namespace kestrow {

/// Appends the generic winch sentence "$<talker>WNC,<id>,<tension>,<speed>,<payout>*<hh>\r\n":
/// tension and speed as whole numbers, payout (the depth) with one decimal, and hh the XOR of
/// every byte between '$' and '*' as two capital hex digits. No allocation once out has room.
void appendWinchSentence(std::string &out, std::string_view talker, std::string_view id,
                         double tension, double speed, double payout);

/// The XOR of every byte of body, as NMEA checksums it.
unsigned char nmeaChecksum(std::string_view body);

} // namespace kestrow
