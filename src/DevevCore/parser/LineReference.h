#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace devev {

// The line number of a reference written as one word ("line12" → 12): "line" followed by a
// non-empty run of decimal digits that fits 64 bits. Nothing for any other word.
inline std::optional<std::int64_t> lineReferenceNumber(std::string_view lowerWord)
{
    if (lowerWord.size() <= 4 || !lowerWord.starts_with("line"))
        return std::nullopt;
    std::int64_t n = 0;
    for (char c : lowerWord.substr(4)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        if (n > (INT64_MAX - 9) / 10)
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace devev
