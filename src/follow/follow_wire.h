#pragma once

#include "follow/follow_payloads.h"
#include "wire/wire_provider.h"

namespace kestrow {

/// The register's entry on a follower: no file and no frames, only the leader's wire in use
/// from its `state`, so that the gauge shows the same marks and texts. Changes are refused.
class FollowWireNotifier : public WireNotifier {
public:
    explicit FollowWireNotifier(ProviderRef &ref);

    /// The leader's wire in use, or none, and its recording rate's warning; the test is judged
    /// overdue by this display's date. The Will keeps the wire and takes the warning down: a
    /// leader that has gone records nothing to warn of.
    void setLeader(const LeaderState &leader);
};

} // namespace kestrow
