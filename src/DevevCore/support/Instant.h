#pragma once

#include <compare>

namespace devev {

// An absolute point in time: seconds since 1970-01-01 00:00:00 UTC.
struct Instant
{
    double secondsSince1970 = 0;

    constexpr Instant() = default;
    constexpr explicit Instant(double secondsSince1970)
        : secondsSince1970(secondsSince1970)
    { }

    constexpr bool operator==(const Instant &) const = default;
    constexpr auto operator<=>(const Instant &) const = default;
};

} // namespace devev
