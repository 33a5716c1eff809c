#pragma once

#include "platform/HttpFailure.h"

#include <optional>
#include <string>
#include <string_view>

namespace devev {

// Why a rate source delivered no body: either a failure of the HTTP client (`transport` set), or
// an error of the rate sources' own domain "DevevRates", whose code is an HTTP status (0 when
// there was none) and whose description is the text to show.
struct FetchError
{
    static constexpr std::string_view ratesDomain = "DevevRates";

    std::optional<platform::HttpFailure> transport;
    int code = 0;
    std::string description; // may be empty

    // An error of the "DevevRates" domain.
    static FetchError rates(int code, std::string description = {});
    // The error of an answer whose status is not a success: "HTTP 503" (0 without an answer).
    static FetchError httpStatus(int status);
    static FetchError fromTransport(const platform::HttpTransportError &error);

    bool isRatesDomain() const { return !transport.has_value(); }

    // The description, or the generic sentence naming domain and code when there is none.
    std::string localizedDescription() const;

    bool operator==(const FetchError &) const = default;
};

} // namespace devev
