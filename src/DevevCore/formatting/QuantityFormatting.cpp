// The texts of quantities: plain amounts with their unit names, money, percentages, factors,
// number bases, durations, inch fractions and amounts split over two units.

#include "formatting/DisplayNumber.h"
#include "formatting/ResultFormatter.h"
#include "money/Currencies.h"
#include "support/NumberText.h"
#include "units/Units.h"
#include "values/EvalContext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <numeric>

namespace devev {

namespace {

struct BreakdownUnit
{
    double seconds;
    const char *singular;
    const char *plural;
};

constexpr std::array<BreakdownUnit, 4> breakdownUnits{{
    {604800, "week", "weeks"},
    {86400, "day", "days"},
    {3600, "hour", "hours"},
    {60, "min", "min"},
}};

// 2⁶³: the first magnitude that no signed 64-bit integer holds.
constexpr double int64Limit = 9223372036854775808.0;

std::string unitName(const UnitRef &unit, bool plural)
{
    if (!unit)
        return {};
    return plural ? unit->plural : unit->singular;
}

std::string withoutCommas(std::string text)
{
    std::erase(text, ',');
    return text;
}

bool isCryptoUnit(const UnitDef &unit)
{
    return unit.id == "sat" || Currencies::cryptoCodes().contains(unit.id);
}

} // namespace

std::string ResultFormatter::format(const Quantity &quantity) const
{
    using Case = DisplayStyle::Case;
    switch (quantity.style.kind()) {
    case Case::plain:
        return plainText(quantity);
    case Case::percent:
        return number(quantity.value * 100) + "%";
    case Case::factor:
        return number(quantity.value) + "×";
    case Case::hex:
        return baseText(quantity, 16, "0x");
    case Case::binary:
        return baseText(quantity, 2, "0b");
    case Case::octal:
        return baseText(quantity, 8, "0o");
    case Case::breakdown:
        return breakdown(durationSeconds(quantity));
    case Case::hms:
        return hms(durationSeconds(quantity));
    case Case::ungrouped:
        return withoutCommas(displaynumber::number(quantity.value, std::min(maxDecimals_, 3)));
    case Case::mixed:
        return mixed(quantity, quantity.style.mixedUnitIds());
    }
    return plainText(quantity);
}

std::string ResultFormatter::plainText(const Quantity &quantity) const
{
    if (quantity.terms && quantity.terms->size() >= 2) {
        std::string joined;
        bool first = true;
        for (const auto &term : *quantity.terms) {
            std::optional<std::string> text;
            if (term.unit && term.unit->id == "in")
                text = inchFraction(term.value, first);
            if (!text)
                text = number(term.value);
            if (!first)
                joined += ' ';
            joined += *text + " " + unitName(term.unit, *text != "1");
            first = false;
        }
        return joined;
    }

    if (quantity.unit.isNone())
        return number(quantity.value);

    const UnitDef *single = quantity.unit.single();
    if (single && single->id == "in") {
        if (auto text = inchFraction(quantity.value, true))
            return *text + " " + (*text == "1" ? single->singular : single->plural);
    }
    std::string text;
    if (single && single->isCurrency()) {
        // Money shows the decimals of its kind, in the exponent form too; never a symbol.
        const int decimals = isCryptoUnit(*single) ? cryptoDecimals_ : currencyDecimals_;
        text = displaynumber::number(quantity.value, decimals);
    } else {
        text = number(quantity.value);
    }
    return text + " " + quantity.unit.display(text != "1");
}

std::string ResultFormatter::baseText(const Quantity &quantity, unsigned radix,
                                      const char *prefix) const
{
    const double value = std::trunc(quantity.value);
    // Only whole numbers below 9e15 get these styles; anything a 64-bit integer cannot hold (NaN,
    // the infinities) is shown as a plain amount rather than cast into nonsense.
    if (!std::isfinite(value) || value < -int64Limit || value >= int64Limit)
        return plainText(quantity);
    const auto n = static_cast<std::int64_t>(value);
    const std::uint64_t magnitude
        = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    return (n < 0 ? std::string(displaynumber::minusSign) : std::string()) + prefix
           + displaynumber::digits(magnitude, static_cast<int>(radix));
}

double ResultFormatter::durationSeconds(const Quantity &quantity) const
{
    // Time units convert without rates, clock or calendar; only an em-based unit reads the
    // context, at the default of 16 pixels.
    const EvalContext context{calendar_, Instant(), std::nullopt, std::nullopt, 16, true};
    const auto factor = quantity.unit.factor(context);
    return quantity.value * (factor ? *factor : 1.0);
}

std::string ResultFormatter::hms(double seconds) const
{
    const double magnitude = std::fabs(seconds);
    if (!(magnitude < 9e15))
        return number(seconds) + " s";
    const auto hours = static_cast<std::int64_t>(magnitude / 3600);
    const double rest = magnitude - 3600.0 * static_cast<double>(hours);
    const auto minutes = static_cast<std::int64_t>(rest / 60);
    const double secs = rest - 60.0 * static_cast<double>(minutes);
    const double wholeSeconds = std::floor(secs);

    auto twoDigits = [](std::int64_t n) {
        std::string digits = displaynumber::integer(n);
        return digits.size() < 2 ? "0" + digits : digits;
    };
    std::string text = twoDigits(hours) + ":" + twoDigits(minutes) + ":"
                       + twoDigits(static_cast<std::int64_t>(wholeSeconds));

    const double fraction = secs - wholeSeconds;
    if (fraction > 0.0005) {
        // Three decimals of the fraction, without the digit before the point: ".500" → ".5";
        // a fraction that rounds up to a whole second leaves nothing.
        std::array<char, 32> buffer{};
        const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                fraction, std::chars_format::fixed, 3);
        (void)error;
        std::string decimals(buffer.data() + 1, end);
        while (!decimals.empty() && decimals.back() == '0')
            decimals.pop_back();
        if (decimals == ".")
            decimals.clear();
        text += decimals;
    }
    return seconds < 0 ? displaynumber::minusSign + text : text;
}

