/*
 * Prepares one non-blocking IPv4 socket and its target address in the constructor, then sends each
 * datagram with a single sendto. A setup failure leaves m_fd at -1, which makes send() return
 * false at once and the destructor skip close. m_lastError carries state between sends: it turns
 * repeated failures of one kind into a single console line and the next success into a recovery
 * line.
 */
#include "network/udp_sender.h"

#include "core/console.h"
#include "core/ipv4.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrow {
namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

UdpSender::UdpSender(const QString &target, quint16 port, int ttl)
    : m_targetText(target + QLatin1Char(':') + QString::number(port))
{
    m_target.sin_family = AF_INET;
    m_target.sin_port = htons(port);
    const std::optional<quint32> address = parseIpv4(target); // the configuration's own rule
    if (!address) {
        console::writeLine(QStringLiteral("UDP: not an IPv4 address: ") + target);
        return;
    }
    m_target.sin_addr.s_addr = htonl(*address);
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        console::writeLine(QStringLiteral("UDP: cannot open a socket: ") + errorText(errno));
        return;
    }
    const int on = 1;
    const auto hops = static_cast<unsigned char>(ttl);
    const bool multicast = IN_MULTICAST(ntohl(m_target.sin_addr.s_addr));
    if (::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        (multicast && ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops) != 0)) {
        console::writeLine(QStringLiteral("UDP: cannot set up the socket: ") + errorText(errno));
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    console::writeLine(QStringLiteral("UDP sentences to ") + m_targetText);
}

UdpSender::~UdpSender()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool UdpSender::send(const char *data, std::size_t size)
{
    if (m_fd < 0)
        return false;
    const ssize_t written =
        ::sendto(m_fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr *>(&m_target), sizeof m_target);
    if (written == static_cast<ssize_t>(size)) {
        ++m_sent;
        if (m_lastError != 0) {
            m_lastError = 0;
            console::writeLine(QStringLiteral("UDP sending to ") + m_targetText +
                               QStringLiteral(" works again"));
        }
        return true;
    }
    ++m_failed;
    // A short write sets no errno, so EMSGSIZE stands in for it.
    const int error = written < 0 ? errno : EMSGSIZE;
    // Two unreachable-network errors and then a permission error give two lines, while m_failed
    // grows by three. A success in between resets m_lastError, so the same error is reported
    // again.
    if (error != m_lastError) {
        m_lastError = error;
        console::writeLine(QStringLiteral("UDP: cannot send to ") + m_targetText +
                           QStringLiteral(": ") + errorText(error) +
                           QStringLiteral(" (further failures of this kind are not shown)"));
    }
    return false;
}

} // namespace kestrow
