#pragma once

#include <memory>
#include <optional>

#include "platform/Locale.h"
#include "platform/TimeZone.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace devev::platform {

// A calendar with its time zone and, optionally, its locale. Each Calendar owns its own ICU
// calendar (copies clone it), so no two owners ever mutate one calendar; creating one from
// scratch is expensive, copying is cheap.
class Calendar
{
public:
    // The Gregorian calendar in the given zone; without a locale, week rules are the root
    // locale's.
    Calendar(TimeZone zone, std::optional<Locale> locale);
    Calendar(const Calendar &other);
    Calendar &operator=(const Calendar &other);
    Calendar(Calendar &&) noexcept;
    Calendar &operator=(Calendar &&) noexcept;
    ~Calendar();

    const TimeZone &timeZone() const { return zone_; }
    const std::optional<Locale> &locale() const { return locale_; }

    // The ICU calendar, for the operations of this platform layer. It is mutable state of this
    // object: callers set it up completely before every use.
    icu::Calendar &icuCalendar() const { return *calendar_; }

private:
    TimeZone zone_;
    std::optional<Locale> locale_;
    std::unique_ptr<icu::Calendar> calendar_;
};

} // namespace devev::platform
