// Conversion targets that are not units: number bases, percent, durations, dates, decimal places
// and rounding steps.

#include "parser/LineParser.h"
#include "parser/Rounding.h"
#include "platform/CalendarSpan.h"
#include "platform/Iso8601.h"
#include "units/Units.h"
#include "values/Arith.h"

#include <charconv>
#include <cstdlib>

using devev::WordTables::contains;

namespace devev {

namespace {

// Digits of n, at least `width` characters with the sign, as "%0*d" writes them.
std::string zeroPadded(std::int64_t n, int width)
{
    // 24 characters hold the 19 digits of the largest 64-bit number. The sign is kept out of the
    // buffer so that the zeros go between it and the digits: -5 at width 4 becomes "-005".
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n < 0 ? -n : n).ptr;
    std::string text = n < 0 ? "-" : "";
    for (auto length = static_cast<int>(end - digits + (n < 0 ? 1 : 0)); length < width; ++length)
        text.push_back('0');
    text.append(digits, end);
    return text;
}

std::string isoDateText(const CalendarDate &date)
{
    return zeroPadded(date.year, 4) + "-" + zeroPadded(date.month, 2) + "-"
           + zeroPadded(date.day, 2);
}

// The comparison is exact, so a base such as 2.5 matches nothing and the caller reports the
// supported bases.
std::optional<DisplayStyle::Case> baseStyle(double base)
{
    if (base == 2)
        return DisplayStyle::Case::binary;
    if (base == 8)
        return DisplayStyle::Case::octal;
    if (base == 16)
        return DisplayStyle::Case::hex;
    if (base == 10)
        return DisplayStyle::Case::plain;
    return std::nullopt;
}

Value styled(double number, DisplayStyle::Case style)
{
    return Quantity::number(number, style);
}

const CalcError outOfRange("Date out of range");

} // namespace

