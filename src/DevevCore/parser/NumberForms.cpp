// Written forms of numbers (mixed numbers, fractions, plain integers), mixed-unit amounts, the
// year after a day and month, and the helpers the postfix operators use after an operand.

#include "parser/LineParser.h"
#include "parser/LineReference.h"
#include "units/Units.h"
#include "values/Arith.h"
#include "values/ValueArith.h"

#include <cmath>

using devev::WordTables::contains;

namespace devev {

// Reads a whole number and the fraction after it as one value, paired with the index just past
// them: with "2 1/2" at i, the result is 2.5 and i + 4. Nothing is marked and the cursor stays
// put, so a caller can try this and fall back.
std::optional<std::pair<double, std::int64_t>> LineParser::mixedNumberAt(std::int64_t i) const
{
    if (!isPlainInteger(i, true))
        return std::nullopt;
    // A number glued to a "/" or "^" before it belongs to that operator: in "1/2 3/4" the 2 is a
    // denominator, not the start of 2 3/4.
    if (i > 0 && !tok(i).spaceBefore && (tok(i - 1).isSym("/") || tok(i - 1).isSym("^")))
        return std::nullopt;
    auto fraction = properFractionAt(i + 1);
    if (!fraction)
        return std::nullopt;
    return std::pair{tok(i).number + fraction->first, fraction->second};
}

std::optional<std::pair<double, std::int64_t>> LineParser::properFractionAt(std::int64_t i) const
{
    if (i < 0 || i + 2 >= tokenCount())
        return std::nullopt;
    const Token &numerator = tok(i);
    const Token &slash = tok(i + 1);
    const Token &denominator = tok(i + 2);
    // Spacing tells a fraction from a division: "2 1/2" has a gap before the 1 and none around the
    // slash, while "2 1 / 2" does not qualify.
    if (!numerator.spaceBefore || !isPlainInteger(i, false) || !slash.isSym("/")
        || slash.spaceBefore || denominator.spaceBefore || !isPlainInteger(i + 2, false)) {
        return std::nullopt;
    }
    const double n = numerator.number;
    const double d = denominator.number;
    // Keeps the fraction strictly between 0 and 1, so "4/4" and "5/4" are refused; as n is at
    // least 1, d is above 1 and the division below cannot be by zero.
    if (n < 1 || n >= d)
        return std::nullopt;
    if (i + 3 < tokenCount()) {
        const Token &after = tok(i + 3);
        // Something glued to the denominator, as in "1/2^2" or "1/2/3", means the slash is part of
        // a larger expression.
        const bool ends = after.spaceBefore || after.kind == Token::Kind::comment
                          || after.kind == Token::Kind::eof || after.isSym(")") || after.isSym(",");
        if (!ends)
            return std::nullopt;
    }
    return std::pair{n / d, i + 3};
}

// Judges the spelling as well as the value: "2.0" and "1e3" are whole but contain other
// characters, so they fail. Commas pass only when grouped is set, which mixedNumberAt does for the
// whole part alone.
bool LineParser::isPlainInteger(std::int64_t i, bool grouped) const
{
    const Token &token = tok(i);
    if (i < 0 || i >= tokenCount() || token.kind != Token::Kind::number)
        return false;
    const double value = token.number;
    // Written as a negated "less than" so that NaN is refused too.
    if (!(value < 1e15) || value != std::round(value))
        return false;
    const std::u16string_view written = tokenText(i);
    if (written.empty())
        return false;
    for (char16_t c : written) {
        const bool digit = c >= u'0' && c <= u'9';
        if (!digit && !(grouped && c == u','))
            return false;
    }
    return true;
}

std::u16string_view LineParser::tokenText(std::int64_t i) const
{
    const TextRange &range = tok(i).range;
    const auto size = static_cast<std::int64_t>(env_.lineText.size());
    // Checked before the casts below, where a negative value would turn into a huge unsigned one.
    // The empty result makes isPlainInteger answer false.
    if (range.location < 0 || range.length < 0 || range.end() > size)
        return {};
    return env_.lineText.substr(static_cast<std::size_t>(range.location),
                                static_cast<std::size_t>(range.length));
}

// Extends an amount such as "5 ft" with the amounts after it ("3 in"), summing as it goes and
// keeping each term as written. The first thing that doesn't fit ends the run and stays unread for
// the caller.
Calc<Quantity> LineParser::absorbMixedUnits(Quantity q)
{
    const UnitDef *first = q.unit.single();
    if (!first)
        return q;
    const bool takesTerms
        = first->kind.kind == UnitKind::Case::linear || first->kind.kind == UnitKind::Case::cssEm
          || (first->kind.kind == UnitKind::Case::affine && first->kind.offset == 0);
    if (!takesTerms)
        return q;

    std::vector<Quantity::Term> terms{{q.value, q.unit.singleRef()}};
    for (;;) {
        // The next amount: a mixed number, a proper fraction or one number.
        std::optional<std::pair<double, std::int64_t>> amount = mixedNumberAt(p_);
        if (!amount)
            amount = properFractionAt(p_);
        if (!amount && tok(p_).kind == Token::Kind::number)
            amount = std::pair{tok(p_).number, p_ + 1};
        if (!amount)
            break;
        auto unit = unitAt(amount->second);
        if (!unit)
            break;
        UnitRef next = unit->first.singleRef();
        if (!next || next->dim != first->dim || next->isCurrency())
            break;
        // A unit may occur once per amount, so "5 ft 3 ft" stops before the 3.
        bool repeated = false;
        for (const auto &term : terms)
            repeated = repeated || term.unit->id == next->id;
        if (repeated)
            break;

        // The cursor moves only once number and unit are both accepted; a number without a fitting
        // unit is left in place.
        markRange(p_, amount->second, Role::number);
        markUnitTokens(amount->second, unit->second);
        p_ = unit->second;
        terms.push_back({amount->first, next});
        auto sum = Arith::add(q, Quantity(amount->first, unit->first), env_.ctx, false);
        if (!sum)
            return sum.failure();
        q = std::move(*sum);
    }
    if (terms.size() >= 2)
        q.terms = std::move(terms);
    return q;
}

// optional-year := [","] four-digit-number  (else the current year)
std::int64_t LineParser::parseOptionalYear()
{
    // The comma is consumed only together with a year: in "5 March, 20" both the comma and the 20
    // stay unread.
    const std::int64_t candidate = tok(p_).isSym(",") ? p_ + 1 : p_;
    const Token &token = tok(candidate);
    if (candidate < tokenCount() && token.kind == Token::Kind::number && token.number >= 1000
        && token.number <= 9999 && token.number == std::round(token.number)) {
        markRange(p_, candidate + 1, Role::number);
        p_ = candidate + 1;
        return static_cast<std::int64_t>(token.number);
    }
    // The clock is read only when no year was written, so a line with an explicit year does not
    // come to depend on the current day.
    const auto today = this->today(env_.ctx.calendar);
    return today ? today->year : 1970;
}

Calc<Value> LineParser::relativeToNow(const Value &value, int sign) const
{
    const Quantity *q = value.quantity();
    if (!q || q->unit.dim() != Dimension::time)
        return fail("Use a duration, e.g. 3 days ago");
    bool wholeDays = true;
    // One term shorter than a day is enough to need a time: "2 days" gives a date, "1 day 3 hours"
    // an instant.
    for (const auto &term : ValueArith::calendarTerms(*q)) {
        const std::string &id = term.unit->id;
        wholeDays
            = wholeDays && (id == "d" || id == "wk" || id == "mo" || id == "yr" || id == "workday");
    }
    const EvalContext &ctx = env_.ctx;
    // The branches also differ in what they note: today() ties the outcome to the current day,
    // now() to this exact instant.
    if (wholeDays) {
        DEVEV_TRY(today, this->today(ctx.calendar));
        DEVEV_TRY(date, ValueArith::shift(today, *q, sign, ctx));
        return Value(date);
    }
    DEVEV_TRY(instant, ValueArith::shift(now(), *q, sign, ctx));
    return Value(instant);
}

std::optional<ClockTime> LineParser::clockFollowing()
{
    const Token &first = tok(p_);
    const bool introduced = first.isSym("@") || (word(p_) && *word(p_) == "at");
    const std::int64_t candidate = introduced ? p_ + 1 : p_;
    const Token &token = tok(candidate);
    // Returns before moving the cursor, so an "at" or "@" without a valid time after it remains
    // for other rules.
    if (candidate >= tokenCount() || token.kind != Token::Kind::clock || !token.valid)
        return std::nullopt;
    // Covers the introducing word or sign; without one the range is empty.
    markRange(p_, candidate, Role::keyword);
    mark(candidate, Role::number);
    p_ = candidate + 1;
    return ClockTime(static_cast<double>(token.clockSeconds), 0);
}

Instant LineParser::combine(const CalendarDate &date, const ClockTime &time) const
{
    // Splits seconds since midnight into fields, dropping any fraction: 52200 becomes 14:30:00.
    const auto s = static_cast<std::int64_t>(time.seconds);
    auto instant = env_.ctx.calendar.instant(platform::DateComponents{
        date.year, date.month, date.day, s / 3600, (s % 3600) / 60, static_cast<double>(s % 60)});
    // A real day with a time within it always forms; the noon of the date is the fallback.
    return instant ? *instant : date.date(env_.ctx.calendar);
}

bool LineParser::isProseWord(std::int64_t i) const
{
    const std::string *lower = word(i);
    if (!lower)
        return false;
    const std::string &written = tok(i).text;
    // A word with any known meaning is not prose. Named values are looked up as written, custom
    // units in lower case. Both lookups note the name even when it is not found, so defining it in
    // the sheet later affects this line's kept outcome.
    if (contains(WordTables::reserved(), *lower) || inStopWords(*lower) || variable(written)
        || Units::lookupWord(written, false, false) || WordTables::months().contains(*lower)
        || customUnit(*lower)) {
        return false;
    }
    return !lineReferenceNumber(*lower);
}

} // namespace devev
