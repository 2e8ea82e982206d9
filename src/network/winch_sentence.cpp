/*
 * Builds the sentence field by field at the end of the caller's string, then checksums what it has
 * just appended. Numbers pass through integers and to_chars, so the locale cannot change the
 * decimal point. Non-finite values are written as 0.
 */
#include "network/winch_sentence.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace kestrow {
namespace {

void appendWhole(std::string &out, double value)
{
    char buffer[32];
    const auto whole = std::isfinite(value) ? std::llround(value) : 0LL;
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, whole).ptr;
    out.append(buffer, end);
}

void appendTenths(std::string &out, double value)
{
    // Tenths as an integer, so that the text never shows an exponent or a rounding tail.
    long long tenths = std::isfinite(value) ? std::llround(value * 10) : 0;
    // The sign is written apart because the whole part can be zero: -0.42 becomes -4 tenths, and
    // -4 / 10 alone would print 0 without its minus.
    if (tenths < 0) {
        out.push_back('-');
        tenths = -tenths;
    }
    appendWhole(out, static_cast<double>(tenths / 10));
    out.push_back('.');
    out.push_back(static_cast<char>('0' + tenths % 10));
}

} // namespace

unsigned char nmeaChecksum(std::string_view body)
{
    unsigned char sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    return sum;
}

void appendWinchSentence(std::string &out, std::string_view talker, std::string_view id,
                         double tension, double speed, double payout)
{
    const std::size_t start = out.size();
    out.push_back('$');
    out.append(talker);
    out.append("WNC,");
    out.append(id);
    out.push_back(',');
    appendWhole(out, tension);
    out.push_back(',');
    appendWhole(out, speed);
    out.push_back(',');
    appendTenths(out, payout);
    // Counted from start, as out may already hold other text; the view skips '$' and ends before
    // '*', which is not appended yet.
    const unsigned char sum =
        nmeaChecksum(std::string_view(out).substr(start + 1, out.size() - start - 1));
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('*');
    out.push_back(kHex[sum >> 4]);
    out.push_back(kHex[sum & 0xF]);
    out.append("\r\n");
}

} // namespace kestrow
