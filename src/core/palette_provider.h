#pragma once

#include "core/palette.h"
#include "core/registry.h"
#include "core/state_notifier.h"

namespace kestrow {

/// The look in force. Every screen that draws watches it and redraws once when it changes; who
/// chooses the look (the operator, the clock) sets it here.
class PaletteNotifier : public StateNotifier<palette::PaletteId> {
public:
    PaletteNotifier()
        : StateNotifier(palette::PaletteId::Day)
    {}

    void use(palette::PaletteId id) { setState(id); }
    const palette::Palette &palette() const { return palette::paletteOf(state()); }
};

extern const NotifierProvider<PaletteNotifier> paletteProvider;

/// The look in force for a screen item: the root registry's, or the day look where no registry
/// is set (a gauge drawn on its own). onChange runs after each change while the returned
/// subscription lives.
Subscription followPalette(std::function<void(const palette::Palette &)> onChange);
const palette::Palette &currentPalette();

} // namespace kestrow
