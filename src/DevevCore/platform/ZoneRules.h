#pragma once

#include "platform/PosixZoneRule.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devev::platform {

// The offsets of one zone of the system's zone database, read from its compiled file (the TZif
// format of /usr/share/zoneinfo): every recorded transition, then the rule of the file's footer
// (a POSIX TZ string such as "EST5EDT,M3.2.0,M11.1.0") for the years after them. Times are whole
// seconds since 1970 UTC; offsets are seconds east of UTC, split as the platform calendar wants
// them into a standard part and a daylight-saving part.
class ZoneRules
{
public:
    struct Offset
    {
        std::int32_t standard = 0;
        std::int32_t daylight = 0;
        // The zone's abbreviation for the period ("EST", "+03").
        std::string_view abbreviation;

        std::int32_t total() const { return standard + daylight; }
    };

    struct Transition
    {
        std::int64_t at = 0;
        Offset before;
        Offset after;
    };

    // How to read a wall-clock time that a change of offset skips or repeats: with the offset in
    // force before the change, or with the one after it.
    enum class Side { before, after };

    // The rules in a TZif file's bytes; nothing when they are not a well-formed TZif file.
    static std::optional<ZoneRules> fromTzif(std::string_view bytes);

    // The rules of a POSIX TZ string alone ("<+03>-3", "CET-1CEST,M3.5.0,M10.5.0/3").
    static std::optional<ZoneRules> fromPosix(std::string_view rule);

    Offset offsetAt(std::int64_t utcSeconds) const;

    // The offset for a wall-clock time given as seconds since 1970 on the zone's clock.
    Offset offsetAtWallTime(std::int64_t localSeconds, Side skipped, Side repeated) const;

    // The first transition after the instant (or at it, when `inclusive`) and the last one before
    // it; nothing when there is none.
    std::optional<Transition> nextTransition(std::int64_t utcSeconds, bool inclusive) const;
    std::optional<Transition> previousTransition(std::int64_t utcSeconds, bool inclusive) const;

    // The offset before the first transition.
    Offset initialOffset() const { return offsetOf(initial_); }
    // The offset the zone keeps now and, unless its rule says otherwise, in future: the
    // standard part of the footer's rule or of the last transition.
    std::int32_t currentStandardOffset() const;
    bool observesDaylightSaving() const;

    // The recorded transitions (through 2040, the footer's rule spelt out), for
    // callers that hand the zone's whole history on.
    std::vector<Transition> transitions() const;

    bool operator==(const ZoneRules &) const = default;

private:
    // One period: from `start` on, these offsets; the name is an index into `names_`.
    struct Period
    {
        std::int64_t start = 0;
        std::int32_t standard = 0;
        std::int32_t daylight = 0;
        std::uint16_t name = 0;
        bool operator==(const Period &) const = default;
    };

    Offset offsetOf(const Period &period) const;
    std::uint16_t nameIndex(std::string_view name);
    // The footer's periods around the year of the instant: the period in force before the
    // first change of the year before, then every change through the year after.
    std::vector<Period> footerPeriodsAround(std::int64_t utcSeconds) const;
    bool beyondTable(std::int64_t utcSeconds) const;
    // The footer's periods of standard and of daylight-saving time (without a start), and its
    // two changes in a year, in order: when, and whether daylight saving starts.
    Period footerPeriod(bool daylight) const;
    std::array<std::pair<std::int64_t, bool>, 2> footerChangesIn(std::int64_t year) const;
    void appendFooterThrough(std::int64_t lastYear);
    Transition transitionAt(std::span<const Period> periods, std::size_t index) const;

    Period initial_;
    std::vector<Period> periods_;
    std::vector<std::string> names_;
    std::optional<PosixZoneRule> footer_;
    // From this instant on the footer's rule is computed, not looked up.
    std::int64_t tableEnd_ = INT64_MAX;
};

} // namespace devev::platform
