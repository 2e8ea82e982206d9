#pragma once

#include "core/registry.h"
#include "core/state_notifier.h"
#include "gateway/link_state.h"

#include <QTimer>

#include <functional>

namespace kestrow {

class BannerNotifier;
class CanClient;

/// Milliseconds of a monotonic clock; injected by tests.
using LinkClock = std::function<qint64()>;

/// Holds the link's state: follows the client's connection, the decoded status frames and the
/// passing of time, and keeps the link banner in the banner stack in step with it.
class LinkStateNotifier : public StateNotifier<LinkState> {
public:
    /// Reads canClientProvider and bannerProvider once; clock defaults to a steady clock.
    LinkStateNotifier(ProviderRef &ref, LinkClock clock = {});

    /// A status frame has just been decoded.
    void statusFrame();
    /// Recomputes the state for the clock's present time; the timer calls it when due.
    void refresh();

    /// Stops the timer, lets go of the client's signals and drops the listeners.
    void dispose() override;

protected:
    /// For a link judged elsewhere (a followed display's broker): no client, no timer of its own.
    struct Unfed {};
    LinkStateNotifier(ProviderRef &ref, Unfed);
    /// Publishes the state and keeps the link banner showing text (none when empty).
    void publish(const LinkState &state, const QString &bannerText);

private:
    LinkClock m_clock;
    LinkTimes m_times;
    BannerNotifier &m_banners;
    QTimer m_timer;
    QMetaObject::Connection m_linkUp;
    QMetaObject::Connection m_linkDown;
};

extern const NotifierProvider<LinkStateNotifier> linkStateProvider;

} // namespace kestrow
