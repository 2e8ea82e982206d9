#pragma once

#include <QString>

#include <cstddef>
#include <netinet/in.h>

namespace kestrow {

/// A UDP socket that sends datagrams to one IPv4 target (unicast, broadcast or multicast)
/// without ever blocking. A failing send writes one console line per kind of failure, not one
/// per datagram, and one line when sending works again.
class UdpSender {
public:
    /// Opens the socket: SO_BROADCAST on, and the multicast hops for a multicast target. A
    /// failure is written to the console and leaves the sender closed.
    UdpSender(const QString &target, quint16 port, int ttl);
    ~UdpSender();
    UdpSender(const UdpSender &) = delete;
    UdpSender &operator=(const UdpSender &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    /// Sends one datagram; false when it did not go out.
    bool send(const char *data, std::size_t size);

    /// Datagrams that went out and that failed, since the start.
    std::size_t sent() const { return m_sent; }
    std::size_t failed() const { return m_failed; }

private:
    QString m_targetText;
    sockaddr_in m_target{};
    int m_fd = -1;
    int m_lastError = 0; // the errno of the failing kind already reported, 0 while sending works
    std::size_t m_sent = 0;
    std::size_t m_failed = 0;
};

} // namespace kestrow
