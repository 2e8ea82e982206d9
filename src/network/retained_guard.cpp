#include "network/retained_guard.h"

#include <algorithm>

namespace kestrow {

void RetainedGuard::published(const std::string &topic, const std::string &payload)
{
    Watch &watch = m_watches[topic];
    watch.inFlight.push_back(payload);
    if (watch.inFlight.size() > kMaxInFlight)
        watch.inFlight.pop_front();
    watch.last = payload;
}

bool RetainedGuard::overwritten(const std::string &topic, const QByteArray &payload, bool retained)
{
    const auto found = m_watches.find(topic);
    if (retained || found == m_watches.end())
        return false; // nothing published there yet: nothing of ours to defend
    Watch &watch = found->second;
    const std::string_view text(payload.constData(), static_cast<std::size_t>(payload.size()));
    const auto echo = std::find(watch.inFlight.begin(), watch.inFlight.end(), text);
    if (echo != watch.inFlight.end()) {
        watch.inFlight.erase(watch.inFlight.begin(), echo + 1);
        return false;
    }
    return text != watch.last; // a second delivery of our own last one is no overwrite
}

void RetainedGuard::reconnected()
{
    for (auto &[topic, watch] : m_watches)
        watch.inFlight.clear();
}

} // namespace kestrow
