#pragma once

#include "support/CalcError.h"
#include "values/Value.h"

#include <optional>
#include <variant>

namespace devev {

// The failure that says a line has nothing to show (an "if" whose condition is false and that has
// no "else", a line of prose): the driver turns it into an absent result.
struct NoValue
{
    bool operator==(const NoValue &) const = default;
};

// How a parsing rule fails: with the message shown beside the line, or with NoValue.
using ParseFailure = std::variant<CalcError, NoValue>;

template<class T>
using Parse = Expected<T, ParseFailure>;

// A rule that may not apply: a value, nothing (the tokens go back to the caller), or a failure.
using MaybeValue = Parse<std::optional<Value>>;

inline Unexpected<ParseFailure> noValue()
{
    return Unexpected<ParseFailure>{NoValue{}};
}

inline bool isNoValue(const ParseFailure &failure)
{
    return std::holds_alternative<NoValue>(failure);
}

} // namespace devev

// Evaluates `expr` (an Expected); on failure returns the failure from the enclosing function,
// otherwise binds the value to `name`.
#define DEVEV_TRY(name, expr) \
    auto name##Attempt_ = (expr); \
    if (!name##Attempt_) \
        return std::move(name##Attempt_).failure(); \
    auto name = std::move(*name##Attempt_)

// Evaluates `expr` for its failure only.
#define DEVEV_CHECK(expr) \
    do { \
        auto checkAttempt_ = (expr); \
        if (!checkAttempt_) \
            return std::move(checkAttempt_).failure(); \
    } while (false)
