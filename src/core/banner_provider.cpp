/*
 * Turns calls from banner sources into new list states and runs the callbacks the banners carry.
 * Showing and hiding derive a list from the current state and set it as the next one. Callbacks
 * run from copies, and a standard exception from one is reported to the console, so the remaining
 * silence callbacks still run.
 */
#include "core/banner_provider.h"

#include "core/console.h"

namespace kestrow {

const NotifierProvider<BannerNotifier> bannerProvider{
    "bannerProvider", [](ProviderRef &) { return std::make_unique<BannerNotifier>(); }};

void BannerNotifier::show(const QString &id, const QString &text, int order, bool flashing,
                          std::function<void()> onTap)
{
    Banner banner;
    banner.id = id;
    banner.text = text;
    banner.order = order;
    banner.flashing = flashing;
    banner.onTap = std::move(onTap);
    show(std::move(banner));
}

void BannerNotifier::show(Banner banner)
{
    const Banner *shown = state().find(banner.id);
    // The caller's sequence is overwritten. Numbers start at 1 and are not reused, so a banner
    // hidden and shown again counts as new and goes to the top of its order.
    banner.sequence = shown ? shown->sequence : ++m_nextSequence;
    setState(state().with(std::move(banner)));
}

void BannerNotifier::hide(const QString &id)
{
    setState(state().without(id));
}

void BannerNotifier::tap(const QString &id)
{
    const Banner *banner = state().find(id);
    if (!banner || !banner->onTap)
        return;
    run(banner->onTap);
}

void BannerNotifier::silence()
{
    // Copies first: a callback changes the list it came from.
    std::vector<std::function<void()>> callbacks;
    for (const Banner &banner : state().banners())
        if (banner.offersSilence())
            callbacks.push_back(banner.onSilence);
    for (const auto &callback : callbacks)
        run(callback);
}

void BannerNotifier::run(std::function<void()> callback)
{
    // The callback may hide its own banner, so it runs from a copy.
    try {
        callback();
    } catch (const std::exception &error) {
        console::reportUnhandled(QString::fromUtf8(error.what()));
    }
}

} // namespace kestrow
