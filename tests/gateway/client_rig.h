#pragma once

// A gateway client on its own channel, for the client's suites.
#include "gateway/can_client.h"
#include "gateway/message_channel.h"
#include "gateway/message_text.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrow::testing {

// Options for a client that probes no real board and retries quickly.
inline CanClient::Options quietOptions(quint16 port = 1)
{
    return {port, QStringLiteral("/nonexistent/board/model"), 20};
}

// A client on its own channel with a subscriber that records each message's text form.
struct ClientRig {
    explicit ClientRig(CanClient::Options options = quietOptions())
        : client(channel, std::move(options))
    {
        subscription =
            channel.subscribe([this](const Message &m) { received.push_back(messageText(m)); });
    }
    void deliver() { QCoreApplication::sendPostedEvents(&channel); }

    MessageChannel channel;
    CanClient client;
    ChannelSubscription subscription;
    std::vector<std::string> received;
};

inline int countPrefix(const QStringList &lines, const QString &prefix)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const QString &l) { return l.startsWith(prefix); }));
}

} // namespace kestrow::testing
