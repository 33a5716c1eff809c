// What a line reads besides its tokens: the sheet's named values and units, and the clock. Each
// reading is noted, so that a sheet keeping its lines' outcomes knows when one must be read again.

#include "parser/LineParser.h"

namespace devev {

const Value *LineParser::variable(std::string_view name) const
{
    const Value *fromSheet = nullptr;
    // Most sheets name nothing: no need to hash the name then.
    if (!env_.variables.empty()) {
        const auto sheet = env_.variables.find(name);
        fromSheet = sheet == env_.variables.end() ? nullptr : &sheet->second;
    }
    if (env_.reads)
        env_.reads->noteVariable(name, fromSheet);
    if (!lineVariables_)
        return fromSheet;
    const auto own = lineVariables_->find(name);
    return own == lineVariables_->end() ? nullptr : &own->second;
}

bool LineParser::seesVariables() const
{
    if (lineVariables_ && !lineVariables_->empty())
        return true;
    if (env_.variables.empty()) {
        if (env_.reads)
            env_.reads->sawNoVariables = true;
        return false;
    }
    return true;
}

const UnitRef *LineParser::customUnit(std::string_view lowerName) const
{
    const UnitRef *unit = nullptr;
    if (!env_.customUnits.empty()) {
        const auto found = env_.customUnits.find(lowerName);
        unit = found == env_.customUnits.end() ? nullptr : &found->second;
    }
    if (env_.reads)
        env_.reads->noteCustomUnit(lowerName, unit);
    return unit;
}

Instant LineParser::now() const
{
    if (env_.reads)
        env_.reads->noteInstant(env_.ctx.now);
    return env_.ctx.now;
}

std::optional<platform::InstantFields> LineParser::nowToTheSecond() const
{
    if (env_.reads)
        env_.reads->noteSecond(env_.ctx.now);
    return env_.ctx.calendar.fields(env_.ctx.now);
}

Calc<CalendarDate> LineParser::today(const platform::Calendar &calendar) const
{
    if (env_.reads)
        env_.reads->noteDay(calendar.timeZone(), env_.ctx.now);
    return CalendarDate::from(env_.ctx.now, calendar);
}

} // namespace devev
