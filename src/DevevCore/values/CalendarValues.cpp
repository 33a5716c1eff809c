#include "values/CalendarValues.h"

#include <cmath>

namespace devev {

ClockTime::ClockTime(double seconds, std::int64_t dayOffset)
{
    const double total = static_cast<double>(dayOffset) * 86400.0 + seconds;
    const double days = std::floor(total / 86400.0);
    this->seconds = total - days * 86400.0;
    // Rounding of the subtraction can land exactly on a whole day, or a hair below midnight.
    if (this->seconds < 0)
        this->seconds = 0;
    if (this->seconds >= 86400.0) {
        this->seconds -= 86400.0;
        this->dayOffset = static_cast<std::int64_t>(days) + 1;
    } else {
        this->dayOffset = static_cast<std::int64_t>(days);
    }
}

} // namespace devev
