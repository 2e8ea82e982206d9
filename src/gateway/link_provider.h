#pragma once

#include "core/registry.h"
#include "core/state_notifier.h"
#include "gateway/link_state.h"

namespace kestrow {

class BannerNotifier;
class WinchFeed;
struct FeedLink;

/// Holds the link's state as the feed judges it (the gateway's connection and frames, or a
/// followed display's broker), and keeps the link banner in the banner stack in step with it.
class LinkStateNotifier : public StateNotifier<LinkState> {
public:
    /// Reads winchFeedProvider and bannerProvider once and joins the feed's link changes.
    explicit LinkStateNotifier(ProviderRef &ref);

    /// Has the feed judge the link for the clock's present time; its timer does when due.
    void refresh();

    /// Leaves the feed's changes and drops the listeners.
    void dispose() override;

private:
    void publish(const FeedLink &link);

    WinchFeed &m_feed;
    BannerNotifier &m_banners;
    Subscription m_changes;
};

extern const NotifierProvider<LinkStateNotifier> linkStateProvider;

} // namespace kestrow
