#include "parser/LineReads.h"

#include <algorithm>
#include <cmath>

namespace devev {

void LineReads::noteVariable(std::string_view name, const Value *found)
{
    const auto seen = std::find_if(variables.begin(), variables.end(),
                                   [&](const auto &read) { return read.first == name; });
    if (seen == variables.end())
        variables.emplace_back(std::string(name), found ? std::optional(*found) : std::nullopt);
}

void LineReads::noteCustomUnit(std::string_view lowerName, const UnitRef *found)
{
    const auto seen = std::find_if(customUnits.begin(), customUnits.end(),
                                   [&](const auto &read) { return read.first == lowerName; });
    if (seen == customUnits.end())
        customUnits.emplace_back(std::string(lowerName), found ? *found : UnitRef());
}

void LineReads::noteLineReference(std::int64_t line, const std::optional<Calc<Value>> &found)
{
    const auto seen = std::find_if(lines.begin(), lines.end(),
                                   [&](const auto &read) { return read.first == line; });
    if (seen == lines.end())
        lines.emplace_back(line, found);
}

void LineReads::narrowClock(Instant now, ClockSpan span)
{
    clockRead = now;
    if (clockSpan) {
        span.from = std::max(span.from, clockSpan->from);
        span.until = std::min(span.until, clockSpan->until);
    }
    clockSpan = span;
}

void LineReads::noteInstant(Instant now)
{
    const double at = now.secondsSince1970;
    narrowClock(now, {at, std::nextafter(at, INFINITY)});
}

void LineReads::noteSecond(Instant now)
{
    const double whole = std::floor(now.secondsSince1970);
    if (!std::isfinite(whole)) {
        noteInstant(now);
        return;
    }
    narrowClock(now, {whole, whole + 1});
}

void LineReads::noteDay(const platform::TimeZone &zone, Instant now)
{
    clockRead = now;
    if (std::none_of(clockDays.begin(), clockDays.end(),
                     [&](const platform::TimeZone &read) { return read == zone; }))
        clockDays.push_back(zone);
}

} // namespace devev
