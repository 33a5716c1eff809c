#include "formatting/DisplayNumber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace devev::displaynumber {

namespace {

// A non-negative double as its shortest round-trip decimal digits: the value is
// 0.d₁d₂d₃… × 10^(pointPosition), so `pointPosition` digits stand before the decimal point
// (none, with leading zeros implied after the point, when it is zero or negative).
struct DecimalDigits
{
    std::string digits;
    int pointPosition = 0;
};

DecimalDigits shortestDigits(double magnitude)
{
    // The scientific form ("1.005e+00", "5e-09") states the digits and the exponent apart.
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                            std::chars_format::scientific);
    if (error != std::errc())
        return {"0", 1};
    const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const std::size_t e = text.find('e');
    DecimalDigits result;
    for (char c : text.substr(0, e)) {
        if (c != '.')
            result.digits += c;
    }
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    result.pointPosition = exponent + 1;
    return result;
}

// Adds one unit in the last place of a digit string; true when the carry runs out of its front.
bool incrementDigits(std::string &digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

std::string groupedInThrees(const std::string &digits)
{
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// The positional text of |x| rounded to `maxDecimals` fraction digits, ties away from zero on the
// shortest decimal digits (1.005 → 1.01 with two decimals, although the double lies below 1.005).
std::string positional(double magnitude, int maxDecimals, bool &isZero)
{
    const DecimalDigits decimal = shortestDigits(magnitude);
    const auto &digits = decimal.digits;
    const int point = decimal.pointPosition;

    std::string whole;
    std::string fraction;
    if (point > 0) {
        const auto wholeCount = static_cast<std::size_t>(point);
        whole = digits.substr(0, std::min(wholeCount, digits.size()));
        if (wholeCount > digits.size())
            whole.append(wholeCount - digits.size(), '0');
        else
            fraction = digits.substr(wholeCount);
    } else {
        whole = "0";
        fraction = std::string(static_cast<std::size_t>(-point), '0') + digits;
    }

    const auto kept = static_cast<std::size_t>(maxDecimals);
    if (fraction.size() > kept) {
        const bool roundsUp = fraction[kept] >= '5';
        fraction.resize(kept);
        if (roundsUp && incrementDigits(fraction) && incrementDigits(whole))
            whole.insert(whole.begin(), '1');
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();

    isZero = fraction.empty() && whole.find_first_not_of('0') == std::string::npos;
    std::string text = groupedInThrees(whole);
    if (!fraction.empty())
        text += '.' + fraction;
    return text;
}

constexpr std::array<double, 13> halfSteps{0.5,    0.5e-1, 0.5e-2, 0.5e-3,  0.5e-4,  0.5e-5, 0.5e-6,
                                           0.5e-7, 0.5e-8, 0.5e-9, 0.5e-10, 0.5e-11, 0.5e-12};

} // namespace

std::string withMinusSigns(std::string text)
{
    std::string result;
    result.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '-')
            result += minusSign;
        else
            result += c;
    }
    return result;
}

std::string number(double x, int maxDecimals)
{
    if (std::isnan(x))
        return "not a number";
    if (std::isinf(x))
        return x > 0 ? "∞" : std::string(minusSign) + "∞";
    maxDecimals = std::clamp(maxDecimals, 0, 12);

    const double magnitude = std::fabs(x);
    if (magnitude >= 1e15)
        return scientific(x, maxDecimals);
    // Exponent form only for what is both tiny and would round to nothing at these decimals: with
    // two decimals 0.001 shows as 0, with eight 4.9e−9 keeps its digits.
    if (x != 0 && magnitude < 1e-4 && magnitude < halfSteps[static_cast<std::size_t>(maxDecimals)])
        return scientific(x, maxDecimals);

    bool isZero = false;
    std::string text = positional(magnitude, maxDecimals, isZero);
    if (isZero)
        return "0"; // never "−0"
    return std::signbit(x) ? minusSign + text : text;
}

std::string scientific(double x, int maxDecimals)
{
    if (!std::isfinite(x))
        return number(x, maxDecimals);
    const int mantissaDigits = std::clamp(maxDecimals, 1, 6);
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x,
                                            std::chars_format::scientific, mantissaDigits);
    if (error != std::errc())
        return number(x, maxDecimals);
    const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const std::size_t e = text.find('e');
    std::string mantissa(text.substr(0, e));
    std::string exponent(e == std::string_view::npos ? std::string_view() : text.substr(e + 1));

    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0')
            mantissa.pop_back();
        if (mantissa.back() == '.')
            mantissa.pop_back();
    }
    if (!exponent.empty() && exponent.front() == '+')
        exponent.erase(0, 1);
    while (exponent.size() >= 2 && exponent.front() == '0')
        exponent.erase(0, 1);
    if (exponent.starts_with("-0"))
        exponent.erase(1, 1);
    return withMinusSigns(mantissa + 'e' + exponent);
}

std::string integer(std::int64_t n)
{
    std::array<char, 24> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n);
    (void)error; // 24 characters hold every 64-bit integer
    return withMinusSigns(std::string(buffer.data(), end));
}

std::string digits(std::uint64_t magnitude, int radix)
{
    std::array<char, 65> buffer{}; // 64 binary digits at most
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                            std::clamp(radix, 2, 36));
    (void)error;
    std::string text(buffer.data(), end);
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

} // namespace devev::displaynumber
