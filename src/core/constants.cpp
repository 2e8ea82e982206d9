/*
 * Turns a double into text by one rule shared by numberTextStd, numberText and format. The library
 * supplies the shortest digits that read back as the same value, and appendNumberText only lays
 * them out, with or without an exponent. format goes its own way for whole numbers.
 */
#include "core/constants.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace kestrow {

void appendNumberText(std::string &out, double value)
{
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // -0.0 compares equal to 0.0, so only signbit tells them apart.
    if (value == 0.0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }

    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+02".
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    size_t pos = 0;
    const bool negative = sci[0] == '-';
    if (negative)
        ++pos;
    const size_t ePos = sci.find('e');
    std::string digits;
    digits.reserve(20);
    for (size_t i = pos; i < ePos; ++i) {
        if (sci[i] != '.')
            digits += sci[i];
    }
    int exponent = 0;
    // Starts after the 'e' and the sign because from_chars does not accept a '+'; the sign is
    // applied below.
    std::from_chars(sci.data() + ePos + 2, sci.data() + sci.size(), exponent);
    if (sci[ePos + 1] == '-')
        exponent = -exponent;

    if (negative)
        out += '-';
    const int n = static_cast<int>(digits.size());
    // With the digits "12345", exponent -3 gives "0.0012345", exponent 6 gives "1234500.0" and
    // exponent 2 gives "123.45".
    if (exponent >= -6 && exponent <= 20) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out += digits;
        } else if (exponent + 1 >= n) {
            out += digits;
            out.append(static_cast<size_t>(exponent + 1 - n), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<size_t>(exponent + 1));
            out += '.';
            out.append(digits, static_cast<size_t>(exponent + 1));
        }
        return;
    }
    out += digits[0];
    if (n > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    out += std::to_string(std::abs(exponent));
}

std::string numberTextStd(double value)
{
    std::string out;
    appendNumberText(out, value);
    return out;
}

QString numberText(double value)
{
    return QString::fromStdString(numberTextStd(value));
}

QString format(double value)
{
    // 2^63 is exactly representable; the range is [-2^63, 2^63).
    constexpr double kTwo63 = 9223372036854775808.0;
    // The range test must precede the cast, since converting a double that does not fit qint64 is
    // undefined. 2^63 is excluded because the largest qint64 is one less.
    if (std::isfinite(value) && std::trunc(value) == value && value >= -kTwo63 && value < kTwo63)
        return QString::number(static_cast<qint64>(value));
    return numberText(value);
}

} // namespace kestrow
