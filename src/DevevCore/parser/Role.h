#pragma once

#include "parser/Token.h"

#include <cstdint>

namespace devev {

// The syntax role of a stretch of a line, for colouring.
enum class Role : std::uint8_t { number, op, unit, ref, keyword, variable, text, comment, label };

// The stretch of a highlight, in 32 bits a count: a long sheet keeps several highlights a line, and
// no sheet the window reads comes near 2^31 UTF-16 units.
struct HighlightRange
{
    std::int32_t location = 0;
    std::int32_t length = 0;

    HighlightRange() = default;
    HighlightRange(std::int64_t location, std::int64_t length)
        : location(static_cast<std::int32_t>(location))
        , length(static_cast<std::int32_t>(length))
    { }
    HighlightRange(const TextRange &range)
        : HighlightRange(range.location, range.length)
    { }

    std::int64_t end() const { return std::int64_t{location} + length; }
    bool operator==(const HighlightRange &) const = default;
};

// A range in sheet coordinates (UTF-16) with its role.
struct Highlight
{
    HighlightRange range;
    Role role = Role::text;

    bool operator==(const Highlight &) const = default;
};

} // namespace devev
