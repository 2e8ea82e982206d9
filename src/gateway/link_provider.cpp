/*
 * Mirrors each judgement of the feed into the notifier's state and the link banner; the first one
 * and all later ones go through publish().
 */
#include "gateway/link_provider.h"

#include "core/banner_provider.h"
#include "gateway/winch_feed.h"

namespace kestrow {
namespace {

const QString kLinkBanner = QStringLiteral("link");

} // namespace

const NotifierProvider<LinkStateNotifier> linkStateProvider{
    "linkStateProvider", [](ProviderRef &ref) { return std::make_unique<LinkStateNotifier>(ref); }};

LinkStateNotifier::LinkStateNotifier(ProviderRef &ref)
    : m_feed(ref.read(winchFeedProvider))
    , m_banners(ref.registry().notifier(bannerProvider))
{
    // Take over the judgement already standing, so state and banner are set before any change
    // arrives.
    publish(m_feed.link());
    m_changes = m_feed.linkChanges.add([this](const FeedLink &link) { publish(link); });
}

void LinkStateNotifier::publish(const FeedLink &link)
{
    if (link.banner.isEmpty())
        m_banners.hide(kLinkBanner);
    else
        m_banners.show(kLinkBanner, link.banner, bannerOrder::link);
    setState(link.link);
}

void LinkStateNotifier::refresh()
{
    m_feed.refreshLink();
}

void LinkStateNotifier::dispose()
{
    // The callback captures this, so it leaves the feed's list before the base is disposed.
    m_changes.cancel();
    StateNotifier::dispose();
}

} // namespace kestrow
