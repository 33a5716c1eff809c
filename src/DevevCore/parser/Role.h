#pragma once

#include "parser/Token.h"

#include <cstdint>

namespace devev {

// The syntax role of a stretch of a line, for colouring.
enum class Role : std::uint8_t { number, op, unit, ref, keyword, variable, text, comment, label };

// A range in sheet coordinates (UTF-16) with its role.
struct Highlight
{
    TextRange range;
    Role role = Role::text;

    bool operator==(const Highlight &) const = default;
};

} // namespace devev
