#include "core/clock.h"

#include <chrono>
#include <climits>

namespace kestrow::clock {
namespace {

constexpr std::int64_t kUnread = INT64_MIN;

// Each clock is read on its first use inside a held time, not when it begins.
struct Held {
    bool active = false;
    std::int64_t steady = kUnread;
    std::int64_t utc = kUnread;
};

thread_local Held t_held;

std::int64_t readSteady()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t readUtc()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

std::int64_t steadyMs()
{
    if (!t_held.active)
        return readSteady();
    if (t_held.steady == kUnread)
        t_held.steady = readSteady();
    return t_held.steady;
}

std::int64_t utcMs()
{
    if (!t_held.active)
        return readUtc();
    if (t_held.utc == kUnread)
        t_held.utc = readUtc();
    return t_held.utc;
}

HeldTime::HeldTime()
    : m_outermost(!t_held.active)
{
    if (m_outermost)
        t_held = {true, kUnread, kUnread};
}

HeldTime::~HeldTime()
{
    if (m_outermost)
        t_held.active = false;
}

} // namespace kestrow::clock
