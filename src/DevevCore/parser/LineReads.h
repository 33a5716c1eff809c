#pragma once

#include "money/Currencies.h"
#include "platform/TimeZone.h"
#include "support/Instant.h"
#include "units/UnitDef.h"
#include "values/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace devev {

// The names the lines of a sheet ask for, and the zones whose day they read, each kept once: what
// the lines read points into it, so that a long sheet does not keep the same words a thousand
// times over.
class NamePool
{
public:
    const std::string *intern(std::string_view name);
    // The one zone kept for every zone of its identifier (zones of one identifier are equal).
    const platform::TimeZone *intern(const platform::TimeZone &zone);
    void clear()
    {
        names_.clear();
        zones_.clear();
    }

private:
    std::unordered_set<std::string, Currencies::StringHash, std::equal_to<>> names_;
    std::unordered_map<std::string, platform::TimeZone, Currencies::StringHash, std::equal_to<>>
        zones_;
};

// What evaluating one line read besides its own text and the evaluation context: named values,
// units defined in the sheet, the last answer, other lines, its own number, the line count and
// the clock. A sheet that keeps its lines' outcomes between evaluations keeps a line's outcome
// for as long as everything here still reads the same. The parser notes what it asks its
// `LineEnv` for; the sheet evaluator notes what it hands down itself (the line above to a
// continuation, the block of rows to a summary row). Most lines read only names the sheet does
// not have, so those are kept small; what few lines read is kept apart.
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

    // A name asked for: of a named value, or (lower-case) of a unit defined in the sheet; and
    // whether the sheet had it, in which case `Rare` holds what it was. Most lines that read
    // anything read only a few names, and a long sheet keeps them for every such line: the two
    // flags ride in the low bits of the pointer into the pool, which a string's alignment leaves
    // clear.
    class Name
    {
    public:
        Name(const std::string *name, bool unit, bool found)
            : bits_(reinterpret_cast<std::uintptr_t>(name) | (unit ? unitBit : 0)
                    | (found ? foundBit : 0))
        { }

        const std::string &name() const
        {
            return *reinterpret_cast<const std::string *>(bits_ & ~flagBits);
        }
        bool unit() const { return (bits_ & unitBit) != 0; }
        bool found() const { return (bits_ & foundBit) != 0; }

    private:
        static constexpr std::uintptr_t unitBit = 1;
        static constexpr std::uintptr_t foundBit = 2;
        static constexpr std::uintptr_t flagBits = unitBit | foundBit;
        static_assert(alignof(std::string) > flagBits,
                      "a pointer to a string has its low bits clear for the flags");

        std::uintptr_t bits_;
    };

    struct Answers
    {
        // "ans": the last answer as the line saw it.
        std::optional<std::optional<Quantity>> ans;
        // A continuation line: the value of the line above, or nothing when it had none.
        std::optional<std::optional<Value>> above;
    };

    struct Rare
    {
        std::vector<std::pair<const std::string *, Value>> variables;
        std::vector<std::pair<const std::string *, UnitRef>> units;
        // Null unless the line read "ans" or continues the line above.
        std::unique_ptr<Answers> answers;
        // Line references: the number asked for and what the line lookup answered.
        std::vector<std::pair<std::int64_t, std::optional<Calc<Value>>>> lines;
        // The line's own number and the sheet's line count, when either was read.
        std::optional<std::int64_t> lineNumber;
        std::optional<std::int64_t> lineCount;
    };

    // The clock: the instant the line read; the span its exact readings (the instant itself, or
    // the time of day to the second) hold for; the zones whose calendar day it read (or only that
    // day's month or year), which hold until that day ends there, each once, as the pool keeps
    // them.
    struct Clock
    {
        Instant read;
        std::optional<ClockSpan> span;
        std::vector<const platform::TimeZone *> days;
    };

    // The names go into the pool, which must outlive the readings.
    explicit LineReads(NamePool &pool)
        : pool_(&pool)
    { }

    std::vector<Name> names;
    // The line asked whether the sheet had any named value at all, and it had none.
    bool sawNoVariables = false;
    // A summary row: it read the block of rows above it.
    bool block = false;
    // Null when the line read none of it, as most lines.
    std::unique_ptr<Rare> rare;
    // Null when the line did not read the clock; apart from the rest, as many lines read only
    // the clock.
    std::unique_ptr<Clock> clock;

    void noteVariable(std::string_view name, const Value *found);
    void noteCustomUnit(std::string_view lowerName, const UnitRef *found);
    void noteAns(const std::optional<Quantity> &ans);
    void noteAbove(const std::optional<Value> &value);
    void noteLineReference(std::int64_t line, const std::optional<Calc<Value>> &found);
    void noteLineNumber(std::int64_t number);
    void noteLineCount(std::int64_t count);

    // The clock read exactly: the line holds at this instant only.
    void noteInstant(Instant now);
    // The clock read to the whole second (the time of day "now").
    void noteSecond(Instant now);
    // Only the day of the clock in this zone was read.
    void noteDay(const platform::TimeZone &zone, Instant now);

    // Whether the line read anything beyond its text and the context.
    bool empty() const { return names.empty() && !sawNoVariables && !block && !rare && !clock; }

private:
    Rare &more();
    Clock &clockReads();
    Answers &answers();
    // Notes a name asked for once; the kept name when it is new, else nothing.
    const std::string *noteName(std::string_view name, bool unit, bool found);
    void narrowClock(Instant now, ClockSpan span);

    NamePool *pool_;
};

} // namespace devev
