#include "follow/follow_wire.h"

#include "core/clock.h"

#include <QDateTime>

namespace kestrow {

FollowWireNotifier::FollowWireNotifier(ProviderRef &ref)
    : WireNotifier(ref, Unfed{})
{
    WireState loaded;
    loaded.loaded = true;
    setFollowedState(loaded);
}

void FollowWireNotifier::setLeaderWire(std::optional<WireInUse> wire)
{
    if (wire && wire->testDue) {
        const QDate today = QDateTime::fromMSecsSinceEpoch(clock::utcMs(), Qt::UTC).date();
        wire->testOverdue = today > *wire->testDue;
    }
    WireState next = state();
    next.inUse = std::move(wire);
    setFollowedState(std::move(next));
}

} // namespace kestrow
