// The history's view of the wire register: each cast records the wire in use with its loads.
#include "history/history_service.h"
#include "wire/wire_provider.h"

namespace kestrow {

void followWire(ProviderRef &ref, HistoryService &history)
{
    const auto tell = [&history](const WireState &state) {
        if (!state.inUse) {
            history.setWire(std::nullopt);
            return;
        }
        history.setWire(CastWire{0, state.inUse->id, state.inUse->abl, state.inUse->swl});
    };
    auto subscription = std::make_shared<Subscription>(ref.registry().watch(wireProvider, tell));
    tell(ref.read(wireProvider));
    ref.onDispose([subscription] { subscription->cancel(); });
}

} // namespace kestrow
