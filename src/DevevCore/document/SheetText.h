#pragma once

#include <string_view>

// Character classes of sheet lines, over UTF-16 code units (every character they name lies in
// the Basic Multilingual Plane).
namespace devev::sheettext {

// Spaces of any width and the tab; not line breaks.
constexpr bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\u00A0' || c == u'\u1680'
           || (c >= u'\u2000' && c <= u'\u200A') || c == u'\u202F' || c == u'\u205F'
           || c == u'\u3000';
}

constexpr bool isLineBreak(char16_t c)
{
    return (c >= u'\n' && c <= u'\r') || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

template<class Predicate>
constexpr std::u16string_view trimmed(std::u16string_view text, Predicate drop)
{
    while (!text.empty() && drop(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && drop(text.back()))
        text.remove_suffix(1);
    return text;
}

constexpr std::u16string_view trimmedBlanks(std::u16string_view text)
{
    return trimmed(text, isBlank);
}

} // namespace devev::sheettext
