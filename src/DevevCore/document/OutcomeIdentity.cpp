/*
 * Two line results are compared from the outside in: an outcome through its value, a value through
 * the one alternative it holds, a quantity through its number, unit parts, style and terms.
 * sameParts and sameDefinition call each other, so a unit built from other units is followed down
 * through its decomposition. sameAnswer and sameLayout split the fields of LineOutcome between
 * them; a field added there goes unnoticed until one of them compares it.
 */
#include "document/OutcomeIdentity.h"

#include <bit>
#include <cstdint>
#include <span>

namespace devev::identity {

namespace {

bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool sameBits(Instant a, Instant b)
{
    return sameBits(a.secondsSince1970, b.secondsSince1970);
}

// Parts are paired by position, so the same units in another order count as different.
bool sameParts(std::span<const UnitPower> a, std::span<const UnitPower> b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].power != b[i].power || !sameDefinition(a[i].unit, b[i].unit))
            return false;
    }
    return true;
}

} // namespace

bool sameDefinition(const UnitRef &a, const UnitRef &b)
{
    // Also true when both are null, so past the next test neither is.
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    // When "1 crate = 12 kg" becomes "1 crate = 15 kg", id, names and dimension stay equal and
    // only kind.factor tells the two apart.
    if (a->id != b->id || a->symbol != b->symbol || a->singular != b->singular
        || a->plural != b->plural || a->dim != b->dim || a->kind.kind != b->kind.kind
        || !sameBits(a->kind.factor, b->kind.factor) || !sameBits(a->kind.offset, b->kind.offset)
        || a->decomposition.has_value() != b->decomposition.has_value())
        return false;
    // Both have a decomposition here or neither does; the descent ends at units without one or at
    // a shared definition.
    return !a->decomposition || sameParts(*a->decomposition, *b->decomposition);
}

bool same(const Quantity &a, const Quantity &b)
{
    if (!sameBits(a.value, b.value) || !sameParts(a.unit.parts(), b.unit.parts())
        || !(a.style == b.style) || a.terms.has_value() != b.terms.has_value())
        return false;
    if (!a.terms)
        return true;
    if (a.terms->size() != b.terms->size())
        return false;
    for (std::size_t i = 0; i < a.terms->size(); ++i) {
        const Quantity::Term &x = (*a.terms)[i];
        const Quantity::Term &y = (*b.terms)[i];
        if (!sameBits(x.value, y.value) || !sameDefinition(x.unit, y.unit))
            return false;
    }
    return true;
}

bool same(const Value &a, const Value &b)
{
    // With equal kinds, the accessor that yields a pointer for a yields one for b too, which the
    // dereferences below rely on.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Value::Case::quantity:
        return same(*a.quantity(), *b.quantity());
    case Value::Case::date:
        return *a.date() == *b.date();
    case Value::Case::clock:
        return sameBits(a.clock()->seconds, b.clock()->seconds)
               && a.clock()->dayOffset == b.clock()->dayOffset;
    case Value::Case::dateTime:
        return sameBits(*a.dateTime(), *b.dateTime());
    case Value::Case::zoned: {
        const ZonedTime &x = *a.zoned();
        const ZonedTime &y = *b.zoned();
        // The same instant in another zone or under another label counts as different.
        return sameBits(x.date, y.date) && x.zone == y.zone && x.label == y.label
               && x.dayShift == y.dayShift;
    }
    case Value::Case::boolean:
        return *a.boolean() == *b.boolean();
    case Value::Case::text:
        return *a.text() == *b.text();
    }
    // Reached only by a kind without a case above, which then never equals anything, itself
    // included.
    return false;
}

bool same(const std::optional<Value> &a, const std::optional<Value> &b)
{
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

bool same(const OptionalValue &a, const OptionalValue &b)
{
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

bool same(const std::optional<Quantity> &a, const std::optional<Quantity> &b)
{
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

bool same(const LineLookup &a, const LineLookup &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->hasValue() != b->hasValue())
        return false;
    // Two failed lookups match only when their errors do.
    return a->hasValue() ? same(**a, **b) : a->error() == b->error();
}

bool sameAnswer(const LineOutcome &a, const LineOutcome &b)
{
    // Position is left out: a line feed typed above moves a line's range by one, which changes its
    // layout but not its answer.
    return a.kind == b.kind && same(a.value, b.value) && a.message == b.message
           && a.incomplete == b.incomplete && a.isSummary == b.isSummary
           && a.isAssignment == b.isAssignment;
}

bool sameLayout(const LineOutcome &a, const LineOutcome &b)
{
    return a.range == b.range && a.highlights == b.highlights && a.labelRange() == b.labelRange();
}

} // namespace devev::identity
