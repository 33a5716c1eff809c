#include "units/CompoundUnit.h"

#include <algorithm>
#include <cmath>

namespace devev {

CompoundUnit::CompoundUnit(std::vector<UnitPower> parts)
    : parts_(std::move(parts))
{
    std::erase_if(parts_, [](const UnitPower &part) { return part.power == 0; });
}

CompoundUnit::CompoundUnit(UnitRef unit, std::int64_t power)
{
    if (power != 0)
        parts_.push_back(UnitPower{std::move(unit), power});
}

const UnitDef *CompoundUnit::single() const
{
    if (parts_.size() == 1 && parts_.front().power == 1)
        return parts_.front().unit.get();
    return nullptr;
}

UnitRef CompoundUnit::singleRef() const
{
    if (parts_.size() == 1 && parts_.front().power == 1)
        return parts_.front().unit;
    return nullptr;
}

Dimension CompoundUnit::dim() const
{
    Dimension result;
    for (const auto &part : parts_) {
        for (std::size_t i = 0; i < result.exps.size(); ++i)
            result.exps[i] += part.unit->dim.exps[i] * part.power;
    }
    return result;
}

Calc<double> CompoundUnit::factor(const ConversionTables &tables) const
{
    double product = 1;
    for (const auto &part : parts_) {
        auto unitFactor = part.unit->factor(tables);
        if (!unitFactor)
            return std::move(unitFactor).failure();
        product *= part.power == 1 ? *unitFactor
                                   : std::pow(*unitFactor, static_cast<double>(part.power));
    }
    return product;
}

CompoundUnit CompoundUnit::power(std::int64_t n) const
{
    std::vector<UnitPower> raised = parts_;
    for (auto &part : raised)
        part.power *= n;
    return CompoundUnit(std::move(raised));
}

CompoundUnit CompoundUnit::multipliedBy(const CompoundUnit &other) const
{
    std::vector<UnitPower> result = parts_;
    for (const auto &part : other.parts_) {
        auto same = std::find_if(result.begin(), result.end(), [&](const UnitPower &existing) {
            return existing.unit->id == part.unit->id;
        });
        if (same != result.end())
            same->power += part.power;
        else
            result.push_back(part);
    }
    return CompoundUnit(std::move(result));
}

bool CompoundUnit::containsCurrency() const
{
    for (const auto &part : parts_) {
        if (part.unit->isCurrency())
            return true;
    }
    return false;
}

bool CompoundUnit::containsOffsetTemperature() const
{
    for (const auto &part : parts_) {
        if (part.unit->isOffsetTemperature())
            return true;
    }
    return false;
}

std::string CompoundUnit::display(bool plural) const
{
    if (parts_.empty())
        return {};
    if (const UnitDef *unit = single())
        return plural ? unit->plural : unit->singular;

    std::string numerator;
    std::string denominator;
    for (const auto &part : parts_) {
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
