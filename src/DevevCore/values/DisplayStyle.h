#pragma once

#include "support/Boxed.h"

#include <string>
#include <vector>

namespace devev {

// How a quantity is shown. Only `mixed` carries data: the unit ids over which the amount is
// split, in order.
struct DisplayStyle
{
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

    Case kind = Case::plain;

    DisplayStyle() = default;
    DisplayStyle(Case kind)
        : kind(kind)
    { }

    static DisplayStyle mixed(std::vector<std::string> unitIds)
    {
        DisplayStyle style(Case::mixed);
        style.mixedUnitIds_ = std::move(unitIds);
        return style;
    }

    const std::vector<std::string> &mixedUnitIds() const
    {
        static const std::vector<std::string> none;
        return mixedUnitIds_ ? *mixedUnitIds_ : none;
    }

    bool operator==(const DisplayStyle &other) const
    {
        return kind == other.kind
               && (kind != Case::mixed || mixedUnitIds() == other.mixedUnitIds());
    }

private:
    // Kept apart: few quantities are shown mixed.
    Boxed<std::vector<std::string>> mixedUnitIds_;
};

} // namespace devev
