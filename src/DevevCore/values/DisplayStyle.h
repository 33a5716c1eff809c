#pragma once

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
    std::vector<std::string> mixedUnitIds;

    DisplayStyle() = default;
    DisplayStyle(Case kind)
        : kind(kind)
    { }

    static DisplayStyle mixed(std::vector<std::string> unitIds)
    {
        DisplayStyle style(Case::mixed);
        style.mixedUnitIds = std::move(unitIds);
        return style;
    }

    bool operator==(const DisplayStyle &other) const
    {
        return kind == other.kind && (kind != Case::mixed || mixedUnitIds == other.mixedUnitIds);
    }
};

} // namespace devev
