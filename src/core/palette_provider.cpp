/*
 * Ties the palette's state holder to the root registry. Both functions fall back when no root is
 * set, and otherwise reach the same entry, which is created at first use and keyed by the address
 * of paletteProvider.
 */
#include "core/palette_provider.h"

#include "core/provider_scope.h"

namespace kestrow {

const NotifierProvider<PaletteNotifier> paletteProvider{
    "paletteProvider", [](ProviderRef &) { return std::make_unique<PaletteNotifier>(); }};

Subscription followPalette(std::function<void(const palette::Palette &)> onChange)
{
    if (!ProviderScope::hasRoot())
        return {};
    // The watch reports later changes only; a caller that needs the present look reads
    // currentPalette() as well.
    return ProviderScope::root().watch(paletteProvider,
                                       [onChange = std::move(onChange)](palette::PaletteId id) {
                                           onChange(palette::paletteOf(id));
                                       });
}

const palette::Palette &currentPalette()
{
    if (!ProviderScope::hasRoot())
        return palette::kDay;
    return ProviderScope::root().notifier(paletteProvider).palette();
}

} // namespace kestrow
