// Primary operands: numbers with what follows them, parentheses, amounts after a currency symbol,
// dates, ISO date-times, clock times (alone or in a place), durations, the previous line's value
// on a continuation line, and words.

#include "parser/LineParser.h"
#include "parser/ParserScopes.h"
#include "units/Units.h"

#include <cmath>

namespace devev {

// primary := prose* (number [unit] | word-operand | parenthesised | currency-amount
//             | iso-date-time | clock)
Parse<Value> LineParser::parsePrimary()
{
    // Prose before the first value (stray characters, quoted text, unknown words) is skipped in
    // this loop rather than by recursion, so a long sentence costs no stack.
    for (;;) {
        const Token &token = tok(p_);
        switch (token.kind) {
        case Token::Kind::number: {
            if (!std::isfinite(token.number))
                return fail("Number is too large");
            double value = token.number;
            if (auto mixed = mixedNumberAt(p_)) {
                markRange(p_, mixed->second, Role::number);
                p_ = mixed->second;
                value = mixed->first;
            } else {
                mark(p_, Role::number);
                ++p_;
            }
            sawValue_ = true;
            return attachUnit(value);
        }
        case Token::Kind::word: {
            DEVEV_TRY(operand, parseWord(token.text, p_));
            if (operand)
                return std::move(*operand);
            continue;
        }
        case Token::Kind::sym:
            if (token.text == "(")
                return parseParenthesised();
            if (!sawValue_ && (token.text == ":" || token.text == ","))
                return noValue();
            return fail("Unexpected '" + token.text + "'");
        case Token::Kind::currency:
            return parseCurrencyAmount();
        case Token::Kind::date: {
            mark(p_, Role::number);
            ++p_;
            sawValue_ = true;
            DEVEV_TRY(date, CalendarDate::make(token.dateTime.year, token.dateTime.month,
                                               token.dateTime.day, env_.ctx.calendar));
            return Value(date);
        }
        case Token::Kind::isoDateTime:
            return parseIsoDateTime(token);
        case Token::Kind::clock:
            return parseClock(token);
        case Token::Kind::hms: {
            mark(p_, Role::number);
            ++p_;
            sawValue_ = true;
            return Value(
                Quantity(token.number, CompoundUnit(Units::unit("s"), 1), DisplayStyle::Case::hms));
        }
        case Token::Kind::other:
            if (sawValue_)
                return fail("Unexpected '" + token.text + "'");
            mark(p_, Role::text);
            ++p_;
            continue;
        case Token::Kind::quoted:
            ++p_;
            continue;
        case Token::Kind::injected:
            if (!env_.continuation)
                return fail(unexpected());
            ++p_;
            sawValue_ = true;
            return *env_.continuation;
        case Token::Kind::comment:
        case Token::Kind::eof:
            if (sawValue_)
                return fail("Expected a value", true);
            return noValue();
        }
        return fail(unexpected());
    }
}

// parenthesised := "(" conversion ")" [unit]
Parse<Value> LineParser::parseParenthesised()
{
    mark(p_, Role::op);
    ++p_;
    Parse<Value> inner = [&] {
        StopWordsScope scope(*this, {}, StopWordsScope::Mode::replace);
        return parseConversion();
    }();
    if (!inner)
        return inner;

    const Token &token = tok(p_);
    if (!token.isSym(")")) {
        if (token.kind == Token::Kind::eof || token.kind == Token::Kind::comment)
            return fail("Missing ')'", true);
        return fail(unexpected());
    }
    mark(p_, Role::op);
    ++p_;

    const Quantity *q = inner->quantity();
    if (!q || !q->unit.isNone())
        return inner;
    // A unit after a parenthesised plain number: "(2 + 3) kg"; "(2 + 3) in cm" is a conversion.
    if (const std::string *w = word(p_); w && *w == "in" && conversionTarget(p_))
        return inner;
    if (auto unit = unitAt(p_)) {
        markUnitTokens(p_, unit->second);
        p_ = unit->second;
        return Value(Quantity(q->value, std::move(unit->first)));
    }
    return inner;
}

// currency-amount := currency-symbol ["-"] number [magnitude-suffix]
Parse<Value> LineParser::parseCurrencyAmount()
{
    const std::string code = tok(p_).text;
    mark(p_, Role::unit);
    ++p_;
    double sign = 1;
    if (tok(p_).isSym("-")) {
        mark(p_, Role::op);
        ++p_;
        sign = -1;
    }
    const Token &amount = tok(p_);
    if (amount.kind != Token::Kind::number)
        return fail(cursorError("Expected an amount after the currency symbol"));
    mark(p_, Role::number);
    ++p_;
    sawValue_ = true;
    double value = sign * amount.number;
    if (auto multiplier = magnitudeSuffix(true))
        value *= *multiplier;
    return Value(Quantity(value, CompoundUnit(Units::currencyUnit(code), 1)));
}

// iso-date-time := iso-date-time-token
Parse<Value> LineParser::parseIsoDateTime(const Token &token)
{
    mark(p_, Role::number);
    ++p_;
    sawValue_ = true;
    const CalcError invalid("Invalid date");
    const DateTimeComponents &c = token.dateTime;

    platform::Calendar calendar = env_.ctx.calendar;
    if (token.offsetSeconds) {
        const std::int64_t offset = *token.offsetSeconds;
        if (offset < -64800 || offset > 64800)
            return fail(invalid);
        auto zone = platform::TimeZone::fixed(offset);
        if (!zone)
            return fail(invalid);
        calendar = calendar.withTimeZone(std::move(*zone));
    }
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 || c.hour >= 24 || c.minute >= 60)
        return fail(invalid);
    // The day is not compared with the month's length, nor the seconds with the minute's: the
    // calendar carries them over as it counts ("2024-06-31T10:00" is 1 July, 10:00).
    const auto firstOfMonth
        = calendar.instant(platform::DateComponents{c.year, c.month, 1, c.hour, c.minute, 0});
    const auto onDay = firstOfMonth
                           ? calendar.adding(platform::CalendarUnit::day, c.day - 1, *firstOfMonth)
                           : std::nullopt;
    if (!onDay || !platform::withinCalendarSpan(onDay->secondsSince1970 + c.second))
        return fail(invalid);
    return Value(Instant(onDay->secondsSince1970 + static_cast<double>(c.second)));
}

// clock := clock-token [place]
Parse<Value> LineParser::parseClock(const Token &token)
{
    mark(p_, Role::number);
    ++p_;
    sawValue_ = true;
    if (!token.valid)
        return fail("Invalid time");
    const ClockTime time(static_cast<double>(token.clockSeconds), 0);

    auto place = zoneAt(p_);
    if (!place || isUnitWord(p_))
        return Value(time);
    markRange(p_, place->end, Role::unit);
    p_ = place->end;

    // The time today in that place: the date of now as seen there, at that time of day.
    const platform::Calendar local = env_.ctx.calendar.withTimeZone(place->zone);
    const auto today = this->today(local);
    if (!today)
        return fail("Date out of range");
    const auto whole = static_cast<std::int64_t>(time.seconds);
    auto instant = local.instant(platform::DateComponents{today->year, today->month, today->day,
                                                          whole / 3600, (whole % 3600) / 60,
                                                          static_cast<double>(whole % 60)});
    if (!instant)
        return fail("Invalid time");
    const Instant shifted(instant->secondsSince1970 + static_cast<double>(time.dayOffset) * 86400);
    return Value(ZonedTime{shifted, place->zone, place->label, time.dayOffset});
}

} // namespace devev
