#pragma once

#include <cstdint>

namespace kestrow {

/// One decoded status frame with the UTC time it was decoded at.
struct StatusFrame {
    std::int64_t utcMs = 0;
    double speed = 0;
    double tension = 0;
    double depth = 0;
    /// The wire in use's safe working and assumed breaking loads; 0: no wire in use.
    double swl = 0;
    double abl = 0;
};

} // namespace kestrow
