#pragma once

#include <cstdint>

namespace kestrow {

/// One decoded status frame with the UTC time it was decoded at.
struct StatusFrame {
    std::int64_t utcMs = 0;
    double speed = 0;
    double tension = 0;
    double depth = 0;
};

} // namespace kestrow
