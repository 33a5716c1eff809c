#pragma once

// Rounding of numbers shared by round(), "to 2 dp", "to nearest 5" and "rounded": on doubles only,
// so that no value, however large or not a number, ever meets a cast to an integer type.

#include <cassert>
#include <cmath>

namespace devev::rounding {

enum class Mode { halfAwayFromZero, up, down };

inline double apply(double x, Mode mode)
{
    switch (mode) {
    case Mode::up:
        return std::ceil(x);
    case Mode::down:
        return std::floor(x);
    case Mode::halfAwayFromZero:
        break;
    }
    return std::round(x);
}

// x rounded half away from zero to `places` decimal places (negative places round to tens,
// hundreds, …; fractional places are allowed). Where 10^places leaves the range of doubles the
// answer is the number itself (already finer than asked) or 0 (rounded to a step beyond every
// number), never the NaN that the plain formula would give.
inline double toPlaces(double x, double places)
{
    if (!std::isfinite(x) || std::isnan(places))
        return std::isnan(places) ? places : x;
    const double factor = std::pow(10.0, places);
    if (!std::isfinite(factor))
        return x;
    if (factor == 0)
        return 0;
    const double scaled = x * factor;
    if (!std::isfinite(scaled))
        return x;
    return std::round(scaled) / factor;
}

// step · round(x / step) in the mode; the step must be greater than 0. A step so fine that
// x / step overflows leaves x as it is.
inline double toStep(double x, double step, Mode mode)
{
    assert(step > 0);
    const double steps = x / step;
    if (!std::isfinite(steps))
        return x;
    return apply(steps, mode) * step;
}

} // namespace devev::rounding
