#pragma once

#include "support/Expected.h"

#include <string>

namespace devev {

// The failure of one calculation step: the message shown beside the line, whether the line merely
// ends too early (shown quietly while the user types), and whether units of different dimensions
// met (the sheet then retries the line once with "pt" read as pint).
struct CalcError
{
    std::string message;
    bool incomplete = false;
    bool isDimension = false;

    CalcError() = default;
    explicit CalcError(std::string message, bool incomplete = false, bool isDimension = false)
        : message(std::move(message))
        , incomplete(incomplete)
        , isDimension(isDimension)
    { }

    const std::string &description() const { return message; }

    bool operator==(const CalcError &) const = default;
};

template<class T>
using Calc = Expected<T, CalcError>;

// `return fail("Division by zero");`
inline Unexpected<CalcError> fail(std::string message, bool incomplete = false,
                                  bool isDimension = false)
{
    return Unexpected<CalcError>{CalcError(std::move(message), incomplete, isDimension)};
}

} // namespace devev
