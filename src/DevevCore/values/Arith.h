#pragma once

#include "values/EvalContext.h"
#include "values/Quantity.h"

#include <string_view>

namespace devev {

// Arithmetic of quantities with their compound units and the context's exchange rates. Results
// are plain and without terms, except a conversion to the unit a quantity already has, which
// returns it unchanged.
namespace Arith {

// "Can't add length and time" (verb "add" or "subtract"), a dimension error.
CalcError mismatch(const Dimension &left, const Dimension &right, std::string_view verb);

Calc<Quantity> add(const Quantity &a, const Quantity &b, const EvalContext &ctx, bool subtract);
Calc<Quantity> convert(const Quantity &q, const CompoundUnit &target, const EvalContext &ctx);
Calc<Quantity> multiply(const Quantity &a, const Quantity &b, const EvalContext &ctx);
// "15% of $80"; "$20 of $80" is the ratio 0.25.
Calc<Quantity> of(const Quantity &a, const Quantity &b, const EvalContext &ctx);
Calc<Quantity> power(const Quantity &base, const Quantity &exponent);

// Unit powers beyond this size are refused as too large, so that exponents can never overflow
// however often a unit is raised or multiplied.
inline constexpr std::int64_t maxUnitPower = 1'000'000;

} // namespace Arith

} // namespace devev
