/*
 * Builds, shares and combines the products of unit powers that quantities carry. Arithmetic
 * gathers its result in a vector, which the vector constructor strips of zero powers and moves
 * into one heap block with a holder count at its head. The parts do not change after that, so
 * power() and multipliedBy() work on copies and return new units. The queries read through
 * parts(), which is empty for a plain number.
 */
#include "units/CompoundUnit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace devev {

static_assert(sizeof(CompoundUnit) == sizeof(void *), "a unit is a pointer to its parts");

CompoundUnit::CompoundUnit(std::vector<UnitPower> parts)
{
    // Powers that cancelled out go first; if nothing is left the pointer stays null, which
    // isNone() relies on.
    std::erase_if(parts, [](const UnitPower &part) { return part.power == 0; });
    if (parts.empty())
        return;
    // Head and parts share one allocation. Block is aligned like UnitPower, so the first part can
    // start right behind it, where Block::parts() looks.
    void *memory = ::operator new(sizeof(Block) + parts.size() * sizeof(UnitPower));
    auto *block = new (memory) Block{{1}, static_cast<std::uint32_t>(parts.size())};
    std::uninitialized_move(parts.begin(), parts.end(), const_cast<UnitPower *>(block->parts()));
    block_ = block;
}

CompoundUnit::CompoundUnit(UnitRef unit, std::int64_t power)
    : CompoundUnit(power == 0 ? std::vector<UnitPower>()
                              : std::vector<UnitPower>{UnitPower{std::move(unit), power}})
{ }

void CompoundUnit::release()
{
    const Block *block = std::exchange(block_, nullptr);
    // The last holder sees every other holder's reads of the parts done before it frees them.
    if (!block || block->holders.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The parts lie outside the Block object, so its destructor would not let go of their units;
    // they are destroyed first, while count can still be read.
    std::destroy_n(block->parts(), block->count);
    block->~Block();
    ::operator delete(const_cast<Block *>(block));
}

bool CompoundUnit::operator==(const CompoundUnit &other) const
{
    // Equal pointers settle shared blocks and two plain numbers without looking at any part.
    return block_ == other.block_ || std::ranges::equal(parts(), other.parts());
}

const UnitDef *CompoundUnit::single() const
{
    if (parts().size() == 1 && parts().front().power == 1)
        return parts().front().unit.get();
    return nullptr;
}

UnitRef CompoundUnit::singleRef() const
{
    if (parts().size() == 1 && parts().front().power == 1)
        return parts().front().unit;
    return nullptr;
}

Dimension CompoundUnit::dim() const
{
    Dimension result;
    for (const auto &part : parts()) {
        for (std::size_t i = 0; i < result.exps.size(); ++i)
            result.exps[i] += part.unit->dim.exps[i] * part.power;
    }
    return result;
}

Calc<double> CompoundUnit::factor(const ConversionTables &tables) const
{
    double product = 1;
    for (const auto &part : parts()) {
        auto unitFactor = part.unit->factor(tables);
        if (!unitFactor)
            return std::move(unitFactor).failure();
        // km·h⁻¹ gives 1000 × 3600⁻¹ ≈ 0.2778. Only scales are multiplied; the offset of an affine
        // unit plays no part.
        product *= part.power == 1 ? *unitFactor
                                   : std::pow(*unitFactor, static_cast<double>(part.power));
    }
    return product;
}

CompoundUnit CompoundUnit::power(std::int64_t n) const
{
    std::vector<UnitPower> raised(parts().begin(), parts().end());
    for (auto &part : raised)
        part.power *= n;
    // With n = 0 every power becomes 0, and the constructor makes a plain number of it.
    return CompoundUnit(std::move(raised));
}

CompoundUnit CompoundUnit::multipliedBy(const CompoundUnit &other) const
{
    std::vector<UnitPower> result(parts().begin(), parts().end());
    for (const auto &part : other.parts()) {
        auto same = std::find_if(result.begin(), result.end(), [&](const UnitPower &existing) {
            return existing.unit->id == part.unit->id;
        });
        // km·h⁻¹ times h brings h to power 0, and the constructor drops it, leaving km. Units
        // match by id, not by dimension: km times m stays km·m.
        if (same != result.end())
            same->power += part.power;
        else
            result.push_back(part);
    }
    return CompoundUnit(std::move(result));
}

bool CompoundUnit::containsCurrency() const
{
    for (const auto &part : parts()) {
        if (part.unit->isCurrency())
            return true;
    }
    return false;
}

bool CompoundUnit::containsOffsetTemperature() const
{
    for (const auto &part : parts()) {
        if (part.unit->isOffsetTemperature())
            return true;
    }
    return false;
}

std::string CompoundUnit::display(bool plural) const
{
    if (isNone())
        return {};
    if (const UnitDef *unit = single())
        return plural ? unit->plural : unit->singular;

    std::string numerator;
    std::string denominator;
    // From here on plural has no effect, as parts show their symbols: kg·m·s⁻² becomes "kg·m/s²"
    // and s⁻¹ becomes "1/s".
    for (const auto &part : parts()) {
        std::string &side = part.power > 0 ? numerator : denominator;
        const std::int64_t magnitude = part.power > 0 ? part.power : -part.power;
        if (!side.empty())
            side += "·";
        side += part.unit->symbol;
        if (magnitude != 1)
            side += superscript(magnitude);
    }
    if (denominator.empty())
        return numerator;
    return (numerator.empty() ? std::string("1") : numerator) + "/" + denominator;
}

std::string superscript(std::int64_t n)
{
    // Strings rather than characters, because each superscript digit takes several bytes in UTF-8.
    static constexpr const char *digits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    const std::string decimal = std::to_string(n);
    std::string result;
    for (char c : decimal) {
        if (c == '-')
            result += "⁻";
        else if (c >= '0' && c <= '9')
            result += digits[c - '0'];
        else
            result += c;
    }
    return result;
}

} // namespace devev
