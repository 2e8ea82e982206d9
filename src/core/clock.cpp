/*
 * Reads the steady and the system clock in milliseconds, or repeats one reading while a held time
 * is active. The held state is per thread, so other threads keep reading the real clocks. Each
 * clock has its own slot, filled on first use.
 */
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

std::int64_t readOrHeld(std::int64_t Held::*held, std::int64_t (*read)())
{
    if (!t_held.active)
        return read();
    std::int64_t &value = t_held.*held;
    if (value == kUnread)
        value = read();
    return value;
}

} // namespace

std::int64_t steadyMs()
{
    return readOrHeld(&Held::steady, readSteady);
}

std::int64_t utcMs()
{
    return readOrHeld(&Held::utc, readUtc);
}

HeldTime::HeldTime()
    : m_outermost(!t_held.active)
{
    // A nested held time finds the state active and leaves it alone, both here and when it ends,
    // so the outer readings survive it.
    if (m_outermost)
        t_held = {true, kUnread, kUnread};
}

HeldTime::~HeldTime()
{
    if (m_outermost)
        t_held.active = false;
}

} // namespace kestrow::clock
