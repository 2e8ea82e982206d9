#pragma once

#include "alarms/alarm_evaluator.h"
#include "core/listeners.h"
#include "core/registry.h"
#include "gateway/link_state.h"
#include "gateway/status_frame.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace kestrow {

/// The link as its feed judges it: the state the screens show, and the banner that says why it
/// is not live (empty: none).
struct FeedLink {
    LinkState link{LinkState::Kind::Waiting, 0};
    QString banner;
    bool operator==(const FeedLink &) const = default;
};

/// An alarm as a followed display publishes it.
struct FedAlarm {
    AlarmId id = AlarmId::TensionAlarm;
    bool acknowledged = false;
    double value = 0;
    double limit = 0;
    /// When the followed display raised it, UTC milliseconds; 0 when not said.
    std::int64_t sinceUtcMs = 0;
    bool operator==(const FedAlarm &) const = default;
};

/// Where the winch's records come from: the gateway's client, or a followed display's broker.
/// The state holders (the record, the link, the alarms) join its lists and never learn which
/// one feeds them. All on the event loop.
class WinchFeed {
public:
    enum class Source { Gateway, Leader };

    explicit WinchFeed(Source source)
        : m_source(source)
    {}
    virtual ~WinchFeed() = default;
    WinchFeed(const WinchFeed &) = delete;
    WinchFeed &operator=(const WinchFeed &) = delete;

    /// A followed display's feed: the alarms and their limits are judged there, not here.
    bool fromLeader() const { return m_source == Source::Leader; }

    /// Each message: its text for the log, and its status frame when it carried one (stamped
    /// with the message's held time); none for a message without one.
    Listeners<const QString &, const StatusFrame *> messages;

    /// The link as last judged, and each change of it.
    const FeedLink &link() const { return m_link; }
    Listeners<const FeedLink &> linkChanges;
    /// Judges the link again for the clock's present time (what the feed's timer runs when due).
    virtual void refreshLink() {}

    /// Only from a leader: its active alarms (newest first) and its limits, as it publishes them.
    Listeners<const std::vector<FedAlarm> &> leaderAlarms;
    Listeners<const AlarmLimits &> leaderLimits;

    /// Publishes the link as judged; repeats of the same judgement are published too (a silence
    /// counts its seconds).
    void setLink(FeedLink link)
    {
        m_link = std::move(link);
        linkChanges.notify(m_link);
    }

private:
    Source m_source;
    FeedLink m_link;
};

/// Milliseconds of a monotonic clock, by which the feeds judge their link; tests move it.
using LinkClock = std::function<qint64()>;
extern const ValueProvider<LinkClock> linkClockProvider;

/// The registry's one feed: the gateway's client unless the display follows another
/// (installFollow replaces it with the broker's).
extern const ValueProvider<WinchFeed> winchFeedProvider;

} // namespace kestrow
