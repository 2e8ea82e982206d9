/*
 * Holds the followed leader's wire as this display's wire state, starting out loaded but empty and
 * replaced through setLeader.
 */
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

void FollowWireNotifier::setLeader(const LeaderState &leader)
{
    WireState next = state();
    if (leader.online) {
        std::optional<WireInUse> wire = leader.wire;
        if (wire && wire->testDue) {
            const QDate today = QDateTime::fromMSecsSinceEpoch(clock::utcMs(), Qt::UTC).date();
            // Judged by the UTC day: a test due on the 10th is overdue from the 11th.
            wire->testOverdue = today > *wire->testDue;
        }
        next.inUse = std::move(wire);
    }
    // Going offline clears the shortfall, while the last wire stays in use.
    next.recordingShort = leader.online && leader.wire ? leader.recordingShort : std::nullopt;
    showRecordingWarning(next.recordingShort);
    setFollowedState(std::move(next));
}

} // namespace kestrow
