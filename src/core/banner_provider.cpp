#include "core/banner_provider.h"

#include "core/console.h"

namespace kestrow {

const NotifierProvider<BannerNotifier> bannerProvider{
    "bannerProvider", [](ProviderRef &) { return std::make_unique<BannerNotifier>(); }};

void BannerNotifier::show(const QString &id, const QString &text, int order, bool flashing,
                          std::function<void()> onTap)
{
    const Banner *shown = state().find(id);
    const std::uint64_t sequence = shown ? shown->sequence : ++m_nextSequence;
    setState(state().with(Banner{id, text, order, flashing, std::move(onTap), sequence}));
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
    const auto onTap = banner->onTap; // the callback may hide its own banner
    try {
        onTap();
    } catch (const std::exception &error) {
        console::reportUnhandled(QString::fromUtf8(error.what()));
    }
}

} // namespace kestrow
