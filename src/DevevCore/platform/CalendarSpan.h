#pragma once

#include "support/Instant.h"

#include <cmath>

namespace devev::platform {

// The span of time the calendar computes with: about ±5.7 million years around 1970, inside the
// ±5.8 million years that ICU's Gregorian calendar holds. Beyond its own limits ICU clamps or
// wraps without an error, so the platform layer refuses instants and results outside this span.
inline constexpr double maxInstantSeconds = 1.8e14;

inline bool withinCalendarSpan(double seconds)
{
    return std::isfinite(seconds) && std::fabs(seconds) <= maxInstantSeconds;
}

inline bool withinCalendarSpan(Instant instant)
{
    return withinCalendarSpan(instant.secondsSince1970);
}

} // namespace devev::platform
