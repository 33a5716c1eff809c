#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace devev {

// How a quantity is shown. Only `mixed` carries data: the unit ids over which the amount is
// split, in order.
//
// One word: a long sheet keeps a quantity a line, and few quantities are shown mixed. The word
// holds the case, or, for a mixed style with its ids, the pointer to the ids kept apart.
class DisplayStyle
{
public:
    enum class Case {
        mixed,
        plain,
        percent,
        factor,
        hex,
        binary,
        octal,
        breakdown,
        hms,
        ungrouped
    };

    DisplayStyle() = default;
    DisplayStyle(Case kind)
        : bits_(caseBits(kind))
    { }
    DisplayStyle(const DisplayStyle &other)
        : bits_(other.ids() ? idsBits(new std::vector<std::string>(*other.ids())) : other.bits_)
    { }
    // A style moved from keeps its case; a mixed one, no ids.
    DisplayStyle(DisplayStyle &&other) noexcept
        : bits_(std::exchange(other.bits_, caseBits(other.kind())))
    { }
    DisplayStyle &operator=(const DisplayStyle &other)
    {
        if (this != &other)
            *this = DisplayStyle(other);
        return *this;
    }
    DisplayStyle &operator=(DisplayStyle &&other) noexcept
    {
        if (this != &other) {
            delete ids();
            bits_ = std::exchange(other.bits_, caseBits(other.kind()));
        }
        return *this;
    }
    ~DisplayStyle() { delete ids(); }

    static DisplayStyle mixed(std::vector<std::string> unitIds)
    {
        DisplayStyle style;
        style.bits_ = idsBits(new std::vector<std::string>(std::move(unitIds)));
        return style;
    }

    Case kind() const
    {
        return (bits_ & caseBit) != 0 ? static_cast<Case>(bits_ >> 1) : Case::mixed;
    }

    const std::vector<std::string> &mixedUnitIds() const
    {
        static const std::vector<std::string> none;
        return ids() ? *ids() : none;
    }

    bool operator==(const DisplayStyle &other) const
    {
        return kind() == other.kind()
               && (kind() != Case::mixed || mixedUnitIds() == other.mixedUnitIds());
    }

private:
    // Set on a case, clear on a pointer to ids (which an allocation's alignment leaves clear).
    static constexpr std::uintptr_t caseBit = 1;
    static_assert(alignof(std::vector<std::string>) > caseBit);

    static std::uintptr_t caseBits(Case kind)
    {
        return (static_cast<std::uintptr_t>(kind) << 1) | caseBit;
    }
    static std::uintptr_t idsBits(std::vector<std::string> *ids)
    {
        return reinterpret_cast<std::uintptr_t>(ids);
    }
    std::vector<std::string> *ids() const
    {
        return (bits_ & caseBit) != 0 ? nullptr
                                      : reinterpret_cast<std::vector<std::string> *>(bits_);
    }

    std::uintptr_t bits_ = caseBits(Case::plain);
};

static_assert(sizeof(DisplayStyle) == sizeof(void *), "a long sheet keeps a quantity a line");

} // namespace devev
