// Finance phrases: loan payments, totals and interest ("loan payment on $200,000 over 30 years at
// 6%", "weekly loan payment on …"), compound growth ("interest on $1,000 for 3 years at 5%",
// "present value of $10,000 in 5 years at 5%"), the gain between two amounts and the growth rate
// per period that turns one amount into another.

#include "parser/LineParser.h"
#include "units/Units.h"
#include "values/Arith.h"

#include <cmath>
#include <limits>
#include <optional>
#include <span>

namespace devev {

namespace {

// Works out loan payments, compound growth, present values and growth rates from amounts,
// durations and rates read at the cursor. The loan phrases share loan(), which reads the terms and
// computes the monthly payment; the interest and present value phrases share growth(), which tail
// also uses for "after" and "for". Each phrase method then scales, subtracts or divides that
// result and restores the unit of the amount. The word tables turn period names into factors or
// yearly counts.
struct NamedNumber
{
    std::string_view word;
    double number;
};

// The monthly payment brought to the period a payment phrase names.
constexpr NamedNumber periodPaymentFactors[] = {
    {"daily", 12.0 / 365}, {"weekly", 12.0 / 52}, {"monthly", 1},
    {"quarterly", 3},      {"annual", 12},        {"yearly", 12},
};

// Compounding periods per year; "continuously" has no count.
constexpr NamedNumber compoundingFrequencies[] = {
    {"daily", 365},
    {"weekly", 52},
    {"monthly", 12},
    {"quarterly", 4},
    {"annually", 1},
    {"yearly", 1},
    {"continuously", std::numeric_limits<double>::infinity()},
};

// An unlisted word gives no value, and the callers differ on it: periodicPaymentPhrase falls back
// to a factor of 1, while growth fails.
std::optional<double> lookup(std::span<const NamedNumber> table, std::string_view word)
{
    for (const auto &entry : table) {
        if (entry.word == word)
            return entry.number;
    }
    return std::nullopt;
}

// The unit a growth rate per period is counted in; "quarterly" counts months, three to a period.
std::string_view growthPeriodUnit(std::string_view word)
{
    if (word == "daily")
        return "d";
    if (word == "weekly")
        return "wk";
    if (word == "monthly" || word == "quarterly")
        return "mo";
    // "annual", "yearly" and words not listed above count in years.
    return "yr";
}

CompoundUnit unitOf(std::string_view id)
{
    return CompoundUnit(Units::unit(id), 1);
}

} // namespace

Parse<LineParser::Loan> LineParser::loan()
{
    // Reading stops at "over" or "for", which must still be at the cursor for the eat below; the
    // term stops at "at" in the same way.
    DEVEV_TRY(principalValue, expressionBefore({"over", "for"}));
    DEVEV_TRY(principal, quantity(principalValue, "That"));
    if (!eat({"over"}, Role::keyword) && !eat({"for"}, Role::keyword))
        return fail(cursorError("Expected 'over'"));
    DEVEV_TRY(termValue, expressionBefore({"at", "@"}));
    DEVEV_TRY(term, quantity(termValue, "That"));
    if (!eat({"at"}, Role::keyword) && !eat({"@"}, Role::op))
        return fail(cursorError("Expected 'at'"));
    DEVEV_TRY(rateValue, parseAdditive());
    DEVEV_TRY(rate, scalar(rateValue, "Rate"));

    DEVEV_TRY(termInMonths, Arith::convert(term, unitOf("mo"), env_.ctx));
    // Whole monthly payments: 20 days count as one month, 10 days as none.
    const double months = std::round(termInMonths.value);
    // A term that rounds to no months would make both payment formulas below divide by zero.
    if (!(months > 0))
        return fail("Loan term must be positive");
    const double monthlyRate = rate / 12;
    // The level payment that clears the loan: 200000 at 0.06 a year over 360 months is 200000 *
    // 0.005 / (1 - 1.005^-360), about 1199.10. A zero rate would turn this into 0 / 0, so the
    // principal is split evenly instead.
    const double payment = monthlyRate != 0 ? principal.value * monthlyRate
                                                  / (1 - std::pow(1 + monthlyRate, -months))
                                            : principal.value / months;
    return Loan{payment, months, principal.value, principal.unit};
}

MaybeValue LineParser::loanFigurePhrase()
{
    mark(p_, Role::keyword);
    ++p_;
    // The word is read without a null check, so this method may be entered only when a word
    // follows the first one.
    const std::string figure = *word(p_);
    mark(p_, Role::keyword);
    ++p_;
    DEVEV_CHECK(expect({"on"}));
    DEVEV_TRY(terms, loan());
    // The monthly payment stands unless the figure is "total" or "interest". For 200000 at 6% over
    // 30 years these are about 431676 and 231676.
    double result = terms.monthly;
    if (figure == "total")
        result = terms.monthly * terms.months;
    else if (figure == "interest")
        result = terms.monthly * terms.months - terms.principal;
    return Value(Quantity(result, terms.unit));
}

MaybeValue LineParser::periodicPaymentPhrase(const std::string &first)
{
    mark(p_, Role::keyword);
    ++p_;
    eat({"loan"}, Role::keyword);
    DEVEV_CHECK(expect({"payment", "on"}));
    DEVEV_TRY(terms, loan());
    // The loan is still worked out by the month and only the payment is rescaled: 1200 a month is
    // 1200 * 12 / 52, about 276.92 a week.
    const double factor = lookup(periodPaymentFactors, first).value_or(1);
    return Value(Quantity(terms.monthly * factor, terms.unit));
}

MaybeValue LineParser::gainPhrase()
{
    mark(p_, Role::keyword);
    ++p_;
    DEVEV_CHECK(expect({"from"}));
    DEVEV_TRY(fromValue, expressionBefore({"to"}));
    DEVEV_TRY(from, quantity(fromValue, "That"));
    DEVEV_CHECK(expect({"to"}));
    DEVEV_TRY(toValue, parseAdditive());
    DEVEV_TRY(to, quantity(toValue, "That"));
    DEVEV_TRY(grown, ratio(to, from));
    // The gain is the ratio less one: from 80 to 100 gives 1.25 - 1 = 0.25, shown as 25%.
    return Value(Quantity::number(grown - 1, DisplayStyle::Case::percent));
}

// Returns an empty result when the words do not describe growth, and a failure when they do but
// cannot be used. The cursor may already have moved in both cases, so a caller that wants another
// reading must restore it, as tail does.
Parse<std::optional<LineParser::Growth>> LineParser::growth(const Quantity &amount)
{
    using NoGrowth = std::optional<Growth>;
    if (!eat({"after"}, Role::keyword) && !eat({"for"}, Role::keyword)
        && !eat({"over"}, Role::keyword) && !eat({"in"}, Role::keyword)) {
        return NoGrowth();
    }
    DEVEV_TRY(durationValue, expressionBefore({"at", "@"}));
    DEVEV_TRY(duration, quantity(durationValue, "That"));
    // Only a span of time can grow an amount, so a length or a plain number here is no growth.
    if (duration.unit.dim() != Dimension::time)
        return NoGrowth();
    if (!eat({"at"}, Role::keyword) && !eat({"@"}, Role::op))
        return NoGrowth();
    DEVEV_TRY(rateValue, expressionBefore({"per", "a", "every", "compounding", "compounded"}));
    DEVEV_TRY(rate, scalar(rateValue, "Rate"));

    // "at 1% per month": the rate's own period.
    std::optional<CompoundUnit> ratePeriod;
    if (eat({"per"}, Role::keyword) || eat({"a"}, Role::keyword) || eat({"every"}, Role::keyword)) {
        auto unit = unitTermAt(p_);
        const UnitDef *single = unit ? unit->first.single() : nullptr;
        // The period has to be one plain time unit; a compound unit or one of another dimension
        // gives up the reading.
        if (!single || single->dim != Dimension::time)
            return NoGrowth();
        markUnitTokens(p_, unit->second);
        p_ = unit->second;
        ratePeriod = unit->first;
    }

    std::optional<double> periodsPerYear;
    if (eat({"compounding"}, Role::keyword) || eat({"compounded"}, Role::keyword)) {
        const std::string *frequencyWord = word(p_);
        periodsPerYear
            = frequencyWord ? lookup(compoundingFrequencies, *frequencyWord) : std::nullopt;
        // Infinity for "continuously" is a value like the others and passes; only a missing or
        // unlisted word fails.
        if (!periodsPerYear)
            return fail(cursorError("Expected daily, monthly, quarterly or annually"));
        mark(p_, Role::keyword);
        ++p_;
    }

    double factor = 1;
    if (ratePeriod) {
        // A rate per period compounds once a period, whatever compounding is named.
        DEVEV_TRY(periods, Arith::convert(duration, *ratePeriod, env_.ctx));
        // 1% per month over 2 years converts to 24 periods, so the factor is 1.01^24, about 1.27.
        factor = std::pow(1 + rate, periods.value);
    } else {
        DEVEV_TRY(years, Arith::convert(duration, unitOf("yr"), env_.ctx));
        const double t = years.value;
        // With no compounding named, growth is yearly: 5% over 3 years gives 1.05^3 = 1.157625,
        // and monthly compounding gives about 1.1615. Infinity needs its own branch, because rate
        // / infinity is 0 and the last formula would give 1, no growth at all.
        if (!periodsPerYear)
            factor = std::pow(1 + rate, t);
        else if (std::isinf(*periodsPerYear))
            factor = std::exp(rate * t);
        else
            factor = std::pow(1 + rate / *periodsPerYear, t * *periodsPerYear);
    }
    return NoGrowth(Growth{Quantity(amount.value * factor, amount.unit), rate});
}

MaybeValue LineParser::interestPhrase()
{
    mark(p_, Role::keyword);
    ++p_;
    DEVEV_CHECK(expect({"on"}));
    DEVEV_TRY(principalValue, expressionBefore({"after", "for", "over"}));
    DEVEV_TRY(principal, quantity(principalValue, "That"));
    DEVEV_TRY(grown, growth(principal));
    if (!grown)
        return std::optional<Value>();
    // Only the growth is returned, without the principal: 1000 for 3 years at 5% gives about
    // 157.63.
    return Value(Quantity(grown->fv.value - principal.value, principal.unit));
}

MaybeValue LineParser::presentValuePhrase()
{
    mark(p_, Role::keyword);
    ++p_;
    DEVEV_CHECK(expect({"value", "of"}));
    DEVEV_TRY(futureValue, expressionBefore({"after", "for", "in", "over"}));
    DEVEV_TRY(future, quantity(futureValue, "That"));
    // Growing a plain 1 yields the bare factor, and dividing by it undoes the growth: 10000 in 5
    // years at 5% is 10000 / 1.05^5, about 7835.26 today.
    DEVEV_TRY(grown, growth(Quantity::number(1)));
    if (!grown)
        return std::optional<Value>();
    return Value(Quantity(future.value / grown->fv.value, future.unit));
}

MaybeValue LineParser::periodicGrowthPhrase(const std::string &first)
{
    // The result of eat is not tested, so the three words must have been matched before this
    // method is entered.
    eat({first, "growth", "from"}, Role::keyword);
    DEVEV_TRY(fromValue, expressionBefore({"to"}));
    DEVEV_TRY(from, quantity(fromValue, "That"));
    DEVEV_CHECK(expect({"to"}));
    DEVEV_TRY(toValue, expressionBefore({"over", "in"}));
    DEVEV_TRY(to, quantity(toValue, "That"));
    if (!eat({"over"}, Role::keyword) && !eat({"in"}, Role::keyword))
        return fail(cursorError("Expected 'over'"));
    DEVEV_TRY(durationValue, parseAdditive());
    DEVEV_TRY(duration, quantity(durationValue, "That"));

    DEVEV_TRY(counted, Arith::convert(duration, unitOf(growthPeriodUnit(first)), env_.ctx));
    // Quarters are counted as months and divided by three: 2 years are 24 months, so 8 periods.
    const double periods = first == "quarterly" ? counted.value / 3 : counted.value;
    if (!(periods > 0))
        return fail("The period must be longer than zero");
    DEVEV_TRY(grown, ratio(to, from));
    // The root spreads the whole change evenly over the periods: 100 to 121 over 2 years gives
    // 1.21^(1/2) - 1 = 0.1, or 10% a year.
    return Value(Quantity::number(std::pow(grown, 1 / periods) - 1, DisplayStyle::Case::percent));
}

} // namespace devev
