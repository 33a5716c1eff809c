/*
 * Turns a computed value into its display text by switching on the value's kind. Quantities go to
 * the overload in QuantityFormatting.cpp, while dates and times ask the formatter cache for an ICU
 * text and fall back to plain numbers when it has none. The constructor brings the settings into
 * range once, so the methods rely on them unchecked. The methods defined here leave the
 * formatter's own fields alone; what changes between calls is the cache, which other formatters
 * may share.
 */
#include "formatting/ResultFormatter.h"

#include "formatting/DateFormats.h"
#include "formatting/DisplayNumber.h"
#include "platform/CalendarSpan.h"
#include "values/CalendarValues.h"

#include <algorithm>
#include <cmath>
#include <unicode/datefmt.h>

namespace devev {

namespace {

// The upper end matches the 13-entry half-step table in DisplayNumber.cpp: 20 becomes 12 and -1
// becomes 0.
int clampedDecimals(int decimals)
{
    return std::clamp(decimals, 0, 12);
}

// Zero switches inch fractions off, and the inch code tests for it before dividing. A setting of
// 10 therefore gives decimals.
int validInchFractions(int denominator)
{
    return denominator == 8 || denominator == 16 || denominator == 32 ? denominator : 0;
}

// Pads by byte count, so 7 gives "07" and 12 stays as it is.
std::string twoDigits(std::int64_t n)
{
    std::string digits = displaynumber::integer(n);
    return digits.size() < 2 ? "0" + digits : digits;
}

} // namespace

// A null cache is replaced by a new one, because the date methods dereference the pointer without
// a test. Passing a shared cache lets ICU formatters outlive this object.
ResultFormatter::ResultFormatter(int maxDecimals, int currencyDecimals, int cryptoDecimals,
                                 int inchFractions, platform::Locale locale,
                                 platform::Calendar calendar,
                                 std::shared_ptr<DateFormatterCache> dateFormatters)
    : maxDecimals_(clampedDecimals(maxDecimals))
    , locale_(std::move(locale))
    , calendar_(std::move(calendar))
    , currencyDecimals_(clampedDecimals(currencyDecimals))
    , cryptoDecimals_(clampedDecimals(cryptoDecimals))
    , inchFractions_(validInchFractions(inchFractions))
    , dateFormatters_(dateFormatters ? std::move(dateFormatters)
                                     : std::make_shared<DateFormatterCache>())
{ }

std::string ResultFormatter::number(double x) const
{
    return displaynumber::number(x, maxDecimals_);
}

// The mantissa keeps one to six decimals before trailing zeros go: a setting of 0 still allows
// one, and 12 allows six.
std::string ResultFormatter::scientific(double x) const
{
    return displaynumber::scientific(x, maxDecimals_);
}

std::string ResultFormatter::format(const Value &value) const
{
    // Each accessor is dereferenced only under its matching kind.
    switch (value.kind()) {
    case Value::Case::quantity:
        return format(*value.quantity());
    case Value::Case::date:
        return dateText(*value.date());
    case Value::Case::clock:
        return clockText(*value.clock());
    case Value::Case::dateTime:
        return dateTimeText(*value.dateTime());
    case Value::Case::zoned:
        return zonedText(*value.zoned());
    case Value::Case::boolean:
        return *value.boolean() ? "true" : "false";
    case Value::Case::text:
        return *value.text();
    }
    return {};
}

// Zero gives an empty text, so callers append the result unconditionally; -1 gives " (−1 day)" and
// 2 gives " (+2 days)".
std::string ResultFormatter::dayShift(std::int64_t days)
{
    if (days == 0)
        return {};
    // Through the unsigned magnitude, so that the most negative shift has digits too.
    const std::uint64_t magnitude
        = days < 0 ? 0 - static_cast<std::uint64_t>(days) : static_cast<std::uint64_t>(days);
    return std::string(" (") + (days >= 1 ? "+" : displaynumber::minusSign)
           + displaynumber::digits(magnitude) + " day" + (magnitude == 1 ? "" : "s") + ")";
}

std::string ResultFormatter::dateText(const CalendarDate &date) const
{
    // Noon is NaN for a day the calendar cannot form, and NaN has no text.
    const Instant noon = date.date(calendar_);
    if (platform::withinCalendarSpan(noon)) {
        if (auto text = dateFormatters_->text(dateformats::Pattern::weekdayDate, locale_, calendar_,
                                              calendar_.timeZone(), noon))
            return *text;
    }
    // A date beyond the calendar's reach still shows its fields, in year-month-day order.
    return displaynumber::integer(date.year) + "-" + twoDigits(date.month) + "-"
           + twoDigits(date.day);
}

std::string ResultFormatter::clockText(const ClockTime &clock) const
{
    // 34200 seconds leaves no remainder and takes the short pattern; 34215 leaves 15 and takes the
    // medium one.
    const bool wholeMinutes = std::fmod(clock.seconds, 60.0) == 0;
    std::optional<std::string> text;
    // Times of day are shown on a fixed reference day, the first of January 2001.
    if (const auto midnight = calendar_.instant({2001, 1, 1, 0, 0, 0})) {
        text = dateFormatters_->text(wholeMinutes ? dateformats::Pattern::shortTime
                                                  : dateformats::Pattern::mediumTime,
                                     locale_, calendar_, calendar_.timeZone(),
                                     Instant(midnight->secondsSince1970 + clock.seconds));
    }
    // The day offset is never added to the instant, so it shows only as this suffix. Without an
    // ICU text, 34215 seconds reads "09:30:15".
    return text.value_or(hms(clock.seconds)) + dayShift(clock.dayOffset);
}

std::string ResultFormatter::dateTimeText(Instant instant) const
{
    // The fallback is the grouped count of seconds since 1970, such as "86,400 s".
    return dateFormatters_
        ->text(dateformats::Pattern::weekdayDateTime, locale_, calendar_, calendar_.timeZone(),
               instant)
        .value_or(number(instant.secondsSince1970) + " s");
}

std::string ResultFormatter::zonedText(const ZonedTime &zoned) const
{
    // Formats in the value's own zone, not the calendar's.
    std::string text
        = dateFormatters_
              ->text(dateformats::Pattern::shortTime, locale_, calendar_, zoned.zone, zoned.date)
              .value_or(number(zoned.date.secondsSince1970) + " s");
    if (!zoned.label.empty())
        text += " " + zoned.label;
    return text + dayShift(zoned.dayShift);
}

} // namespace devev
