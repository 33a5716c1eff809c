#pragma once

#include "values/CalendarValues.h"
#include "values/Quantity.h"

#include <optional>
#include <string>
#include <variant>

namespace devev {

// The result of a line: a quantity, a calendar date, a clock time, an instant, a zoned time, a
// true/false answer or a text.
class Value
{
public:
    enum class Case { quantity, date, clock, dateTime, zoned, boolean, text };

    Value(Quantity quantity)
        : storage_(std::move(quantity))
    { }
    Value(CalendarDate date)
        : storage_(date)
    { }
    Value(ClockTime clock)
        : storage_(clock)
    { }
    Value(Instant instant)
        : storage_(instant)
    { }
    Value(ZonedTime zoned)
        : storage_(Boxed<ZonedTime>(std::move(zoned)))
    { }
    static Value fromBool(bool answer) { return Value(Storage(std::in_place_index<5>, answer)); }
    static Value fromText(std::string text)
    {
        return Value(Storage(std::in_place_index<6>, Boxed<std::string>(std::move(text))));
    }

    Case kind() const { return static_cast<Case>(storage_.index()); }
    bool isNumeric() const { return kind() == Case::quantity; }

    // The payload of each case, or null for the other cases.
    const Quantity *quantity() const { return std::get_if<0>(&storage_); }
    const CalendarDate *date() const { return std::get_if<1>(&storage_); }
    const ClockTime *clock() const { return std::get_if<2>(&storage_); }
    const Instant *dateTime() const { return std::get_if<3>(&storage_); }
    const ZonedTime *zoned() const { return unboxed(std::get_if<4>(&storage_)); }
    const bool *boolean() const { return std::get_if<5>(&storage_); }
    const std::string *text() const { return unboxed(std::get_if<6>(&storage_)); }

    bool operator==(const Value &) const = default;

private:
    friend class OptionalValue;
    // No value, in the room of one: only `OptionalValue` makes and reads it.
    struct Absent
    {
        bool operator==(const Absent &) const = default;
    };
    explicit Value(Absent)
        : storage_(std::in_place_index<7>)
    { }
    bool absent() const { return storage_.index() == 7; }

    // The zoned times and texts, larger than a quantity and rarer, are kept apart: a long sheet
    // keeps a value a line.
    using Storage = std::variant<Quantity, CalendarDate, ClockTime, Instant, Boxed<ZonedTime>, bool,
                                 Boxed<std::string>, Absent>;
    template<class T>
    static const T *unboxed(const Boxed<T> *boxed)
    {
        return boxed ? &**boxed : nullptr;
    }
    explicit Value(Storage storage)
        : storage_(std::move(storage))
    { }

    Storage storage_;
};

// A long sheet keeps a value a line in its outcomes: the quantity and the index of what the value
// holds, no more (the larger, rarer kinds are boxed).
static_assert(sizeof(Value) <= 40, "a value grew: a long sheet keeps one a line");

// A value or none, in the room of a value (a long sheet keeps an outcome a line, most with a
// value). Read as a std::optional<Value>.
class OptionalValue
{
public:
    OptionalValue()
        : value_(Value::Absent{})
    { }
    OptionalValue(std::nullopt_t)
        : OptionalValue()
    { }
    OptionalValue(Value value)
        : value_(std::move(value))
    { }
    OptionalValue(std::optional<Value> value)
        : value_(value ? std::move(*value) : Value(Value::Absent{}))
    { }
    OptionalValue &operator=(std::nullopt_t)
    {
        reset();
        return *this;
    }

    bool has_value() const { return !value_.absent(); }
    explicit operator bool() const { return has_value(); }
    const Value &operator*() const { return value_; }
    Value &operator*() { return value_; }
    const Value *operator->() const { return &value_; }
    Value *operator->() { return &value_; }
    void reset() { value_ = Value(Value::Absent{}); }
    // A copy, for what reads a std::optional<Value>.
    operator std::optional<Value>() const
    {
        return has_value() ? std::optional<Value>(value_) : std::nullopt;
    }

    bool operator==(const OptionalValue &) const = default;

private:
    Value value_;
};

} // namespace devev
