/*
 * Builds the errors of a rate fetch and the text shown for them. A set `transport` marks a client
 * failure, whose code is 0.
 */
#include "rates/FetchError.h"

#include <array>
#include <charconv>

namespace devev {

namespace {

// 16 characters hold any 32-bit int, at most 11 with the sign, so the conversion cannot fail.
std::string decimal(int value)
{
    std::array<char, 16> digits{};
    auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    (void)error;
    return std::string(digits.data(), end);
}

} // namespace

FetchError FetchError::rates(int code, std::string description)
{
    return FetchError{std::nullopt, code, std::move(description)};
}

FetchError FetchError::httpStatus(int status)
{
    // 503 gives code 503 and "HTTP 503".
    return rates(status, "HTTP " + decimal(status));
}

FetchError FetchError::fromTransport(const platform::HttpTransportError &error)
{
    return FetchError{error.kind, 0, error.message};
}

std::string FetchError::localizedDescription() const
{
    if (!description.empty())
        return description;
    const std::string domain = isRatesDomain() ? std::string(ratesDomain) : "HTTP client";
    return "The operation couldn\u2019t be completed. (" + domain + " error " + decimal(code)
           + ".)";
}

} // namespace devev
