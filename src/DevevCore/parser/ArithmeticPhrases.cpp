// Arithmetic phrases: "square root of 2", "root 3 of 27", "log 8 base 2", "half of $80",
// "midpoint between 3 and 9", "larger of 3 and 5", "standard deviation of …", "gcd of 12 and 18",
// "remainder of 17 divided by 5", "random number between 1 and 6", "clamp 15 between 0 and 10".

#include "parser/LineParser.h"
#include "support/Text.h"
#include "units/Units.h"
#include "values/Arith.h"
#include "values/ValueArith.h"

#include <cmath>
#include <cstdint>

namespace devev {

MaybeValue LineParser::rootPhrase(const std::string &first)
{
    mark(p_, Role::keyword);
    ++p_;
    DEVEV_CHECK(expect({"root", "of"}));
    // Only a power-level operand: "square root of 16 + 9" is 4 + 9.
    DEVEV_TRY(operand, parsePower());
    DEVEV_TRY(radicand, quantity(operand, "That"));
    DEVEV_TRY(root, applyFunction(first == "square" ? "sqrt" : "cbrt", {Value(radicand)}));
    return root;
}

MaybeValue LineParser::rootOfDegreePhrase()
{
    mark(p_, Role::keyword);
    ++p_;
    DEVEV_TRY(degreeValue, expressionBefore({"of"}));
    DEVEV_TRY(degree, scalar(degreeValue, "Root"));
    DEVEV_CHECK(expect({"of"}));
    DEVEV_TRY(operand, parsePower());
    DEVEV_TRY(x, scalar(operand, "Root"));
    if (degree == 0)
        return fail("Root of degree 0");
    return Value(Quantity::number(std::pow(x, 1 / degree)));
}

MaybeValue LineParser::logarithmPhrase()
{
    mark(p_, Role::keyword);
    ++p_;
    DEVEV_TRY(operand, expressionBefore({"base"}));
    DEVEV_TRY(x, scalar(operand, "log"));
    if (eat({"base"}, Role::keyword)) {
        DEVEV_TRY(baseValue, parsePower());
        DEVEV_TRY(base, scalar(baseValue, "log"));
        if (!(x > 0) || !(base > 0) || base == 1)
            return fail("Invalid logarithm");
        return Value(Quantity::number(std::log(x) / std::log(base)));
    }
    if (!(x > 0))
        return fail("log needs a positive number");
    return Value(Quantity::number(std::log10(x)));
}

MaybeValue LineParser::halfPhrase()
{
    mark(p_, Role::keyword);
    ++p_;
    DEVEV_CHECK(expect({"of"}));
    DEVEV_TRY(operand, parseAdditive());
    DEVEV_TRY(whole, quantity(operand, "That"));
    return Value(Quantity(whole.value * 0.5, whole.unit));
}

MaybeValue LineParser::midpointPhrase()
{
    mark(p_, Role::keyword);
    ++p_;
    DEVEV_CHECK(expect({"between"}));
    DEVEV_TRY(a, expressionBefore({"and"}));
    DEVEV_CHECK(expect({"and"}));
    DEVEV_TRY(b, parseAdditive());

    if (a.quantity() && b.quantity()) {
        DEVEV_TRY(sum, Arith::add(*a.quantity(), *b.quantity(), env_.ctx, false));
        return Value(Quantity(sum.value * 0.5, sum.unit));
    }
    // Two dates: the day halfway, counting whole days and dropping a half day.
    DEVEV_TRY(from, date(a));
    DEVEV_TRY(to, date(b));
    const std::int64_t halfDays = ValueArith::daysBetween(from, to, env_.ctx) / 2;
    const Quantity shift(static_cast<double>(halfDays), CompoundUnit(Units::unit("d"), 1));
    DEVEV_TRY(middle, ValueArith::shift(from, shift, 1, env_.ctx));
    return Value(middle);
}

MaybeValue LineParser::statisticPhrase(std::initializer_list<std::string_view> expected,
                                       const std::string &statistic)
{
    mark(p_, Role::keyword);
    ++p_;
    DEVEV_CHECK(expect(expected));
    DEVEV_TRY(values, list({}));
    DEVEV_TRY(result, stat(statistic, values));
    return result;
}

MaybeValue LineParser::remainderPhrase()
{
    mark(p_, Role::keyword);
    ++p_;
    DEVEV_CHECK(expect({"of"}));
    DEVEV_TRY(dividendValue, expressionBefore({"divided", "by"}));
    DEVEV_TRY(dividend, quantity(dividendValue, "That"));
    if (!eat({"divided", "by"}, Role::keyword))
        DEVEV_CHECK(expect({"by"}));
    // A sign is allowed: "remainder of 17 by -5".
    DEVEV_TRY(divisorValue, parseUnary());
    DEVEV_TRY(divisor, quantity(divisorValue, "That"));
    DEVEV_TRY(remainder, multiplicative(dividend, MulOp::mod, divisor));
    return Value(std::move(remainder));
}

MaybeValue LineParser::randomPhrase()
{
    mark(p_, Role::keyword);
    ++p_;
    eat({"number"}, Role::keyword);
    DEVEV_CHECK(expect({"between"}));
    DEVEV_TRY(firstValue, expressionBefore({"and"}));
    DEVEV_TRY(a, scalar(firstValue, "random"));
    DEVEV_CHECK(expect({"and"}));
    DEVEV_TRY(secondValue, parseAdditive());
    DEVEV_TRY(b, scalar(secondValue, "random"));
    // The bounds may come in either order.
    const double low = b < a ? b : a;
    const double high = a > b ? a : b;
    return Value(Quantity::number(random(low, high)));
}

double LineParser::random(double low, double high) const
{
    // The seed: the line's text, its number and the cursor, so that every draw is repeatable and a
    // second draw on the same line differs from the first.
    if (env_.reads)
        env_.reads->noteLineNumber(env_.currentLine);
    std::string seed = text::toUtf8(env_.lineText);
    seed += '#';
    seed += std::to_string(env_.currentLine);
    seed += '#';
    seed += std::to_string(p_);

    // 64-bit FNV-1a over the bytes, then the first output of SplitMix64 from that state.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : seed) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    std::uint64_t z = hash + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    const double r = static_cast<double>(z >> 11) * 0x1.0p-53;

    const double span = high - low;
    if (low == std::floor(low) && high == std::floor(high) && span > 1)
        return std::floor((span + 1) * r) + low;
    return low + span * r;
}

MaybeValue LineParser::clampPhrase()
{
    mark(p_, Role::keyword);
    ++p_;
    DEVEV_TRY(xValue, expressionBefore({"between", "from"}));
    DEVEV_TRY(x, quantity(xValue, "That"));
    std::string_view separator = "to";
    if (eat({"between"}, Role::keyword))
        separator = "and";
    else
        DEVEV_CHECK(expect({"from"}));
    DEVEV_TRY(lowValue, expressionBefore({separator}));
    DEVEV_TRY(low, quantity(lowValue, "That"));
    DEVEV_CHECK(expect({separator}));
    DEVEV_TRY(highValue, parseAdditive());
    DEVEV_TRY(high, quantity(highValue, "That"));

    // Both bounds in x's unit; the bounds may come in either order.
    const Quantity oneOfX(1, x.unit);
    DEVEV_TRY(lowInX, ratio(low, oneOfX));
    DEVEV_TRY(highInX, ratio(high, oneOfX));
    const double atLeastLow = x.value <= lowInX ? lowInX : x.value;
    const double clamped = highInX < atLeastLow ? highInX : atLeastLow;
    return Value(Quantity(clamped, x.unit));
}

} // namespace devev
