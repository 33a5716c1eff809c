#pragma once

#include "units/UnitDef.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace devev {

// A product of unit powers in the order they were formed; the unit of every quantity. Plain
// numbers have no parts. m·s and s·m are different compound units of one dimension.
//
// A long sheet keeps a value a line, most of them plain numbers: the unit is one pointer, null
// for none, to a block of its parts. The block is never changed once made, so copies share it,
// also across threads (values are made on one and read on another), counting its holders.
class CompoundUnit
{
public:
    CompoundUnit() = default;
    // Keeps the parts whose power is not 0, in order; neither merges nor sorts.
    explicit CompoundUnit(std::vector<UnitPower> parts);
    CompoundUnit(UnitRef unit, std::int64_t power);

    CompoundUnit(const CompoundUnit &other) noexcept
        : block_(other.block_)
    {
        hold();
    }
    CompoundUnit(CompoundUnit &&other) noexcept
        : block_(std::exchange(other.block_, nullptr))
    { }
    CompoundUnit &operator=(const CompoundUnit &other) noexcept
    {
        CompoundUnit copy(other);
        std::swap(block_, copy.block_);
        return *this;
    }
    CompoundUnit &operator=(CompoundUnit &&other) noexcept
    {
        CompoundUnit taken(std::move(other));
        std::swap(block_, taken.block_);
        return *this;
    }
    ~CompoundUnit() { release(); }

    static const CompoundUnit none;

    std::span<const UnitPower> parts() const
    {
        if (!block_)
            return {};
        return {block_->parts(), block_->count};
    }
    bool isNone() const { return block_ == nullptr; }
    // Whether nothing else holds this unit's parts (a unit without parts has none to share).
    // Another holder, on whatever thread, holds them until it lets go, so the answer "yes" stays
    // true for as long as this one holds them alone.
    bool soleHolder() const
    {
        return !block_ || block_->holders.load(std::memory_order_acquire) == 1;
    }
    // The unit when there is exactly one part with power 1.
    const UnitDef *single() const;
    UnitRef singleRef() const;
    Dimension dim() const;
    Calc<double> factor(const ConversionTables &tables) const;
    CompoundUnit power(std::int64_t n) const;
    // Adds each part of `other` to the part of the same unit, or appends it; drops zero powers.
    CompoundUnit multipliedBy(const CompoundUnit &other) const;
    bool containsCurrency() const;
    bool containsOffsetTemperature() const;
    std::string display(bool plural) const;
    std::string description() const { return display(true); }

    // The parts, in order, each equal.
    bool operator==(const CompoundUnit &other) const;

private:
    // The head of a block: how many hold it and how many parts follow it. Never empty: a unit
    // without parts has no block.
    struct alignas(UnitPower) Block
    {
        // Each holder is a CompoundUnit of its own: 2³² of them would take 32 GiB for themselves
        // alone.
        mutable std::atomic<std::uint32_t> holders;
        std::uint32_t count;

        const UnitPower *parts() const { return reinterpret_cast<const UnitPower *>(this + 1); }
    };

    void hold() const
    {
        if (block_)
            block_->holders.fetch_add(1, std::memory_order_relaxed);
    }
    void release();

    const Block *block_ = nullptr;
};

inline const CompoundUnit CompoundUnit::none{};

// The decimal text of n in superscript digits: 12 → "¹²", −2 → "⁻²".
std::string superscript(std::int64_t n);

} // namespace devev
