#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace kestrow {

/// TCP port of the CAN gateway.
inline constexpr quint16 kGatewayPort = 5000;
/// The gateway's LAN address, fixed when the program is built.
inline constexpr const char *kGatewayLanAddress = KESTROW_GATEWAY_ADDRESS;
/// Board probe file and the marker that identifies a Raspberry Pi.
inline constexpr const char *kBoardProbePath = "/proc/device-tree/model";
inline constexpr const char *kBoardMarker = "Raspberry Pi";
/// Delay between two connect attempts, in milliseconds.
inline constexpr int kRetryDelayMs = 3000;

/// Appends the text form of a number by the shared number text rule: shortest round-trip
/// digits, positional from 1e-6 to below 1e21 with at least one fractional digit, exponent
/// form otherwise; "NaN", "Infinity", "-Infinity", "0.0" and "-0.0" for the special values.
void appendNumberText(std::string &out, double value);
std::string numberTextStd(double value);
QString numberText(double value);

/// The text of a value on the parameters page: an integral value within the signed 64-bit
/// range as a plain integer ("1280", negative zero as "0"), anything else by numberText.
QString format(double value);

} // namespace kestrow
