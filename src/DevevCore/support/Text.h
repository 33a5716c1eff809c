#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Engine text conventions: texts are UTF-8 `std::string`s, except the texts whose positions the
// editor sees (a sheet's lines and what is lexed from them), which are UTF-16 `std::u16string`s so
// that every range is counted in UTF-16 code units, as the editor counts them.
namespace devev::text {

// Full Unicode lower-casing (root locale); ASCII text takes a fast path.
// The value of an ASCII hexadecimal digit (either case); nothing for any other character.
std::optional<int> hexDigitValue(char c);

// The bytes of a text with every "%XX" escape decoded; nothing when a "%" is not followed by two
// hexadecimal digits.
std::optional<std::string> percentDecoded(std::string_view text);

std::string toLower(std::string_view utf8);
std::string toUpper(std::string_view utf8);

bool isAscii(std::string_view utf8);

// The number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view utf8);

// The first user-perceived character of a text.
std::string_view firstGrapheme(std::string_view utf8);
// The text without its last user-perceived character, and that character.
std::string_view dropLastGrapheme(std::string_view utf8);
std::string_view lastGrapheme(std::string_view utf8);
// The first `count` user-perceived characters (the whole text when it has fewer).
std::string_view leadingGraphemes(std::string_view utf8, std::size_t count);
// The same, or nothing when one of those characters holds more than `maxCodePoints` code points
// (a letter under a million combining accents is one character, and takes minutes to lay out).
std::optional<std::string_view> leadingBoundedGraphemes(std::string_view utf8, std::size_t count,
                                                        std::size_t maxCodePoints);

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

} // namespace devev::text
