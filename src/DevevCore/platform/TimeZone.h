#pragma once

#include "support/Instant.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unicode/uversion.h>
#include <vector>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace devev::platform {

// A time zone, shared and immutable. Two zones are equal when their identifiers are equal.
class TimeZone
{
public:
    // The zone for an ICU zone object; the zone takes ownership.
    explicit TimeZone(std::unique_ptr<icu::TimeZone> zone);

    static TimeZone utc();

    // The zone the machine's clock is set to, with the system's rules where it names a zone of
    // the database.
    static TimeZone current();

    // A zone of the time zone database by its identifier ("Europe/Paris"), exactly as written.
    // Nothing for an identifier the platform does not know; ICU would quietly hand out
    // "Etc/Unknown" (UTC) instead. The offsets come from the system's zone database
    // (/usr/share/zoneinfo), which the system keeps current; from ICU's own copy of the rules only
    // where the system has no file for the zone. Reads the zone's file on every call: callers
    // that need a zone often keep it.
    static std::optional<TimeZone> named(std::string_view identifier);

    // A zone a fixed number of seconds ahead of UTC, with no daylight-saving rule, named
    // "GMT+0530", "GMT-0800" or "GMT" for 0. Nothing beyond ±18 hours.
    static std::optional<TimeZone> fixed(std::int64_t secondsFromUTC);

    // The identifiers of the known places: one canonical identifier per location in the
    // geographic regions (Africa, America, Antarctica, Arctic, Asia, Atlantic, Australia, Europe,
    // Indian, Pacific), under its current name ("Asia/Kolkata", "Europe/Kyiv"), sorted. Legacy
    // aliases (US/Pacific, Brazil/East, Australia/West) and the Etc/ zones are not in it. Reads
    // the zone database on every call: callers that need it often keep it.
    static std::vector<std::string> knownIdentifiers();

    const std::string &identifier() const { return identifier_; }
    const icu::TimeZone &icuZone() const { return *zone_; }

    // The zone's offset from UTC at the instant, daylight saving included; nothing for an
    // instant that is not finite or lies outside the calendar's span.
    std::optional<std::int64_t> secondsFromUTC(Instant at) const;

    bool operator==(const TimeZone &other) const { return identifier_ == other.identifier_; }

private:
    std::shared_ptr<const icu::TimeZone> zone_;
    std::string identifier_;
};

} // namespace devev::platform
