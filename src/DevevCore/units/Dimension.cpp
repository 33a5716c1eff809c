/*
 * Finds the word for a dimension by comparing its exponents with a fixed list of named dimensions,
 * and falls back to a general phrase when none is equal.
 */
#include "units/Dimension.h"

#include <utility>

namespace devev {

std::string_view Dimension::name() const
{
    static constexpr std::pair<const Dimension *, std::string_view> names[] = {
        {&Dimension::none, "a plain number"},
        {&Dimension::length, "length"},
        {&Dimension::mass, "mass"},
        {&Dimension::time, "time"},
        {&Dimension::temperature, "temperature"},
        {&Dimension::data, "data size"},
        {&Dimension::angle, "angle"},
        {&Dimension::money, "currency"},
        {&Dimension::area, "area"},
        {&Dimension::volume, "volume"},
        {&Dimension::speed, "speed"},
        {&Dimension::acceleration, "acceleration"},
        {&Dimension::frequency, "frequency"},
        {&Dimension::force, "force"},
        {&Dimension::energy, "energy"},
        {&Dimension::power, "power"},
        {&Dimension::pressure, "pressure"},
    };
    for (const auto &[dimension, name] : names) {
        // The exponents alone decide, so a torque, being force times length, is called "energy" as
        // well.
        if (*dimension == *this)
            return name;
    }
    return "a compound unit";
}

} // namespace devev
