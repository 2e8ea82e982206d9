#include "preferences/preferences_value.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrow {
namespace {

using Json = nlohmann::ordered_json;

// JSON has no literal for the non-finite doubles, so they are stored as {"double": "NaN"} and
// the like; every finite double is a JSON number with a fraction or an exponent.
constexpr const char *kNonFiniteTag = "double";

// 2^63 and 2^64 are exact doubles; a double from here on has no 64-bit integer twin.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// Many JSON tools write a whole number without its fraction (1500 for 1500.0); it is a double
// value whenever a double holds it exactly.
std::optional<double> exactDouble(const Json &stored)
{
    if (stored.is_number_unsigned()) {
        const auto whole = stored.get<std::uint64_t>();
        const auto value = static_cast<double>(whole);
        if (value < kTwoTo64 && static_cast<std::uint64_t>(value) == whole)
            return value;
    } else if (stored.is_number_integer()) {
        const auto whole = stored.get<std::int64_t>();
        const auto value = static_cast<double>(whole);
        if (value >= -kTwoTo63 && value < kTwoTo63 && static_cast<std::int64_t>(value) == whole)
            return value;
    }
    return std::nullopt;
}

} // namespace

nlohmann::ordered_json encodeDouble(double value)
{
    if (std::isfinite(value))
        return Json(value);
    Json tagged = Json::object();
    tagged[kNonFiniteTag] = std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
    return tagged;
}

std::optional<double> decodeDouble(const nlohmann::ordered_json &stored)
{
    if (stored.is_number_float())
        return stored.get<double>();
    if (auto whole = exactDouble(stored))
        return whole;
    if (stored.is_object() && stored.size() == 1 && stored.contains(kNonFiniteTag)) {
        const Json &text = stored[kNonFiniteTag];
        if (text == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (text == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (text == "-Infinity")
            return -std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

QString describeStored(const nlohmann::ordered_json &stored)
{
    if (stored.is_number_integer() || stored.is_number_unsigned())
        return QStringLiteral("an integer");
    if (stored.is_number_float())
        return QStringLiteral("a double");
    if (stored.is_boolean())
        return QStringLiteral("a boolean");
    if (stored.is_string())
        return QStringLiteral("a text");
    if (stored.is_null())
        return QStringLiteral("null");
    return QStringLiteral("an ") + QLatin1String(stored.type_name());
}

} // namespace kestrow
