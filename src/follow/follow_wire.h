#pragma once

#include "wire/wire_provider.h"

namespace kestrow {

/// The register's entry on a follower: no file and no frames, only the leader's wire in use
/// from its `state`, so that the gauge shows the same marks and texts. Changes are refused.
class FollowWireNotifier : public WireNotifier {
public:
    explicit FollowWireNotifier(ProviderRef &ref);

    /// The leader's wire in use, or none; its test is judged overdue by this display's date.
    void setLeaderWire(std::optional<WireInUse> wire);
};

} // namespace kestrow
