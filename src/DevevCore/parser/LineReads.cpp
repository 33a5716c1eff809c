/*
 * Records what a line asked for while it was worked out, together with the answers it got: names,
 * custom units, earlier answers, other lines and the clock. The note methods are the way in, and
 * names and time zones pass through a NamePool, which keeps one copy of each and hands out
 * pointers to it. The less common reads and the clock reads live in blocks made on first use, so a
 * line without them carries none.
 */
#include "parser/LineReads.h"

#include <algorithm>
#include <cmath>

namespace devev {

// Equal names give the same pointer. It points at the element inside names_, so that container
// must not move its elements as it grows.
const std::string *NamePool::intern(std::string_view name)
{
    auto found = names_.find(name);
    if (found == names_.end())
        found = names_.emplace(name).first;
    return &*found;
}

// Zones are told apart by identifier alone; a later zone with the same identifier gets the one
// stored first.
const platform::TimeZone *NamePool::intern(const platform::TimeZone &zone)
{
    auto found = zones_.find(zone.identifier());
    if (found == zones_.end())
        found = zones_.emplace(zone.identifier(), zone).first;
    return &found->second;
}

LineReads::Rare &LineReads::more()
{
    if (!rare)
        rare = std::make_unique<Rare>();
    return *rare;
}

LineReads::Clock &LineReads::clockReads()
{
    if (!clock)
        clock = std::make_unique<Clock>();
    return *clock;
}

// Returns null when the name was already noted, which tells the callers not to store its value
// again. A variable and a unit both called "m" are separate entries.
const std::string *LineReads::noteName(std::string_view name, bool unit, bool found)
{
    // A line asks for the same few names again and again: only a new one goes to the pool.
    const bool noted = std::any_of(names.begin(), names.end(), [&](const Name &read) {
        return read.unit() == unit && read.name() == name;
    });
    if (noted)
        return nullptr;
    const std::string *kept = pool_->intern(name);
    names.emplace_back(kept, unit, found);
    return kept;
}

void LineReads::noteVariable(std::string_view name, const Value *found)
{
    // A name that was not found is still noted, with `found` false, but has no value to store.
    if (const std::string *kept = noteName(name, false, found != nullptr); kept && found)
        more().variables.emplace_back(kept, *found);
}

void LineReads::noteCustomUnit(std::string_view lowerName, const UnitRef *found)
{
    if (const std::string *kept = noteName(lowerName, true, found != nullptr); kept && found)
        more().units.emplace_back(kept, *found);
}

LineReads::Answers &LineReads::answers()
{
    Rare &reads = more();
    if (!reads.answers)
        reads.answers = std::make_unique<Answers>();
    return *reads.answers;
}

void LineReads::noteAns(const std::optional<Quantity> &ans)
{
    answers().ans = ans;
}

void LineReads::noteAbove(const std::optional<Value> &value)
{
    answers().above = value;
}

// Only the first answer for a line is kept; repeats are dropped.
void LineReads::noteLineReference(std::int64_t line, const std::optional<Calc<Value>> &found)
{
    auto &lines = more().lines;
    if (std::none_of(lines.begin(), lines.end(),
                     [&](const auto &read) { return read.first == line; }))
        lines.emplace_back(line, found);
}

void LineReads::noteLineNumber(std::int64_t number)
{
    more().lineNumber = number;
}

void LineReads::noteLineCount(std::int64_t count)
{
    more().lineCount = count;
}

// Keeps the overlap of all spans so far: 10 to 11 followed by 10.5 to 12 leaves 10.5 to 11.
void LineReads::narrowClock(Instant now, ClockSpan span)
{
    Clock &reads = clockReads();
    reads.read = now;
    if (reads.span) {
        span.from = std::max(span.from, reads.span->from);
        span.until = std::min(span.until, reads.span->until);
    }
    reads.span = span;
}

void LineReads::noteInstant(Instant now)
{
    const double at = now.secondsSince1970;
    // The narrowest span a double can express: from this instant to the next larger value.
    narrowClock(now, {at, std::nextafter(at, INFINITY)});
}

void LineReads::noteSecond(Instant now)
{
    // A time of 12.7 gives the span 12 to 13.
    const double whole = std::floor(now.secondsSince1970);
    if (!std::isfinite(whole)) {
        noteInstant(now);
        return;
    }
    narrowClock(now, {whole, whole + 1});
}

void LineReads::noteDay(const platform::TimeZone &zone, Instant now)
{
    Clock &reads = clockReads();
    reads.read = now;
    // Interning first lets the search below compare pointers instead of identifiers.
    const platform::TimeZone *kept = pool_->intern(zone);
    if (std::find(reads.days.begin(), reads.days.end(), kept) == reads.days.end())
        reads.days.push_back(kept);
}

} // namespace devev
