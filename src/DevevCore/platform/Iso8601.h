#pragma once

#include "platform/TimeZone.h"
#include "support/Instant.h"

#include <optional>
#include <string>

namespace devev::platform {

// The internet date-time text of an instant in a zone: full date, "T", the time with colons, and
// the zone's offset ("Z" for UTC): "2024-06-05T19:00:00+09:00". Seconds are cut to whole
// seconds; the date is proleptic Gregorian with at least four year digits and a "-" before years
// below 0 (0 is 1 BC). Nothing for an instant that is not finite or lies outside the calendar's
// span.
std::optional<std::string> iso8601Text(Instant instant, const TimeZone &zone);

} // namespace devev::platform
