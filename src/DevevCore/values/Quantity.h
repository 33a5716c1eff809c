#pragma once

#include "support/Boxed.h"
#include "units/CompoundUnit.h"
#include "values/DisplayStyle.h"

#include <optional>
#include <vector>

namespace devev {

// A number with its unit, expressed in that unit (5 km holds 5 and km). Plain numbers, money and
// percentages are quantities; a percentage holds its fraction (15% holds 0.15).
struct Quantity
{
    // One written number with its single unit, of a mixed amount such as 5 ft 3 in.
    struct Term
    {
        double value = 0;
        UnitRef unit;

        bool operator==(const Term &other) const
        {
            return value == other.value && sameUnit(unit, other.unit);
        }
    };

    double value = 0;
    CompoundUnit unit;
    DisplayStyle style;
    // Present only for a mixed amount: two or more terms as written; `value` and `unit` then hold
    // their sum in the first term's unit.
    Boxed<std::vector<Term>> terms;

    Quantity() = default;
    Quantity(double value, CompoundUnit unit, DisplayStyle style = {})
        : value(value)
        , unit(std::move(unit))
        , style(std::move(style))
    { }
    Quantity(double value, CompoundUnit unit, DisplayStyle style,
             std::optional<std::vector<Term>> terms)
        : value(value)
        , unit(std::move(unit))
        , style(std::move(style))
        , terms(terms ? Boxed<std::vector<Term>>(std::move(*terms)) : std::nullopt)
    { }

    static Quantity number(double value, DisplayStyle style = {})
    {
        return Quantity(value, CompoundUnit(), std::move(style));
    }

    bool isScalar() const { return unit.isNone(); }

    // Exact, field by field: NaN is never equal, 0 equals −0.
    bool operator==(const Quantity &) const = default;
};

// A long sheet keeps a value a line, most of them quantities, and values are copied about in
// every evaluation: the unit is one pointer, the style one word and the rare mixed terms are boxed
// so that a quantity stays four words.
static_assert(sizeof(Quantity) <= 32, "a quantity grew: a long sheet keeps one a line");

} // namespace devev
