// Conversion clauses and their boundaries: "to", "in", "as", "into" and "relabel" with a unit, a
// pair of units, a place or a special target, and the word clauses that may follow a value.

#include "parser/LineParser.h"
#include "units/Units.h"
#include "values/Arith.h"

using devev::WordTables::contains;

namespace devev {

namespace {

// Whole days from 1970-01-01 to a Gregorian date, for counting calendar days between two local
// dates without a calendar object.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    // Years are counted from March so that the leap day falls at the end: January and February
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives -400 / 400, era -1.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Days since March 1: March 1 gives (0 + 2) / 5 + 0 = 0 and April 1 gives (153 + 2) / 5 + 0 =
    // 31.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 moves day zero to 1970-01-01. That date has era 4 and day of era 135080, so 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

// conversion := logical-expr (conversion-word target | clause)*
Parse<Value> LineParser::parseConversion()
{
    DEVEV_TRY(value, parseLogical());
    // Clauses apply from left to right, each to the result of the one before. The loop ends at a
    // token that is no word, at a stop word, or at a word that tail does not take.
    for (;;) {
        const Token &token = tok(p_);
        if (token.kind != Token::Kind::word)
            return value;
        const std::string keyword = *word(p_);
        // Tested before the keywords, so a word reserved by an enclosing reading, such as "else"
        // in a condition, is left for that reading.
        if (inStopWords(keyword))
            return value;
        if (contains(WordTables::conversionWords(), keyword) || keyword == "relabel") {
            DEVEV_TRY(converted, conversion(value, keyword));
            value = std::move(converted);
            continue;
        }
        DEVEV_TRY(clause, tail(value, keyword));
        if (!clause)
            return value;
        value = std::move(*clause);
    }
}

// Looks ahead from the given index without marking tokens or setting p_. The number returned with
// the unit is the index just past it.
std::optional<std::pair<CompoundUnit, std::int64_t>> LineParser::conversionTarget(std::int64_t at)
{
    const std::string *keyword = word(at);
    if (!keyword || (!contains(WordTables::conversionWords(), *keyword) && *keyword != "relabel")) {
        return std::nullopt;
    }
    auto unit = unitExprAt(at + 1);
    if (!unit || !isBoundary(unit->second))
        return std::nullopt;
    return unit;
}

bool LineParser::isSpecialTarget(std::int64_t index) const
{
    if (index < 0 || index >= tokenCount())
        return false;
    const Token &token = tok(index);
    if (token.isSym("%"))
        return true;
    if (const std::string *w = word(index)) {
        // "the" alone is no target; it counts only as the start of "the nearest".
        if (*w == "the") {
            const std::string *next = word(index + 1);
            return next && *next == "nearest";
        }
        return contains(WordTables::specialTargetWords(), *w);
    }
    // A number is a target only when a decimal-places word follows it.
    if (token.kind == Token::Kind::number) {
        const std::string *next = word(index + 1);
        return next && contains(WordTables::decimalPlacesWords(), *next);
    }
    return false;
}

// Tells whether a unit or place may end just before this index. Indexes outside the token list
// count as boundaries, so callers can pass the end of what they read without checking it.
bool LineParser::isBoundary(std::int64_t index) const
{
    if (index < 0 || index >= tokenCount())
        return true;
    const Token &token = tok(index);
    switch (token.kind) {
    case Token::Kind::eof:
    case Token::Kind::comment:
        return true;
    case Token::Kind::sym:
        return token.text == ")" || token.text == ","
               || contains(WordTables::comparisons(), token.text);
    case Token::Kind::word: {
        const std::string &lower = *word(index);
        // Stop words count too, so the answer for one token can change with the scopes open at the
        // time.
        return contains(WordTables::boundaryWords(), lower) || inStopWords(lower);
    }
    default:
        return false;
    }
}

Calc<Value> LineParser::convert(const Value &value, const CompoundUnit &target,
                                std::string_view keyword) const
{
    const Quantity *q = value.quantity();
    if (!q)
        return fail("Can't convert that to " + target.display(true));
    // A quantity with a unit is really converted. A bare number just takes the target unit at the
    // end, so "5 to km" is 5 km.
    if (!q->unit.isNone()) {
        DEVEV_TRY(converted, Arith::convert(*q, target, env_.ctx));
        // A split or clock-like style would hide the unit asked for: an hour and a half converted
        // to hours should read as 1.5.
        if (q->style == DisplayStyle::Case::breakdown || q->style == DisplayStyle::Case::hms)
            converted.style = DisplayStyle::Case::plain;
        return Value(std::move(converted));
    }
    // A bare number "in" a length reads as inches: "5 in cm" is 12.7 cm.
    if (keyword == "in" && target.dim() == Dimension::length) {
        DEVEV_TRY(converted, Arith::convert(Quantity(q->value, CompoundUnit(Units::unit("in"), 1)),
                                            target, env_.ctx));
        return Value(std::move(converted));
    }
    return Value(Quantity(q->value, target));
}

// Tries the readings in a fixed order: special target, pair of units, single unit, place, then
// range or change after "to". The first that fits returns, and when none does the error names what
// follows the keyword.
Parse<Value> LineParser::conversion(const Value &value, const std::string &keyword)
{
    // "1 furlong to yards": the number's unit was a word the engine does not know.
    std::optional<std::string> unknownUnitWord;
    // The unknown word must end right at the conversion keyword; an earlier one in the line has
    // nothing to do with this number.
    if (const Quantity *q = value.quantity();
        q && q->unit.isNone() && proseAfterNumber_ && proseAfterNumber_->end == p_) {
        unknownUnitWord = proseAfterNumber_->word;
    }
    const auto unknownName = [&] { return fail("Unknown name '" + *unknownUnitWord + "'"); };
    mark(p_, Role::op);
    ++p_;
    const std::int64_t afterKeyword = p_;

    {
        DEVEV_TRY(special, specialTarget(value));
        if (special)
            return std::move(*special);
    }

    // Two units joined by "and" show the amount split over both: "1.8 m to ft and in".
    if (const Quantity *q = value.quantity()) {
        // Nothing is marked until the whole pair fits: two single units of the same dimension with
        // a boundary after them. Otherwise p_ is still in place for the single-unit reading.
        auto first = unitTermAt(p_);
        if (first && first->first.single() && word(first->second)
            && *word(first->second) == "and") {
            auto second = unitTermAt(first->second + 1);
            if (second && second->first.single() && isBoundary(second->second)
                && first->first.single()->dim == second->first.single()->dim) {
                if (unknownUnitWord)
                    return unknownName();
                markUnitTokens(p_, first->second);
                mark(first->second, Role::op);
                markUnitTokens(first->second + 1, second->second);
                p_ = second->second;
                // The quantity stays one number in the first unit, and only the style names both.
                // 1.8 m is held as about 5.9055 ft and reads as 5 ft and about 10.87 in.
                DEVEV_TRY(converted, Arith::convert(*q, first->first, env_.ctx));
                converted.style
                    = DisplayStyle::mixed({first->first.single()->id, second->first.single()->id});
                return Value(std::move(converted));
            }
        }
    }

    if (auto target = unitExprAt(p_); target && isBoundary(target->second)) {
        markUnitTokens(p_, target->second);
        p_ = target->second;
        if (unknownUnitWord)
            return unknownName();
        // Relabelling swaps the unit and keeps the number, with no conversion: 5 km relabelled to
        // m is 5 m.
        if (keyword == "relabel") {
            const Quantity *q = value.quantity();
            if (!q)
                return fail("That needs a number");
            return Value(Quantity(q->value, std::move(target->first)));
        }
        DEVEV_TRY(converted, convert(value, target->first, keyword));
        return converted;
    }

    // Places come after units, so a name that fits both is read as a unit. A value without a time
    // of day falls through to the readings below.
    if (auto place = zoneAt(p_); place && isBoundary(place->end)) {
        if (auto zonedValue = zoned(value)) {
            markRange(p_, place->end, Role::unit);
            p_ = place->end;
            return Value(convertZone(*zonedValue, place->zone, place->label));
        }
    }

    if (keyword == "to") {
        DEVEV_TRY(range, rangeOrChange(value));
        if (range)
            return std::move(*range);
    }

    // rangeOrChange may have moved the cursor, so it goes back to the word after the keyword, the
    // one the message should name.
    p_ = afterKeyword;
    const Token &token = tok(p_);
    if (token.kind == Token::Kind::eof || token.kind == Token::Kind::comment)
        return fail("Expected a unit after '" + keyword + "'", true);
    if (token.kind == Token::Kind::word)
        return fail("Unknown unit '" + token.text + "'");
    return fail("Unknown unit after '" + keyword + "'");
}

// Gives a value the instant and zone that convertZone needs. A clock time is placed on today's
// local date, an instant gets the calendar's zone, and a value that already has a zone passes
// unchanged.
std::optional<ZonedTime> LineParser::zoned(const Value &value) const
{
    const platform::Calendar &calendar = env_.ctx.calendar;
    if (const ClockTime *clock = value.clock()) {
        const auto today = this->today(calendar);
        if (!today)
            return std::nullopt;
        // The cast drops fractions of a second. 52200 splits into 14 hours and 1800 / 60 = 30
        // minutes, so 14:30:00.
        const auto whole = static_cast<std::int64_t>(clock->seconds);
        auto instant = calendar.instant(
            platform::DateComponents{today->year, today->month, today->day, whole / 3600,
                                     (whole % 3600) / 60, static_cast<double>(whole % 60)});
        if (!instant)
            return std::nullopt;
        // The day offset moves the instant and is also kept as the day shift, so later zone
        // changes add to it.
        const Instant shifted(instant->secondsSince1970
                              + static_cast<double>(clock->dayOffset) * 86400);
        return ZonedTime{shifted, calendar.timeZone(), "", clock->dayOffset};
    }
    if (const Instant *instant = value.dateTime())
        return ZonedTime{*instant, calendar.timeZone(), "", 0};
    if (const ZonedTime *zonedTime = value.zoned())
        return *zonedTime;
    return std::nullopt;
}

// The instant itself never changes here, only its zone, label and day shift. 23:00 on May 31 in
// UTC is 08:00 on June 1 in Tokyo, one day on by the local dates. Days add to the shift already
// there, so converting back to UTC returns it to 0.
ZonedTime LineParser::convertZone(const ZonedTime &zonedTime, const platform::TimeZone &zone,
                                  std::string label) const
{
    const platform::Calendar &calendar = env_.ctx.calendar;
    const auto before = calendar.withTimeZone(zonedTime.zone).fields(zonedTime.date);
    const auto after = calendar.withTimeZone(zone).fields(zonedTime.date);
    // An instant the calendar cannot place counts no days.
    const std::int64_t days = before && after
                                  ? daysFromCivil(after->year, after->month, after->day)
                                        - daysFromCivil(before->year, before->month, before->day)
                                  : 0;
    return ZonedTime{zonedTime.date, zone, std::move(label), zonedTime.dayShift + days};
}

std::string LineParser::weekdayName(const CalendarDate &date) const
{
    return env_.ctx.calendar.weekdayName(date.date(env_.ctx.calendar)).value_or("");
}

} // namespace devev
