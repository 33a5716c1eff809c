#pragma once

// Compact texts for line outcomes and their roles.

#include "TestSheet.h"
#include "testsupport/ValueText.h"

#include <string>

namespace devev::testing {

inline std::string describe(const LineResult &result)
{
    if (result.error) {
        return "error: " + result.error->message + (result.error->incomplete ? " (incomplete)" : "")
               + (result.error->isDimension ? " (dimension)" : "");
    }
    if (!result.value)
        return "no value";
    return describe(*result.value);
}

// "role@location+length" for every highlight, in order.
inline std::string roles(const LineResult &result)
{
    std::string text;
    for (const auto &h : result.highlights) {
        if (!text.empty())
            text += " ";
        text += roleName(h.role) + "@" + std::to_string(h.range.location) + "+"
                + std::to_string(h.range.length);
    }
    return text;
}

// The role of every highlighted token in order, without the ranges: "unit keyword".
inline std::string roleSequence(const LineResult &result)
{
    std::string text;
    for (const auto &h : result.highlights)
        text += (text.empty() ? "" : " ") + roleName(h.role);
    return text;
}

} // namespace devev::testing
