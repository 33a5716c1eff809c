#pragma once

#include "platform/TimeZone.h"
#include "support/Instant.h"
#include "units/UnitDef.h"
#include "values/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devev {

// What evaluating one line read besides its own text and the evaluation context: named values,
// units defined in the sheet, the last answer, other lines, its own number, the line count and
// the clock. A sheet that keeps its lines' outcomes between evaluations keeps a line's outcome
// for as long as everything here still reads the same. The parser notes what it asks its
// `LineEnv` for; the sheet evaluator notes what it hands down itself (the line above to a
// continuation, the block of rows to a summary row).
struct LineReads
{
    // The instants for which the line's clock readings stay what they were: [from, until).
    struct ClockSpan
    {
        double from = 0;
        double until = 0;

        bool holds(Instant now) const
        {
            return from <= now.secondsSince1970 && now.secondsSince1970 < until;
        }
    };

    // Named values of the sheet asked for, with what was found: nothing when the sheet had no
    // value of that name.
    std::vector<std::pair<std::string, std::optional<Value>>> variables;
    // The line asked whether the sheet had any named value at all, and it had none.
    bool sawNoVariables = false;
    // Units defined in the sheet asked for by their lower-case name; null when there was none.
    std::vector<std::pair<std::string, UnitRef>> customUnits;
    // "ans": the last answer as the line saw it.
    std::optional<std::optional<Quantity>> ans;
    // A continuation line: the value of the line above, or nothing when it had none.
    std::optional<std::optional<Value>> above;
    // Line references: the number asked for and what the line lookup answered.
    std::vector<std::pair<std::int64_t, std::optional<Calc<Value>>>> lines;
    // The line's own number and the sheet's line count, when either was read.
    std::optional<std::int64_t> lineNumber;
    std::optional<std::int64_t> lineCount;
    // The clock: the instant the line read; the span its exact readings (the instant itself, or
    // the time of day to the second) hold for; the zones whose calendar day it read (or only that
    // day's month or year), which hold until that day ends there.
    std::optional<Instant> clockRead;
    std::optional<ClockSpan> clockSpan;
    std::vector<platform::TimeZone> clockDays;
    // A summary row: it read the block of rows above it.
    bool block = false;

    void noteVariable(std::string_view name, const Value *found);
    void noteCustomUnit(std::string_view lowerName, const UnitRef *found);
    void noteLineReference(std::int64_t line, const std::optional<Calc<Value>> &found);

    // The clock read exactly: the line holds at this instant only.
    void noteInstant(Instant now);
    // The clock read to the whole second (the time of day "now").
    void noteSecond(Instant now);
    // Only the day of the clock in this zone was read.
    void noteDay(const platform::TimeZone &zone, Instant now);

    // Whether the line read anything beyond its text and the context.
    bool empty() const
    {
        return variables.empty() && !sawNoVariables && customUnits.empty() && !ans && !above
               && lines.empty() && !lineNumber && !lineCount && !clockRead && !block;
    }

private:
    void narrowClock(Instant now, ClockSpan span);
};

} // namespace devev