std::string ResultFormatter::breakdown(double seconds) const
{
    double remaining = std::fabs(seconds);
    // The counts are 64-bit integers; a duration whose weeks they cannot hold shows as seconds.
    if (!std::isfinite(seconds) || remaining / breakdownUnits[0].seconds >= int64Limit)
        return number(seconds) + " s";

    std::string text;
    bool anyPart = false;
    for (const auto &unit : breakdownUnits) {
        if (remaining < unit.seconds)
            continue;
        const auto count = static_cast<std::int64_t>(std::floor(remaining / unit.seconds));
        if (anyPart)
            text += ' ';
        text += displaynumber::integer(count) + " " + (count == 1 ? unit.singular : unit.plural);
        remaining -= unit.seconds * static_cast<double>(count);
        anyPart = true;
    }
    if (remaining > 1e-9 || !anyPart) {
        if (anyPart)
            text += ' ';
        text += number(remaining) + " s";
    }
    return seconds < 0 ? displaynumber::minusSign + text : text;
}

std::optional<std::string> ResultFormatter::inchFraction(double inches, bool keepZeroWhole) const
{
    if (inchFractions_ == 0)
        return std::nullopt;
    const double magnitude = std::fabs(inches);
    if (!std::isfinite(magnitude) || magnitude >= 1e12)
        return std::nullopt;
    const auto steps = static_cast<std::int64_t>(std::round(magnitude * inchFractions_));
    if (steps == 0) {
        if (inches == 0)
            return std::string("0");
        return std::nullopt; // too small for one step: the caller shows decimals
    }
    return (inches < 0 ? std::string(displaynumber::minusSign) : std::string())
           + fractionText(steps, keepZeroWhole);
}

