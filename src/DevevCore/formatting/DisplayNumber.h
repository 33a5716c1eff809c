#pragma once

#include <cstdint>
#include <string>

// The texts of numbers shown to the user. They never follow the process locale: "," groups
// thousands, "." is the decimal point and every minus sign is "−" (U+2212).
namespace devev::displaynumber {

// The minus sign of every displayed number, UTF-8.
inline constexpr const char *minusSign = "\u2212";

// One real as shown beside a line: positional with at most `maxDecimals` fraction digits
// (rounded half away from zero on the shortest decimal form of the double, grouped in threes),
// or the exponent form for magnitudes of 1e15 and above and for magnitudes too small to show;
// "not a number", "∞" and "−∞" for the reals that have no digits.
std::string number(double x, int maxDecimals);

// The exponent form: 1.5e15, 4e−9, with min(max(maxDecimals, 1), 6) mantissa digits before
// trailing zeros are dropped.
std::string scientific(double x, int maxDecimals);

// Decimal digits of an integer, with "−" before a negative one; never grouped.
std::string integer(std::int64_t n);

// The digits of a magnitude in base 2 to 36, letters upper-case: digits(255, 16) is "FF".
std::string digits(std::uint64_t magnitude, int radix = 10);

// Replaces every "-" by "−".
std::string withMinusSigns(std::string text);

} // namespace devev::displaynumber
