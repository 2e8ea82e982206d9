/*
 * Converts between dotted quads and 32-bit numbers whose top byte is the first part, and tells
 * hosts meant as addresses from names.
 */
#include "core/ipv4.h"

namespace kestrow {

std::optional<quint32> parseIpv4(QStringView text)
{
    quint32 address = 0;
    int parts = 0;
    qsizetype i = 0;
    while (parts < 4) {
        const qsizetype start = i;
        quint32 value = 0;
        // Three digits at most are taken, so value cannot exceed 999 or overflow. A fourth digit
        // then fails the test for a dot or, in the last part, the test for the end of the text.
        while (i < text.size() && i - start < 3 && text[i] >= u'0' && text[i] <= u'9')
            value = value * 10 + static_cast<quint32>(text[i++].unicode() - u'0');
        const qsizetype digits = i - start;
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == u'0'))
            return std::nullopt;
        address = (address << 8) | value;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != u'.')
                return std::nullopt;
            ++i;
        }
    }
    if (i != text.size())
        return std::nullopt;
    return address;
}

QString ipv4Text(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

bool looksLikeIpv4(QStringView host)
{
    if (host.endsWith(u'.')) // a resolver takes "10.0.0.1." as "10.0.0.1"
        host.chop(1);
    QStringView last = host;
    if (const qsizetype dot = host.lastIndexOf(u'.'); dot >= 0)
        last = host.mid(dot + 1);
    // Reached by an empty host, "." or "a..", none of which has a number at its end.
    if (last.isEmpty())
        return false;
    if (last.startsWith(u"0x", Qt::CaseInsensitive))
        return true;
    for (const QChar c : last) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace kestrow