// Expects p_ on the first token of the target. An empty result means that the words name no
// special target; a failure means that they do but the value cannot be shown that way. The
// branches test the opening token in order, and those that finish through done() mark their words
// only after the value has been accepted.
MaybeValue LineParser::specialTarget(const Value &value)
{
    // Marks the target's next `count` tokens as keywords and steps over them.
    auto done = [&](Value result, std::int64_t count) -> MaybeValue {
        // Stopping at the eof token keeps p_ from running past the end of the line.
        for (std::int64_t i = 0; i < count && tok(p_).kind != Token::Kind::eof; ++i) {
            mark(p_, Role::keyword);
            ++p_;
        }
        return std::optional<Value>(std::move(result));
    };
    const Token &token = tok(p_);
    const std::string *w = word(p_);
    auto nextIsPercent = [&] {
        const std::string *next = word(p_ + 1);
        return tok(p_ + 1).isSym("%") || (next && *next == "percent");
    };

    // "to %", "as a percent", "20 as % of 80".
    if (token.isSym("%") || (w && (*w == "percent" || *w == "percentage"))
        || (w && *w == "a" && nextIsPercent())) {
        if (w && *w == "a") {
            mark(p_, Role::keyword);
            ++p_;
        }
        mark(p_, Role::keyword);
        ++p_;
        DEVEV_TRY(q, quantity(value, "That"));
        // Without "of" the number itself becomes the percentage, 0.25 showing as 25%. With it the
        // share is worked out first: 20 as % of 80 is also 0.25.
        if (!eat({"of"}, Role::keyword))
            return Value(Quantity::number(q.value, DisplayStyle::Case::percent));
        DEVEV_TRY(whole, parseAdditive());
        DEVEV_TRY(of, quantity(whole, "That"));
        DEVEV_TRY(share, ratio(q, of));
        return Value(Quantity::number(share, DisplayStyle::Case::percent));
    }

    // "to 2 dp", "in 3 decimal places", "to 2 places".
    if (token.kind == Token::Kind::number) {
        const std::string *unitWord = word(p_ + 1);
        // A number is a target only when a decimal places word follows; otherwise nothing has been
        // marked and the caller can read it differently.
        if (!unitWord || !contains(WordTables::decimalPlacesWords(), *unitWord))
            return std::optional<Value>();
        const double places = token.number;
        mark(p_, Role::number);
        mark(p_ + 1, Role::keyword);
        p_ += 2;
        // "decimal" may stand alone or be followed by "places" or "place", so both are optional.
        if (*unitWord == "decimal") {
            eat({"places"}, Role::keyword);
            eat({"place"}, Role::keyword);
        }
        DEVEV_TRY(q, quantity(value, "That"));
        // 3.14159 to 2 places is scaled to 314.159, rounded to 314 and divided back to 3.14. The
        // unit and the style of the value are kept.
        return Value(Quantity(rounding::toPlaces(q.value, places), q.unit, q.style));
    }

    if (!w)
        return std::optional<Value>();

    if (*w == "factor") {
        DEVEV_TRY(q, quantity(value, "That"));
        return done(styled(q.value, DisplayStyle::Case::factor), 1);
    }

    if (*w == "hex" || *w == "hexadecimal" || *w == "binary" || *w == "bin" || *w == "octal"
        || *w == "oct") {
        DEVEV_TRY(n, integer(value, "Base conversion"));
        // The first letter is enough because the condition above admits only words in h, b and o.
        // A new word there must keep to this or be given its own case.
        const DisplayStyle::Case style = w->front() == 'h'   ? DisplayStyle::Case::hex
                                         : w->front() == 'b' ? DisplayStyle::Case::binary
                                                             : DisplayStyle::Case::octal;
        return done(styled(static_cast<double>(n), style), 1);
    }

    if (*w == "base") {
        const Token &base = tok(p_ + 1);
        // "base" without a number after it is not a target, so it is left for other readings.
        if (base.kind != Token::Kind::number)
            return std::optional<Value>();
        mark(p_ + 1, Role::number);
        const auto style = baseStyle(base.number);
        if (!style)
            return fail("Bases 2, 8, 10 and 16 are supported");
        DEVEV_TRY(n, integer(value, "Base conversion"));
        return done(styled(static_cast<double>(n), *style), 2);
    }

    // "dec" counts as a target only when no number follows, so "dec 25" is not taken here.
    if (*w == "decimal" || *w == "number" || *w == "plain" || *w == "scalar"
        || (*w == "dec" && tok(p_ + 1).kind != Token::Kind::number)) {
        DEVEV_TRY(q, quantity(value, "That"));
        // Only the number is passed on, so the unit is dropped: 5 kg becomes 5.
        return done(styled(q.value, DisplayStyle::Case::plain), 1);
    }

    if (*w == "duration" || *w == "hms") {
        DEVEV_TRY(q, quantity(value, "That"));
        // A bare number does not say which unit of time it counts, so it is refused before the
        // conversion to seconds.
        if (q.unit.isNone())
            return fail("Use a length of time, e.g. 5.5 minutes as " + *w);
        // Both styles work from seconds: 5.5 minutes becomes 330 s, and only the style differs
        // between the two words.
        DEVEV_TRY(seconds, Arith::convert(q, CompoundUnit(Units::unit("s"), 1), env_.ctx));
        const DisplayStyle::Case style
            = *w == "duration" ? DisplayStyle::Case::breakdown : DisplayStyle::Case::hms;
        return done(Value(Quantity(seconds.value, seconds.unit, style)), 1);
    }

    if (*w == "iso8601" || *w == "iso") {
        // A zoned time is written in its own zone and a plain instant in the zone of the calendar,
        // while a calendar date has neither time nor zone. The text stays empty when the platform
        // cannot write the instant, which is reported as out of range.
        std::optional<std::string> text;
        if (const ZonedTime *zonedTime = value.zoned())
            text = platform::iso8601Text(zonedTime->date, zonedTime->zone);
        else if (const Instant *instant = value.dateTime())
            text = platform::iso8601Text(*instant, env_.ctx.calendar.timeZone());
        else if (const CalendarDate *calendarDate = value.date())
            text = isoDateText(*calendarDate);
        else
            return fail("Only dates can be shown as ISO 8601");
        if (!text)
            return fail(outOfRange);
        return done(Value::fromText(std::move(*text)), 1);
    }

    if (*w == "timestamp" || *w == "unix") {
        double seconds = 0;
        if (const ZonedTime *zonedTime = value.zoned()) {
            seconds = zonedTime->date.secondsSince1970;
        } else if (const Instant *instant = value.dateTime()) {
            seconds = instant->secondsSince1970;
        } else if (const CalendarDate *calendarDate = value.date()) {
            // A date has no time of day, so its timestamp is that of the start of the day in the
            // calendar of the context, and that start may not exist.
            const platform::Calendar &calendar = env_.ctx.calendar;
            const auto start = calendar.startOfDay(calendarDate->date(calendar));
            if (!start)
                return fail(outOfRange);
            seconds = start->secondsSince1970;
        } else {
            return fail("Only dates can be converted to a timestamp");
        }
        return done(styled(seconds, DisplayStyle::Case::ungrouped), 1);
    }

    if (*w == "date") {
        // An instant loses its time of day here; which day it falls on depends on the calendar of
        // the context.
        if (const Instant *instant = value.dateTime()) {
            DEVEV_TRY(day, CalendarDate::from(*instant, env_.ctx.calendar));
            return done(Value(day), 1);
        }
        if (value.date())
            return done(value, 1);
        // Only a number without a unit can be a count since 1970. 1700000000 is read as seconds;
        // 1700000000000 exceeds the limit of 1e11 and is divided by 1000, giving the same instant.
        // The magnitude is compared, so counts before 1970 follow the same rule.
        const Quantity *q = value.quantity();
        if (!q || !q->unit.isNone())
            return fail("Can't convert that to a date");
        // Large counts are milliseconds (JavaScript and Java timestamps).
        const double seconds = std::fabs(q->value) > 1e11 ? q->value / 1000 : q->value;
        // Only instants the calendar can place: no NaN, infinity or far-off count ever becomes a
        // date that every later step would have to refuse.
        if (!platform::withinCalendarSpan(seconds))
            return fail(outOfRange);
        return done(Value(Instant(seconds)), 1);
    }

    if (*w == "weekday") {
        CalendarDate day;
        // Instants and calendar dates are both reduced to a day first, so the name comes from one
        // place and the result is text, not a date.
        if (const Instant *instant = value.dateTime()) {
            DEVEV_TRY(fromInstant, CalendarDate::from(*instant, env_.ctx.calendar));
            day = fromInstant;
        } else if (const CalendarDate *calendarDate = value.date()) {
            day = *calendarDate;
        } else {
            return fail("Expected a date");
        }
        return done(Value::fromText(weekdayName(day)), 1);
    }

    if (*w == "nearest" || *w == "the") {
        eat({"the"}, Role::keyword);
        if (!eat({"nearest"}, Role::keyword))
            return std::optional<Value>();
        DEVEV_TRY(q, quantity(value, "That"));
        DEVEV_TRY(step, nearestStep());
        // toStep() requires a step greater than 0, and this form of the test stops NaN and
        // negative steps as well as zero. With a step of 5, 17 gives 3.4 steps, rounded to 3, and
        // so 15.
        if (!(step > 0))
            return fail("Can't round to zero");
        return Value(Quantity(rounding::toStep(q.value, step, rounding::Mode::halfAwayFromZero),
                              q.unit, q.style));
    }

    return std::optional<Value>();
}

} // namespace devev
