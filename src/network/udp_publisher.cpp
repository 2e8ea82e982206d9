/*
 * Gates status frames on the link state, lets the pacer decide when one goes out, and turns that
 * frame into a single datagram through one reused string buffer.
 */
#include "network/udp_publisher.h"

#include "network/winch_sentence.h"

namespace kestrow {

UdpPublisher::UdpPublisher(const UdpConfig &udp, const WinchConfig &winch)
    : m_talker(udp.talker.toStdString())
    , m_id(winch.id.toStdString())
    , m_sender(udp.target, udp.port, udp.ttl)
    , m_pacer(udp.rateHz, [this](const StatusFrame &frame) { send(frame); })
{
    m_sentence.reserve(96);
}

void UdpPublisher::statusFrame(const StatusFrame &frame)
{
    if (m_live)
        m_pacer.offer(frame);
}

void UdpPublisher::setLinkLive(bool live)
{
    m_live = live;
    // Clearing m_live stops new frames only; one already waiting in the pacer must not go out
    // later.
    if (!live)
        m_pacer.drop();
}

void UdpPublisher::send(const StatusFrame &frame)
{
    m_sentence.clear();
    appendWinchSentence(m_sentence, m_talker, m_id, frame.tension, frame.speed, frame.depth);
    m_sender.send(m_sentence.data(), m_sentence.size());
}

} // namespace kestrow
