#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace kestrow {

/// The one reading of an IPv4 address in the program: four decimal numbers 0 to 255 joined by
/// dots, without signs, spaces or leading zeros (a "010" that one reader takes as ten and
/// another as eight is refused). The configuration, the gateway client and the UDP sender all
/// read addresses through it, so a value means the same wherever it is used.
std::optional<quint32> parseIpv4(QStringView text);

/// The dotted quad of an address in host byte order.
QString ipv4Text(quint32 address);

/// True when a host text is meant as an address rather than a name: its last label is a number
/// (as resolvers read "10.1", "0x0a.1" or "167772161"), so it must then be a dotted quad.
bool looksLikeIpv4(QStringView host);

} // namespace kestrow
