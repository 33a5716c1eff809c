// The function table: sqrt, round, sin, log, hex, fact and the others.

#include "parser/LineParser.h"
#include "parser/Rounding.h"
#include "units/Units.h"
#include "values/Arith.h"

#include <cmath>
#include <numbers>

namespace devev {

namespace {

// Exact, case-sensitive match on the names applyFunction hands to stat with their whole argument
// list, before it checks the count of arguments.
bool isStatisticName(std::string_view name)
{
    for (std::string_view statistic : {"max", "min", "gcd", "lcm", "avg", "average", "mean",
                                       "median", "sum", "stdev", "count"}) {
        if (name == statistic)
            return true;
    }
    return false;
}

// The unit with every power divided by `divisor`, or nothing when a power does not divide.
std::optional<CompoundUnit> rootOfUnit(const CompoundUnit &unit, std::int64_t divisor)
{
    std::vector<UnitPower> parts;
    parts.reserve(unit.parts().size());
    for (const auto &part : unit.parts()) {
        // Integer powers alone are kept, so the square root of m^4 is m^2, while m^3 leaves 3 % 2
        // = 1 and gives nothing. Negative powers work too: s^-2 becomes s^-1. A unit without parts
        // skips the loop and comes back without parts.
        if (part.power % divisor != 0)
            return std::nullopt;
        parts.push_back(UnitPower{part.unit, part.power / divisor});
    }
    return CompoundUnit(std::move(parts));
}

Value plain(double number)
{
    return Quantity::number(number);
}

Value inUnit(double number, const CompoundUnit &unit)
{
    return Quantity(number, unit);
}

// Inverse trigonometric results in degrees: x · 180 / π, in that order.
double toDegrees(double radians)
{
    // Regrouping this as a factor 180 / π could change the last digit of a result. asin(1) gives
    // π/2, which becomes 90.
    return radians * 180 / std::numbers::pi;
}

} // namespace

// Picks the branch by name, in an order that matters: statistics take any list, then round with
// two values, then everything else needs exactly one number. Failures come back as messages in the
// result.
Parse<Value> LineParser::applyFunction(const std::string &name, const std::vector<Value> &arguments)
{
    if (isStatisticName(name)) {
        // "avg" is renamed before stat sees it; the other names, "mean" included, go through
        // unchanged.
        DEVEV_TRY(result, stat(name == "avg" ? std::string("average") : name, arguments));
        return result;
    }

    // Has to come before the check for one value, which would refuse round(2.345, 2). Round with
    // one value is handled further down.
    if (name == "round" && arguments.size() == 2) {
        DEVEV_TRY(x, quantity(arguments[0], "That"));
        DEVEV_TRY(places, scalar(arguments[1], "round"));
        // Replaces the number alone, so the quantity keeps its unit and whatever else it carries.
        x.value = rounding::toPlaces(x.value, places);
        return Value(std::move(x));
    }

    if (arguments.size() != 1)
        return fail(name + " takes one value");
    const Quantity *argument = arguments.front().quantity();
    if (!argument)
        return fail(name + " needs a number");
    const Quantity &q = *argument;
    const double x = q.value;

    // The number of a plain number; the function needs no unit.
    auto s = [&]() -> Calc<double> {
        // A quantity with a unit is refused rather than stripped of it, so ln(5 m) is an error.
        if (!q.unit.isNone())
            return fail(name + " needs a plain number");
        return x;
    };
    // Radians: a plain number as it is, any angle converted.
    auto rad = [&]() -> Calc<double> {
        // sin(90) therefore means 90 radians, while sin(90 deg) is converted to π/2 first.
        if (q.unit.isNone())
            return x;
        if (q.unit.dim() != Dimension::angle)
            return fail(name + " needs an angle");
        DEVEV_TRY(radians, Arith::convert(q, CompoundUnit(Units::unit("rad"), 1), env_.ctx));
        return radians.value;
    };
    const CompoundUnit degrees(Units::unit("deg"), 1);

    if (name == "sqrt") {
        // Written as a negated comparison so that NaN is refused too; x < 0 would let it through.
        if (!(x >= 0))
            return fail("Square root of a negative number");
        // The number and the unit are rooted apart: 9 m^2 gives 3 and m.
        auto unit = rootOfUnit(q.unit, 2);
        if (!unit)
            return fail("Can't take the square root of " + q.unit.display(true));
        return inUnit(std::sqrt(x), *unit);
    }
    // No check of the sign, since a cube root exists for negative numbers: -8 m^3 gives -2 m.
    if (name == "cbrt") {
        auto unit = rootOfUnit(q.unit, 3);
        if (!unit)
            return fail("Can't take the cube root of " + q.unit.display(true));
        return inUnit(std::cbrt(x), *unit);
    }
    if (name == "abs")
        return inUnit(std::fabs(x), q.unit);
    // Halves go away from zero, so -2.5 gives -3. The number is rounded in the unit it is written
    // in, without conversion.
    if (name == "round")
        return inUnit(std::round(x), q.unit);
    if (name == "floor")
        return inUnit(std::floor(x), q.unit);
    if (name == "ceil")
        return inUnit(std::ceil(x), q.unit);
    if (name == "ln" || name == "log" || name == "log10" || name == "log2") {
        DEVEV_TRY(v, s());
        // "log" and "log10" are both base 10 and share the shorter name in the message.
        const std::string shown = name == "log10" ? std::string("log") : name;
        if (v <= 0)
            return fail(shown + " needs a positive number");
        if (name == "ln")
            return plain(std::log(v));
        return plain(name == "log2" ? std::log2(v) : std::log10(v));
    }
    if (name == "exp") {
        DEVEV_TRY(v, s());
        return plain(std::exp(v));
    }
    if (name == "fact") {
        DEVEV_TRY(n, integer(arguments.front(), "Factorial"));
        // 170! is about 7.3e306 and still fits a double; 171! would overflow to infinity.
        if (n < 0 || n > 170)
            return fail("Factorial needs a whole number from 0 to 170");
        double product = 1;
        // Starts at 2, so 0 and 1 skip the loop and give 1.
        for (std::int64_t factor = 2; factor <= n; ++factor)
            product *= static_cast<double>(factor);
        return plain(product);
    }
    if (name == "hex" || name == "bin" || name == "oct") {
        DEVEV_TRY(n, integer(arguments.front(), name));
        // The number itself stays the same; the base is attached as a display style.
        const DisplayStyle::Case style = name == "hex"   ? DisplayStyle::Case::hex
                                         : name == "bin" ? DisplayStyle::Case::binary
                                                         : DisplayStyle::Case::octal;
        return Value(Quantity::number(static_cast<double>(n), style));
    }
    if (name == "int") {
        DEVEV_TRY(v, s());
        // Cuts toward zero: -2.7 gives -2, where floor gives -3.
        return plain(std::trunc(v));
    }
    if (name == "sin" || name == "cos" || name == "tan") {
        DEVEV_TRY(r, rad());
        return plain(name == "sin" ? std::sin(r) : name == "cos" ? std::cos(r) : std::tan(r));
    }
    // Takes a plain number of degrees: sind(30) is about 0.5. An angle with a unit is refused here
    // and belongs to sin, cos and tan.
    if (name == "sind" || name == "cosd" || name == "tand") {
        DEVEV_TRY(v, s());
        const double r = v * std::numbers::pi / 180;
        return plain(name == "sind" ? std::sin(r) : name == "cosd" ? std::cos(r) : std::tan(r));
    }
    if (name == "sinh" || name == "cosh" || name == "tanh") {
        DEVEV_TRY(v, s());
        return plain(name == "sinh" ? std::sinh(v) : name == "cosh" ? std::cosh(v) : std::tanh(v));
    }
    if (name == "asinh" || name == "acosh" || name == "atanh") {
        DEVEV_TRY(v, s());
        return plain(name == "asinh"   ? std::asinh(v)
                     : name == "acosh" ? std::acosh(v)
                                       : std::atanh(v));
    }
    if (name == "asin" || name == "asind" || name == "acos" || name == "acosd") {
        DEVEV_TRY(v, s());
        // The spellings with and without the final "d" do the same, and both answer in degrees.
        const bool sine = name == "asin" || name == "asind";
        if (std::fabs(v) > 1)
            return fail(std::string(sine ? "asin" : "acos") + " needs a value from -1 to 1");
        return inUnit(toDegrees(sine ? std::asin(v) : std::acos(v)), degrees);
    }
    // Needs no range check, as the arctangent takes any real number; results lie from -90 to 90
    // degrees.
    if (name == "atan" || name == "atand") {
        DEVEV_TRY(v, s());
        return inUnit(toDegrees(std::atan(v)), degrees);
    }
    return fail("Unknown function " + name);
}

} // namespace devev
