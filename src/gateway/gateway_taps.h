#pragma once

#include "core/listeners.h"
#include "core/registry.h"
#include "gateway/link_state.h"
#include "gateway/status_frame.h"

#include <string_view>

namespace kestrow {

/// What the gateway path lets a recorder follow beyond the published records: each raw line as
/// received, each decoded status frame (repeats included, each stamped with its message's time) and
/// each change of the link's state. Reading it creates nothing else, so a recorder can join before
/// the gateway is first used.
struct GatewayTaps {
    Listeners<std::string_view> lines;
    Listeners<const StatusFrame &> statusFrames;
    Listeners<const LinkState &> linkChanges;
};

extern const ValueProvider<GatewayTaps> gatewayTapsProvider;

} // namespace kestrow
