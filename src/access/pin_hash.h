#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>

namespace kestrow {

/// The cost of a PIN's Argon2id hash, chosen for the slowest machine the display runs on (a
/// Raspberry Pi 4 verifies one in well under half a second). The cost is stored in each hash
/// string, so a later change applies to new PINs while old ones still verify.
struct PinCost {
    unsigned long long opsLimit;
    std::size_t memLimitBytes;
};
inline constexpr PinCost kPinCost{2, std::size_t{32} << 20};

/// The library's self-describing hash string of the PIN (algorithm, cost and a fresh salt
/// inside), or none when the library could not be started or ran out of memory.
std::optional<std::string> hashPin(const QString &pin, PinCost cost = kPinCost);
/// Whether the PIN matches the hash string; verified by the library, in constant time.
bool verifyPin(const std::string &hash, const QString &pin);

} // namespace kestrow