std::string ResultFormatter::fractionText(std::int64_t steps, bool keepZeroWhole) const
{
    const std::int64_t denominator = inchFractions_;
    if (denominator == 0)
        return number(static_cast<double>(steps));
    std::int64_t whole = steps / denominator;
    std::int64_t rest = steps % denominator;
    if (rest < 0) { // floor division for a negative count
        whole -= 1;
        rest += denominator;
    }
    if (rest == 0)
        return number(static_cast<double>(whole));
    const std::int64_t divisor = std::gcd(denominator, rest);
    const std::string fraction = displaynumber::integer(rest / divisor) + "/"
                                 + displaynumber::integer(denominator / divisor);
    if (whole == 0 && !keepZeroWhole)
        return fraction;
    return number(static_cast<double>(whole)) + " " + fraction;
}

std::string ResultFormatter::mixed(const Quantity &quantity,
                                   const std::vector<std::string> &unitIds) const
{
    if (unitIds.size() != 2)
        return number(quantity.value);
    const auto &registry = Units::byId();
    const auto bigEntry = registry.find(unitIds[0]);
    const auto smallEntry = registry.find(unitIds[1]);
    if (bigEntry == registry.end() || smallEntry == registry.end())
        return number(quantity.value);
    const UnitDef &big = *bigEntry->second;
    const UnitDef &small = *smallEntry->second;
    if (big.kind.kind != UnitKind::Case::linear || small.kind.kind != UnitKind::Case::linear)
        return number(quantity.value);

    const double bigFactor = big.kind.factor;
    const double smallFactor = small.kind.factor;
    const double base = quantity.value * bigFactor;
    const std::string sign = base < 0 ? displaynumber::minusSign : "";
    const double smallPerBig = bigFactor / smallFactor;

    // In fractions of an inch when one big unit is a whole number of fraction steps.
    const double denominator = inchFractions_;
    if (inchFractions_ != 0 && small.id == "in" && std::isfinite(base)
        && std::fabs(base / smallFactor) < 1e12) {
        const double stepsPerBig = std::round(smallPerBig * denominator);
        const double steps = std::round(std::fabs(base) / smallFactor * denominator);
        if (stepsPerBig > 0 && std::fabs(stepsPerBig - smallPerBig * denominator) <= 1e-9
            && steps > 0) {
            const double wholeBig = std::floor(steps / stepsPerBig);
            const double restSteps = steps - stepsPerBig * wholeBig;
            std::string text
                = sign + number(wholeBig) + " " + (wholeBig == 1 ? big.singular : big.plural);
            if (restSteps > 0) {
                // restSteps is below `steps`, itself below 3.2e13: it fits a 64-bit count.
                const std::string fraction
                    = fractionText(static_cast<std::int64_t>(restSteps), false);
                text += " " + fraction + " " + (fraction == "1" ? small.singular : small.plural);
            }
            return text;
        }
    }

    const double magnitude = std::fabs(base);
    double wholeBig = std::floor(magnitude / bigFactor);
    double rest = (magnitude - bigFactor * wholeBig) / smallFactor;
    // A remainder that shows as a whole big unit rolls over (11.9988 in at two decimals is 12 in:
    // 6 ft 0 in). The ratio itself is inexact in binary (0.3048 / 0.0254 is 12.000000000000002),
    // so the comparison allows for a relative error far below any shown digit.
    const double shownRest = numbertext::parseCDouble(withoutCommas(number(rest))).value_or(0.0);
    if (shownRest >= smallPerBig * (1 - 1e-12)) {
        wholeBig += 1;
        rest = 0;
    }
    const std::string restText = number(rest);
    return sign + number(wholeBig) + " " + (wholeBig == 1 ? big.singular : big.plural) + " "
           + restText + " " + (restText == "1" ? small.singular : small.plural);
}

} // namespace devev
