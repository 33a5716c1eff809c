#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The application's information dictionary, an XML property list ("Contents/Info.plist").
namespace devev::plist {

// The top-level dictionary: each key with its text, or nothing for a value that is not text
// (a number, a date, a nested dictionary...).
using Dictionary = std::map<std::string, std::optional<std::string>>;

// The largest Info.plist read: the application's holds a dozen short texts.
inline constexpr std::size_t largestFile = 1024 * 1024;

// Nothing when the bytes are no XML property list whose top value is a dictionary.
std::optional<Dictionary> parse(std::string_view xml);

// An XML property list of one dictionary of texts, keys in order.
std::string write(const std::map<std::string, std::string> &texts);

} // namespace devev::plist
