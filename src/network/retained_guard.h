#pragma once

#include <QByteArray>

#include <deque>
#include <map>
#include <string>

namespace kestrow {

/// The winch display's watch over its own retained topics: what it published on each and what is
/// still on its way back through the broker, so that a message there from another client is told
/// apart from the echo of its own.
class RetainedGuard {
public:
    /// A message handed to the broker on a watched topic.
    void published(const std::string &topic, const std::string &payload);
    /// A message the broker delivered on a watched topic; true when another client wrote it. A
    /// message from the broker's store (retained) is the one before this connection's, which the
    /// display publishes again anyway.
    bool overwritten(const std::string &topic, const QByteArray &payload, bool retained);
    /// A new connection: echoes of the last one will not come.
    void reconnected();

    /// Echoes awaited per topic at most; a broker that never echoes must not grow the list.
    static constexpr std::size_t kMaxInFlight = 64;

private:
    struct Watch {
        std::deque<std::string> inFlight; // oldest first, as the broker keeps their order
        std::string last;
    };
    std::map<std::string, Watch> m_watches;
};

} // namespace kestrow
