#pragma once

#include <QStringView>

#include <optional>

namespace kestrow {

/// The standard decimal reading of a typed value, independent of the locale: surrounding white
/// space, an optional sign, digits with at most one point (a digit on at least one side), an
/// optional exponent; or "NaN" / "Infinity" with an optional sign. Gives the nearest double (an
/// infinity beyond the double range, a zero below it), or nothing when the text doesn't match.
std::optional<double> parseDecimal(QStringView text);

} // namespace kestrow
