/*
 * Builds a frame from three values and both clocks' readings; swl and abl stay 0, meaning none.
 */
#include "gateway/status_frame.h"

#include "core/clock.h"

namespace kestrow {

StatusFrame stampedFrame(double speed, double tension, double depth)
{
    StatusFrame frame;
    frame.utcMs = clock::utcMs();
    frame.steadyMs = clock::steadyMs();
    frame.speed = speed;
    frame.tension = tension;
    frame.depth = depth;
    return frame;
}

} // namespace kestrow
