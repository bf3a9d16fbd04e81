#pragma once

// File times as one count of nanoseconds since 1970.

#include <cstdint>
#include <limits>

namespace velmora::platform {

// `seconds` and `nanoseconds` since 1970 as one count of nanoseconds. Times past what 64 bits
// hold (before 1677 or after 2262) stay at the nearest end instead of wrapping round: a file
// dated 2300 is still the newest, not one from 1715.
constexpr std::int64_t saturated_nanoseconds(std::int64_t seconds, std::int64_t nanoseconds)
{
    constexpr std::int64_t per_second = 1'000'000'000;
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    if (seconds > most / per_second) return most;
    if (seconds < least / per_second) return least;
    const std::int64_t whole = seconds * per_second;
    if (nanoseconds > 0 && whole > most - nanoseconds) return most;
    if (nanoseconds < 0 && whole < least - nanoseconds) return least;
    return whole + nanoseconds;
}

}  // namespace velmora::platform
