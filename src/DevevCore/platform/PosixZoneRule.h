#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devev::platform {

// No zone's offset comes near a day; anything beyond is a corrupt rule or file.
inline constexpr std::int32_t maxZoneOffset = 26 * 3600;

// The rule of a POSIX TZ string ("EST5EDT,M3.2.0,M11.1.0", "<+03>-3", "IST-2IDT,M3.4.4/26,
// M10.5.0"), as the footer of a TZif file gives it for the years after its transitions: standard
// time, and optionally daylight-saving time between two dates of each year. Offsets are seconds
// east of UTC (POSIX writes them west).
struct PosixZoneRule
{
    // A date of the year: "Jn" (1…365, never counting 29 February), "n" (0…365), or "Mm.w.d"
    // (weekday d, 0 = Sunday, of week w, 5 = the last, of month m); then the time of the change on
    // the clock it ends, which may be negative or beyond 24 hours.
    struct RuleDate
    {
        enum class Kind { julianNoLeap, zeroBased, monthWeekDay } kind = Kind::monthWeekDay;
        int day = 0;
        int month = 0;
        int week = 0;
        std::int32_t time = 2 * 3600;
        bool operator==(const RuleDate &) const = default;
    };

    std::string standardName;
    std::int32_t standardOffset = 0;
    std::string daylightName;
    std::int32_t daylightOffset = 0;
    bool hasDaylight = false;
    RuleDate start;
    RuleDate end;

    bool operator==(const PosixZoneRule &) const = default;

    // Nothing for text that is not a well-formed rule.
    static std::optional<PosixZoneRule> parse(std::string_view text);

    // The instants (UTC seconds) daylight saving starts and ends in a year.
    std::int64_t daylightStartIn(std::int64_t year) const;
    std::int64_t daylightEndIn(std::int64_t year) const;
};

} // namespace devev::platform
