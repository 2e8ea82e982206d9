#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kestrow {

/// The stored form of a double: a JSON number when finite, {"double": "NaN"}, "Infinity" or
/// "-Infinity" otherwise (JSON has no literal for them).
nlohmann::ordered_json encodeDouble(double value);

/// The double that a stored value stands for: a JSON real, an integer that a double holds
/// exactly, or a tagged non-finite value; nothing for anything else.
std::optional<double> decodeDouble(const nlohmann::ordered_json &stored);

/// What a stored value is, for an error text: "an integer", "a text" and so on.
QString describeStored(const nlohmann::ordered_json &stored);

} // namespace kestrow
