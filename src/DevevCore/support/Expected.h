#pragma once

#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace devev {

// The failure side of an Expected; made with `fail(error)` at the point of failure.
template<class E>
struct Unexpected
{
    explicit Unexpected(E error)
        : error(std::move(error))
    { }

    E error;
};

template<class E>
Unexpected(E) -> Unexpected<E>;

// `return fail(UpdateError::file(...));`: the one spelling of a failure, for any error type.
// A failure given as text is a calculation's (support/CalcError.h).
template<class E>
requires(!std::is_convertible_v<E, std::string_view>)
    Unexpected<std::remove_cvref_t<E>> fail(E &&error)
{
    return Unexpected<std::remove_cvref_t<E>>{std::forward<E>(error)};
}

template<class T>
inline constexpr bool isUnexpected = false;
template<class E>
inline constexpr bool isUnexpected<Unexpected<E>> = true;

// A value or an error: the engine's calculation steps return their failures as values, never as
// exceptions (a failing line shows its message and the lines below it go on).
template<class T, class E>
class [[nodiscard]] Expected
{
public:
    // Anything a T can be made from: a Quantity where a Value is expected, a Value where an
    // optional Value is expected.
    template<class U = T>
    requires(
        !std::is_same_v<
            std::remove_cvref_t<U>,
            Expected> && !isUnexpected<std::remove_cvref_t<U>> && std::is_constructible_v<T, U &&>)
        Expected(U &&value)
        : storage_(std::in_place_index<0>, std::forward<U>(value))
    { }
    template<class U>
    Expected(Unexpected<U> failure)
        : storage_(std::in_place_index<1>, std::move(failure.error))
    { }

    bool hasValue() const { return storage_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T &value() & { return std::get<0>(storage_); }
    const T &value() const & { return std::get<0>(storage_); }
    T &&value() && { return std::get<0>(std::move(storage_)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    E &error() & { return std::get<1>(storage_); }
    const E &error() const & { return std::get<1>(storage_); }
    E &&error() && { return std::get<1>(std::move(storage_)); }

    // The failure as an Unexpected, to pass it on unchanged: `return result.failure();`.
    Unexpected<E> failure() const & { return Unexpected<E>{error()}; }
    Unexpected<E> failure() && { return Unexpected<E>{std::move(*this).error()}; }

private:
    std::variant<T, E> storage_;
};

} // namespace devev
