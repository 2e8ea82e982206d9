/*
 * Reads a typed number by checking its grammar by hand and then letting std::from_chars compute
 * the value. parseDecimal() moves one position over sign, digits, fraction and exponent, and gives
 * a result only if the whole text is used up. leadingMagnitude() is needed only when from_chars
 * reports a value out of range, to choose between infinity and zero.
 */
#include "keypad/decimal_text.h"

#include <charconv>
#include <limits>
#include <string>
#include <string_view>

namespace kestrow {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t countDigits(std::string_view text, size_t from)
{
    size_t end = from;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return end - from;
}

// Beyond this an exponent cannot change the outcome: the value is already infinite or zero.
constexpr long long kExponentCap = 1'000'000'000;

// The decimal exponent of the leading non-zero digit, to tell an overflow from an underflow.
long long leadingMagnitude(std::string_view integer, std::string_view fraction, long long exponent)
{
    // The exponent shifts the digit's place: 1234 gives 3, and 0.005e2 gives -3 + 2 = -1.
    for (size_t i = 0; i < integer.size(); ++i) {
        if (integer[i] != '0')
            return static_cast<long long>(integer.size() - i - 1) + exponent;
    }
    for (size_t i = 0; i < fraction.size(); ++i) {
        if (fraction[i] != '0')
            return -static_cast<long long>(i + 1) + exponent;
    }
    return 0;
}

} // namespace

std::optional<double> parseDecimal(QStringView text)
{
    text = text.trimmed();
    std::string ascii;
    ascii.reserve(static_cast<size_t>(text.size()));
    for (const QChar c : text) {
        // Refusing everything beyond ASCII makes the narrowing to char exact; full-width digits
        // are refused too.
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii += static_cast<char>(c.unicode());
    }
    const std::string_view s(ascii);

    size_t pos = 0;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        pos = 1;
    }
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const std::string_view body = s.substr(pos);
    // The names are matched exactly, so "nan" or "inf" fails the digit check below, although
    // from_chars would accept it.
    if (body == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (body == "Infinity")
        return negative ? -kInfinity : kInfinity;

    const size_t integerDigits = countDigits(s, pos);
    const std::string_view integer = s.substr(pos, integerDigits);
    size_t p = pos + integerDigits;
    std::string_view fraction;
    if (p < s.size() && s[p] == '.') {
        ++p;
        fraction = s.substr(p, countDigits(s, p));
        p += fraction.size();
    }
    // "5." and ".5" pass; a lone point, a lone sign and an empty text do not.
    if (integer.empty() && fraction.empty())
        return std::nullopt;

    long long exponent = 0;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
            negativeExponent = s[p] == '-';
            ++p;
        }
        const size_t exponentDigits = countDigits(s, p);
        if (exponentDigits == 0)
            return std::nullopt;
        // The cap is tested before each step, so the exponent stays below 10,000,000,000 and
        // cannot overflow. Digits left unread are still skipped below.
        for (size_t i = p; i < p + exponentDigits && exponent < kExponentCap; ++i)
            exponent = exponent * 10 + (s[i] - '0');
        if (negativeExponent)
            exponent = -exponent;
        p += exponentDigits;
    }
    // Leftover text refuses the whole input: "1.2.3" stops at its second point.
    if (p != s.size())
        return std::nullopt;

    // The grammar has been checked; from_chars gives the correctly rounded value.
    double value = 0;
    // Parsing starts after the sign because from_chars takes no leading plus.
    const auto [end, ec] =
        std::from_chars(s.data() + pos, s.data() + s.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // 1e999 has magnitude 999 and becomes infinity; 1e-999 has -999 and becomes zero.
        value = leadingMagnitude(integer, fraction, exponent) > 0 ? kInfinity : 0.0;
    } else if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    // Applying the sign last also covers the out-of-range results, so -1e999 gives minus infinity.
    return negative ? -value : value;
}

} // namespace kestrow
