#pragma once

#include "values/CalendarValues.h"
#include "values/Quantity.h"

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
    // The zoned times and texts, larger than a quantity and rarer, are kept apart: a long sheet
    // keeps a value a line.
    using Storage = std::variant<Quantity, CalendarDate, ClockTime, Instant, Boxed<ZonedTime>, bool,
                                 Boxed<std::string>>;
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

} // namespace devev
