#pragma once

#include <optional>
#include <string>
#include <string_view>

// Number text that never depends on the process locale (the app runs with LC_NUMERIC set by Qt).
namespace devev::numbertext {

// Reads the whole text as a double with the C library's text-to-double conversion in the
// "C" locale: an optional sign, then a decimal or "0x" hexadecimal number, "inf", "infinity" or
// "nan". Leading white space or characters left over make it no number.
std::optional<double> parseCDouble(std::string_view text);

// The shortest decimal text that reads back as the same double ("0.1", "1e+300").
std::string shortest(double value);

} // namespace devev::numbertext
