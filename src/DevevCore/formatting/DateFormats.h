#pragma once

#include "platform/Calendar.h"
#include "platform/Locale.h"
#include "platform/TimeZone.h"
#include "support/Instant.h"

#include <memory>
#include <optional>
#include <string>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

// The ICU date formatters behind the date and time texts of answers. Making one costs about a
// millisecond (locale data, pattern generation), so they are kept in a `DateFormatterCache`.
namespace devev::dateformats {

enum class Pattern {
    weekdayDate,     // the localized form of the template "EEE MMMM d y"
    weekdayDateTime, // the localized form of the template "EEE MMM d y jmm"
    shortTime,       // the locale's short time style, without a date
    mediumTime,      // the locale's medium time style (with seconds), without a date
};

// A new formatter in the locale (read with the Gregorian calendar, the calendar the answers use),
// with its own copy of the calendar set to the zone; null when ICU cannot make one.
std::unique_ptr<icu::DateFormat> make(Pattern pattern, const platform::Locale &locale,
                                      const platform::Calendar &calendar,
                                      const platform::TimeZone &zone);

// The text of an instant, UTF-8, with every U+202F NARROW NO-BREAK SPACE (which ICU puts before
// "AM" and "PM") made an ordinary space. Nothing when there is no formatter or the instant is
// not finite or lies beyond the few million years that the calendar can show.
std::optional<std::string> text(const icu::DateFormat *format, Instant instant);

} // namespace devev::dateformats
