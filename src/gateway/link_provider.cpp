#include "gateway/link_provider.h"

#include "core/banner_provider.h"
#include "core/clock.h"
#include "gateway/can_client.h"

namespace kestrow {
namespace {

const QString kLinkBanner = QStringLiteral("link");

} // namespace

const NotifierProvider<LinkStateNotifier> linkStateProvider{
    "linkStateProvider", [](ProviderRef &ref) { return std::make_unique<LinkStateNotifier>(ref); }};

LinkStateNotifier::LinkStateNotifier(ProviderRef &ref, LinkClock clock)
    : m_clock(clock ? std::move(clock) : LinkClock(clock::steadyMs))
    , m_banners(ref.registry().notifier(bannerProvider))
{
    // The banner must come within a display frame of its second, not within a coarse timer's 5 %.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { refresh(); });

    CanClient &client = ref.read(canClientProvider);
    m_linkUp = QObject::connect(&client, &CanClient::linkUp, &m_timer, [this] {
        m_times.connectedAt = m_clock();
        m_times.lastFrameAt.reset(); // only this connection's frames make it live
        refresh();
    });
    m_linkDown = QObject::connect(&client, &CanClient::linkDown, &m_timer, [this] {
        m_times.connectedAt.reset();
        refresh();
    });
    if (client.isConnected())
        m_times.connectedAt = m_clock();
    refresh();
}

LinkStateNotifier::LinkStateNotifier(ProviderRef &ref, Unfed)
    : m_clock(clock::steadyMs)
    , m_banners(ref.registry().notifier(bannerProvider))
{}

void LinkStateNotifier::publish(const LinkState &state, const QString &bannerText)
{
    if (bannerText.isEmpty())
        m_banners.hide(kLinkBanner);
    else
        m_banners.show(kLinkBanner, bannerText, bannerOrder::link);
    setState(state);
}

void LinkStateNotifier::statusFrame()
{
    m_times.lastFrameAt = m_clock();
    // Already live: the pending wake-up finds the newer frame and moves itself; no timer
    // restart per frame during a burst.
    if (state().isLive() && m_timer.isActive())
        return;
    refresh();
}

void LinkStateNotifier::refresh()
{
    const qint64 now = m_clock();
    const LinkState next = evaluateLink(m_times, now);
    publish(next, linkBannerText(next));

    if (const auto due = nextLinkChange(m_times, now))
        m_timer.start(static_cast<int>(std::max<qint64>(0, *due - now)));
    else
        m_timer.stop();
}

void LinkStateNotifier::dispose()
{
    m_timer.stop();
    QObject::disconnect(m_linkUp);
    QObject::disconnect(m_linkDown);
    StateNotifier::dispose();
}

} // namespace kestrow
