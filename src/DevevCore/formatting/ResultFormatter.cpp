#include "formatting/ResultFormatter.h"

#include "formatting/DateFormats.h"
#include "formatting/DisplayNumber.h"

#include <algorithm>
#include <cmath>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>

namespace devev {

namespace {

int clampedDecimals(int decimals)
{
    return std::clamp(decimals, 0, 12);
}

int validInchFractions(int denominator)
{
    return denominator == 8 || denominator == 16 || denominator == 32 ? denominator : 0;
}

// The instant of a wall-clock time on a date in the calendar's zone; nothing for a date the
// calendar cannot hold (a day that does not exist, a year millions of years away).
std::optional<Instant> wallClockInstant(const platform::Calendar &calendar, std::int64_t year,
                                        std::int64_t month, std::int64_t day, int hour)
{
    constexpr std::int64_t yearLimit = 5'000'000;
    if (year < -yearLimit || year > yearLimit || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    icu::Calendar &icuCalendar = calendar.icuCalendar();
    icuCalendar.setLenient(false);
    icuCalendar.clear();
    // The extended year counts on through year 0 (1 BC) into negative years.
    icuCalendar.set(UCAL_EXTENDED_YEAR, static_cast<std::int32_t>(year));
    icuCalendar.set(UCAL_MONTH, static_cast<std::int32_t>(month - 1));
    icuCalendar.set(UCAL_DATE, static_cast<std::int32_t>(day));
    icuCalendar.set(UCAL_HOUR_OF_DAY, hour);
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = icuCalendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Instant(millis / 1000.0);
}

std::string twoDigits(std::int64_t n)
{
    std::string digits = displaynumber::integer(n);
    return digits.size() < 2 ? "0" + digits : digits;
}

} // namespace

ResultFormatter::ResultFormatter(int maxDecimals, int currencyDecimals, int cryptoDecimals,
                                 int inchFractions, platform::Locale locale,
                                 platform::Calendar calendar)
    : maxDecimals_(clampedDecimals(maxDecimals))
    , locale_(std::move(locale))
    , calendar_(std::move(calendar))
    , currencyDecimals_(clampedDecimals(currencyDecimals))
    , cryptoDecimals_(clampedDecimals(cryptoDecimals))
    , inchFractions_(validInchFractions(inchFractions))
{ }

std::string ResultFormatter::number(double x) const
{
    return displaynumber::number(x, maxDecimals_);
}

std::string ResultFormatter::scientific(double x) const
{
    return displaynumber::scientific(x, maxDecimals_);
}

std::string ResultFormatter::format(const Value &value) const
{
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
    const auto noon = wallClockInstant(calendar_, date.year, date.month, date.day, 12);
    if (noon) {
        const auto format = dateformats::shared(dateformats::Pattern::weekdayDate, locale_,
                                                calendar_, calendar_.timeZone());
        if (auto text = dateformats::text(format.get(), *noon))
            return *text;
    }
    // A date beyond the calendar's reach still shows its fields, in year-month-day order.
    return displaynumber::integer(date.year) + "-" + twoDigits(date.month) + "-"
           + twoDigits(date.day);
}

std::string ResultFormatter::clockText(const ClockTime &clock) const
{
    const bool wholeMinutes = std::fmod(clock.seconds, 60.0) == 0;
    std::optional<std::string> text;
    // Times of day are shown on a fixed reference day, the first of January 2001.
    if (const auto midnight = wallClockInstant(calendar_, 2001, 1, 1, 0)) {
        const auto format = dateformats::shared(wholeMinutes ? dateformats::Pattern::shortTime
                                                             : dateformats::Pattern::mediumTime,
                                                locale_, calendar_, calendar_.timeZone());
        text = dateformats::text(format.get(), Instant(midnight->secondsSince1970 + clock.seconds));
    }
    return text.value_or(hms(clock.seconds)) + dayShift(clock.dayOffset);
}

std::string ResultFormatter::dateTimeText(Instant instant) const
{
    const auto format = dateformats::shared(dateformats::Pattern::weekdayDateTime, locale_,
                                            calendar_, calendar_.timeZone());
    return dateformats::text(format.get(), instant)
        .value_or(number(instant.secondsSince1970) + " s");
}

std::string ResultFormatter::zonedText(const ZonedTime &zoned) const
{
    const auto format
        = dateformats::shared(dateformats::Pattern::shortTime, locale_, calendar_, zoned.zone);
    std::string text = dateformats::text(format.get(), zoned.date)
                           .value_or(number(zoned.date.secondsSince1970) + " s");
    if (!zoned.label.empty())
        text += " " + zoned.label;
    return text + dayShift(zoned.dayShift);
}

} // namespace devev
