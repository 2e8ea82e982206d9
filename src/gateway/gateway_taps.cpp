/*
 * Makes the listener lists through which the gateway feed hands on raw lines.
 */
#include "gateway/gateway_taps.h"

namespace kestrow {

const ValueProvider<GatewayTaps> gatewayTapsProvider{
    "gatewayTapsProvider", [](ProviderRef &) { return std::make_unique<GatewayTaps>(); }};

} // namespace kestrow
