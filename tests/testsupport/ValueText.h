/*
 * Turns values and syntax roles into short strings that depend on nothing but the arguments. For a
 * quantity, describe() puts together the number, the unit ids, a suffix for the display style and
 * the list of terms, in that order; the other kinds mostly begin with a word that names them.
 * Callers compare these strings literally, so a changed separator or suffix changes what they must
 * expect.
 */
#pragma once

// Compact texts for values and roles, so that tables of lines and sheets can state what they
// expect: "5.25 ft [5 ft, 3 in]", "68 USD", "0.15 (percent)", "date 2024-6-2".

#include "parser/Role.h"
#include "values/Value.h"

#include <charconv>
#include <string>

namespace devev::testing {

// Twelve significant digits: enough to tell results apart, free of the last-bit noise of
// floating point.
inline std::string number(double value)
{
    // The longest finite result, such as -1.23456789012e-308, takes 19 characters, so the buffer
    // has room to spare and "?" is only a guard. From 1e12 up the general format switches to an
    // exponent: 1e12 gives "1e+12".
    char buffer[64];
    auto [end, error]
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// Keeps the order of parts() and writes a power only when it is not 1: parts kg with power 1 and s
// with power -2 give "kg·s^-2". A unit without parts gives an empty string.
inline std::string unitIds(const CompoundUnit &unit)
{
    std::string text;
    for (const auto &part : unit.parts()) {
        if (!text.empty())
            text += "·";
        text += part.unit->id;
        if (part.power != 1)
            text += "^" + std::to_string(part.power);
    }
    return text;
}

inline std::string describe(const Value &value)
{
    // Each case dereferences only the accessor that belongs to its own kind.
    switch (value.kind()) {
    case Value::Case::quantity: {
        const Quantity &q = *value.quantity();
        std::string text = number(q.value);
        if (!q.unit.isNone())
            text += " " + unitIds(q.unit);
        // The suffix tells apart quantities that are equal in number and unit but shown
        // differently. Plain adds nothing.
        switch (q.style.kind()) {
        case DisplayStyle::Case::plain:
            break;
        case DisplayStyle::Case::mixed: {
            text += " (mixed";
            for (const auto &id : q.style.mixedUnitIds())
                text += " " + id;
            text += ")";
            break;
        }
        case DisplayStyle::Case::percent:
            text += " (percent)";
            break;
        case DisplayStyle::Case::factor:
            text += " (factor)";
            break;
        case DisplayStyle::Case::hex:
            text += " (hex)";
            break;
        case DisplayStyle::Case::binary:
            text += " (binary)";
            break;
        case DisplayStyle::Case::octal:
            text += " (octal)";
            break;
        case DisplayStyle::Case::breakdown:
            text += " (breakdown)";
            break;
        case DisplayStyle::Case::hms:
            text += " (hms)";
            break;
        case DisplayStyle::Case::ungrouped:
            text += " (ungrouped)";
            break;
        }
        // A list that is present but empty still shows as " []", which differs from having no
        // list.
        if (q.terms) {
            text += " [";
            for (std::size_t i = 0; i < q.terms->size(); ++i) {
                const auto &term = (*q.terms)[i];
                text += (i ? ", " : "") + number(term.value) + " " + term.unit->id;
            }
            text += "]";
        }
        return text;
    }
    case Value::Case::date: {
        const CalendarDate &d = *value.date();
        return "date " + std::to_string(d.year) + "-" + std::to_string(d.month) + "-"
               + std::to_string(d.day);
    }
    // The offset is written only when it is not zero: 3600 seconds give "clock 3600", and with an
    // offset of 1 "clock 3600 1".
    case Value::Case::clock: {
        const ClockTime &c = *value.clock();
        return "clock " + number(c.seconds)
               + (c.dayOffset ? " " + std::to_string(c.dayOffset) : "");
    }
    case Value::Case::dateTime:
        // Twelve digits leave two decimals for a present-day count of seconds: 1717581600.123
        // becomes "instant 1717581600.12".
        return "instant " + number(value.dateTime()->secondsSince1970);
    case Value::Case::zoned: {
        const ZonedTime &z = *value.zoned();
        // Unlike the offset of a clock, dayShift is written even when it is 0.
        return "zoned " + number(z.date.secondsSince1970) + " " + z.zone.identifier() + " '"
               + z.label + "' " + std::to_string(z.dayShift);
    }
    case Value::Case::boolean:
        return *value.boolean() ? "true" : "false";
    case Value::Case::text:
        return "text " + *value.text();
    }
    return "?";
}

// The name of a syntax role, as tests write it.
inline std::string roleName(Role role)
{
    switch (role) {
    case Role::number:
        return "number";
    case Role::op:
        return "op";
    case Role::unit:
        return "unit";
    case Role::ref:
        return "ref";
    case Role::keyword:
        return "keyword";
    case Role::variable:
        return "variable";
    case Role::text:
        return "text";
    case Role::comment:
        return "comment";
    case Role::label:
        return "label";
    }
    return "?";
}

} // namespace devev::testing
