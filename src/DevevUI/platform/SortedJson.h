#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// JSON text laid out the way the Foundation encoder writes it with sorted keys, so that the files
// this application writes stay byte for byte what the former product wrote:
// - keys in byte order (for the application's keys the same as the encoder's order);
// - pretty form: two spaces per level, `"key" : value`, one member or element per line, an empty
//   array or object as the bracket, an empty line and the closing bracket, no final line break;
// - compact form: no white space at all;
// - "/" written as "\/", the control characters as \b \f \n \r \t or \u00xx, everything else as
//   UTF-8;
// - reals in their shortest round-trip digits, without a trailing ".0", in exponent form
//   ("1e-05", "1.8014398509481985e+16") below 0.0001 and above 2^54.
namespace devev::platform {

enum class JsonLayout { compact, pretty };

// Nothing when the value holds a number that is not finite or nests deeper than 512 levels.
std::optional<std::string> writeSortedJson(const nlohmann::json &value, JsonLayout layout);

// A real as writeSortedJson writes it, for a writer that lays out records of its own in the same
// form without building a JSON value first (strings: json::appendQuoted with the slash escaped);
// false when it is not finite.
bool appendSortedJsonReal(std::string &out, double value);

// Removes from an object every member that keeps writeSortedJson from writing it (a number that is
// not finite, nesting past the limit); true when it removed any.
bool dropUnwritableMembers(nlohmann::json &object);

} // namespace devev::platform
