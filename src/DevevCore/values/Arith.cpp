/*
 * Computes with quantities whose units may differ, reading factors from the context where units
 * must be brought together. `add` and `of` need matching dimensions unless a plain number is
 * involved, and `of` relies on `convert` to bring its second operand into the first one's unit.
 * `multiply` merges units part by part and corrects the value as it goes, while `power` scales the
 * unit's exponents. Failures, including a missing factor, are returned to the caller instead of a
 * number.
 */
#include "values/Arith.h"

#include "money/Currencies.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

namespace devev::Arith {

namespace {

bool isCryptoUnit(const UnitDef &unit)
{
    return unit.id == "sat" || Currencies::cryptoCodes().contains(unit.id);
}

bool hasUnitId(const CompoundUnit &unit, std::string_view id)
{
    for (const auto &part : unit.parts()) {
        if (part.unit->id == id)
            return true;
    }
    return false;
}

bool powersFit(std::span<const UnitPower> parts)
{
    for (const auto &part : parts) {
        if (part.power > maxUnitPower || part.power < -maxUnitPower)
            return false;
    }
    return true;
}

// Replaces each part whose unit has a decomposition (mph → mi·h⁻¹, kWh → kW·h) by that
// decomposition when one of its units shares a dimension with a unit of the other side, so that
// the hours can cancel.
std::vector<UnitPower> expand(std::span<const UnitPower> parts, std::span<const UnitPower> against)
{
    std::vector<UnitPower> result;
    result.reserve(parts.size() + 1);
    for (const auto &part : parts) {
        bool expanded = false;
        if (const auto &decomposition = part.unit->decomposition) {
            for (const auto &piece : *decomposition) {
                for (const auto &other : against) {
                    if (piece.unit->dim == other.unit->dim) {
                        // One shared dimension is enough to replace the whole unit, since its
                        // pieces only make sense together.
                        expanded = true;
                        break;
                    }
                }
                if (expanded)
                    break;
            }
            if (expanded) {
                // The part's own power carries over: mph to the power −1 becomes mi⁻¹·h.
                for (const auto &piece : *decomposition)
                    result.push_back(UnitPower{piece.unit, piece.power * part.power});
            }
        }
        if (!expanded)
            result.push_back(part);
    }
    return result;
}

Quantity plainResult(double value, CompoundUnit unit)
{
    return Quantity(value, std::move(unit));
}

} // namespace

CalcError mismatch(const Dimension &left, const Dimension &right, std::string_view verb)
{
    return CalcError("Can't " + std::string(verb) + " " + std::string(left.name()) + " and "
                         + std::string(right.name()),
                     false, true);
}

Calc<Quantity> add(const Quantity &a, const Quantity &b, const EvalContext &ctx, bool subtract)
{
    const double sign = subtract ? -1.0 : 1.0;
    // A plain number takes the unit of the other side, so 10 − $3 is $7. Two plain numbers also
    // end here.
    if (a.unit.isNone())
        return plainResult(a.value + sign * b.value, b.unit);
    if (b.unit.isNone() || a.unit == b.unit)
        return plainResult(a.value + sign * b.value, a.unit);

    const Dimension leftDim = a.unit.dim();
    const Dimension rightDim = b.unit.dim();
    if (leftDim != rightDim)
        return fail(mismatch(leftDim, rightDim, subtract ? "subtract" : "add"));

    // Crypto plus fiat is counted in the fiat currency: 1 BTC + $100 is in dollars.
    const UnitDef *left = a.unit.single();
    const UnitDef *right = b.unit.single();
    if (left && right && left->isCurrency() && right->isCurrency() && isCryptoUnit(*left)
        && !isCryptoUnit(*right)) {
        auto leftFactor = a.unit.factor(ctx);
        if (!leftFactor)
            return leftFactor.failure();
        auto rightFactor = b.unit.factor(ctx);
        if (!rightFactor)
            return rightFactor.failure();
        // With 1 BTC worth $50,000, the ratio of the factors is 50,000, so 1 BTC + $100 gives
        // $50,100. Fiat plus crypto doesn't come here and keeps the fiat unit on the left anyway.
        return plainResult(a.value * (*leftFactor / *rightFactor) + sign * b.value, b.unit);
    }

    auto rightFactor = b.unit.factor(ctx);
    if (!rightFactor)
        return rightFactor.failure();
    auto leftFactor = a.unit.factor(ctx);
    if (!leftFactor)
        return leftFactor.failure();
    // The right side is brought into the left unit: 1 km + 500 m is 1 + 500 × 1 / 1000 = 1.5 km.
    return plainResult(a.value + sign * b.value * *rightFactor / *leftFactor, a.unit);
}

Calc<Quantity> convert(const Quantity &q, const CompoundUnit &target, const EvalContext &ctx)
{
    if (q.unit == target)
        return q;

    const Dimension from = q.unit.dim();
    const Dimension to = target.dim();
    if (from != to) {
        std::string message
            = "Can't convert " + std::string(from.name()) + " to " + std::string(to.name());
        const bool volumeAndMass = (from == Dimension::volume && to == Dimension::mass)
                                   || (from == Dimension::mass && to == Dimension::volume);
        if (volumeAndMass) {
            // The ounce of mass next to a volume is most likely a fluid ounce meant.
            message += hasUnitId(target, "oz") || hasUnitId(q.unit, "oz") ? ". Use fl oz"
                                                                          : " (no density assumed)";
        }
        return fail(std::move(message), false, true);
    }

    const UnitDef *source = q.unit.single();
    const UnitDef *destination = target.single();
    if (source && destination && source->kind.kind == UnitKind::Case::affine
        && destination->kind.kind == UnitKind::Case::affine) {
        // The source offset is added after its scale, and the target's is removed before dividing
        // by its own. Taking scale 1 and offset 273.15 for °C, and 5/9 and 255.372 for °F, 100 °C
        // gives 117.778 / (5/9), about 212 °F.
        const double value
            = (q.value * source->kind.scale() + source->kind.offset - destination->kind.offset)
              / destination->kind.scale();
        return plainResult(value, target);
    }
    // A factor can only scale and can't shift the zero point, so an offset temperature that isn't
    // part of the pair handled above must stop here.
    if (q.unit.containsOffsetTemperature() || target.containsOffsetTemperature())
        return fail("°C and °F can only be converted on their own");

    auto sourceFactor = q.unit.factor(ctx);
    if (!sourceFactor)
        return sourceFactor.failure();
    auto targetFactor = target.factor(ctx);
    if (!targetFactor)
        return targetFactor.failure();
    return plainResult(q.value * *sourceFactor / *targetFactor, target);
}

Calc<Quantity> multiply(const Quantity &a, const Quantity &b, const EvalContext &ctx)
{
    double value = a.value * b.value;
    if (a.unit.isNone())
        return plainResult(value, b.unit);
    if (b.unit.isNone())
        return plainResult(value, a.unit);
    if (a.unit.containsOffsetTemperature() || b.unit.containsOffsetTemperature())
        return fail("Can't multiply absolute temperatures (°C, °F). Use K");

    // The left side is expanded against the right, then the right against that result, so both see
    // the units that will really be merged. In 60 mph × 30 min, mph becomes mi·h⁻¹ because h and
    // min share a dimension. The minutes then merge into h⁻¹: 1800 × (1/60) is 30, the hours reach
    // power 0 and 30 mi remain.
    std::vector<UnitPower> parts = expand(a.unit.parts(), b.unit.parts());
    const std::vector<UnitPower> right = expand(b.unit.parts(), parts);
    for (const auto &part : right) {
        // The same unit is looked for first, since it merges by adding powers and needs no factor
        // or exchange rate.
        auto same = std::find_if(parts.begin(), parts.end(), [&](const UnitPower &existing) {
            return existing.unit->id == part.unit->id;
        });
        if (same != parts.end()) {
            same->power += part.power;
            continue;
        }
        const Dimension dim = part.unit->dim;
        // Units without a dimension are merged only when their ids match; otherwise they would all
        // look alike here.
        auto alike = dim.isNone()
                         ? parts.end()
                         : std::find_if(parts.begin(), parts.end(), [&](const UnitPower &existing) {
                               return existing.unit->dim == dim;
                           });
        if (alike == parts.end()) {
            parts.push_back(part);
            continue;
        }
        // Same dimension, different unit: convert into the unit already there (km × m → km²).
        auto partFactor = part.unit->factor(ctx);
        if (!partFactor)
            return partFactor.failure();
        auto alikeFactor = alike->unit->factor(ctx);
        if (!alikeFactor)
            return alikeFactor.failure();
        // The ratio is raised to the incoming part's power: 2 km × 500 m is 1000 × (1/1000), so 1
        // km². For m² the ratio would count twice.
        value *= std::pow(*partFactor / *alikeFactor, static_cast<double>(part.power));
        alike->power += part.power;
    }
    if (!powersFit(parts))
        return fail("Result is too large");

    CompoundUnit unit(std::move(parts));
    int currencyParts = 0;
    for (const auto &part : unit.parts()) {
        if (part.unit->isCurrency())
            ++currencyParts;
    }
    // Merging can fold $2 × $3 into one part, which a count of parts can't refuse, so the
    // dimension's exponent is tested as well.
    if (std::llabs(unit.dim().exps[6]) >= 2 || currencyParts >= 2)
        return fail("Can't multiply currencies together");
    return plainResult(value, std::move(unit));
}

Calc<Quantity> of(const Quantity &a, const Quantity &b, const EvalContext &ctx)
{
    // A percentage holds its fraction, so 15% of $80 is 0.15 × 80 = $12.
    if (a.unit.isNone())
        return plainResult(a.value * b.value, b.unit);
    if (b.unit.isNone() || a.unit.dim() != b.unit.dim())
        return fail("'of' needs a percentage or two matching quantities", false, true);
    auto converted = convert(b, a.unit, ctx);
    if (!converted)
        return converted.failure();
    // Tested after the conversion because this is the number that divides below.
    if (converted->value == 0)
        return fail("Division by zero");
    return Quantity::number(a.value / converted->value);
}

Calc<Quantity> power(const Quantity &base, const Quantity &exponent)
{
    const double x = exponent.value;
    if (!exponent.unit.isNone())
        return fail("Exponent must be a plain number");
    if (base.unit.isNone()) {
        const double result = std::pow(base.value, x);
        // Overflow and undefined results from a finite base stop here, such as 0 to the power −1.
        // A base that was already infinite or NaN passes through.
        if (!std::isfinite(result) && std::isfinite(base.value))
            return fail("Result is too large");
        return Quantity::number(result);
    }
    // NaN fails the first test and infinity the second, so the cast to an integer below only sees
    // whole numbers from −12 to 12.
    if (x != std::round(x) || std::fabs(x) > 12)
        return fail("Units can only be raised to whole-number powers");
    if (base.unit.containsOffsetTemperature())
        return fail("Can't raise °C or °F to a power");
    if (base.unit.containsCurrency() && x != 1)
        return fail("Can't raise a currency to a power");
    CompoundUnit unit = base.unit.power(static_cast<std::int64_t>(x));
    // Repeated powers stop here: raising km to the 12th five times gives exponent 248,832, and a
    // sixth time would give 2,985,984, above the limit.
    if (!powersFit(unit.parts()))
        return fail("Result is too large");
    return plainResult(std::pow(base.value, x), std::move(unit));
}

} // namespace devev::Arith
