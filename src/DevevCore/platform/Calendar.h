#pragma once

#include "platform/CalendarSpan.h"
#include "platform/Locale.h"
#include "platform/TimeZone.h"
#include "support/Instant.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace devev::platform {

// A wall-clock date and time to form an instant from. Months count from 1; years count on
// through year 0 (1 BC) into negative years.
struct DateComponents
{
    std::int64_t year = 1970;
    std::int64_t month = 1;
    std::int64_t day = 1;
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    double second = 0;
};

// What the calendar reads from an instant in its zone. Weekdays count 1 = Sunday … 7 = Saturday.
struct InstantFields
{
    std::int64_t year = 1970;
    int month = 1;
    int day = 1;
    int weekday = 1;
    int hour = 0;
    int minute = 0;
    double second = 0;
};

enum class CalendarUnit { day, month, year };

// The Gregorian calendar (Julian before October 1582, as the platform counts it) in a time zone,
// with, optionally, a locale for its week rules and names. Every operation answers nothing when
// its input is not finite, lies outside `maxInstantSeconds` or names no real day, and when its
// result would leave that span: the calendar never clamps or wraps.
//
// Each Calendar owns its own ICU calendars, used as scratch space by the operations; copies clone
// them (a few tenths of a microsecond), so a Calendar and its copies never share mutable state,
// but one Calendar must not be used by two threads at once. Making one from scratch costs a few
// microseconds (much more the first time in a process); copying is the cheap way to get another.
// No operation makes an ICU calendar or formatter: each costs one or two ICU field computations.
class Calendar
{
public:
    // Without a locale, week rules are the root locale's and names are English (en_US).
    Calendar(TimeZone zone, std::optional<Locale> locale);
    Calendar(const Calendar &other);
    Calendar &operator=(const Calendar &other);
    Calendar(Calendar &&) noexcept;
    Calendar &operator=(Calendar &&) noexcept;
    ~Calendar();

    const TimeZone &timeZone() const { return zone_; }
    const std::optional<Locale> &locale() const { return locale_; }

    // A copy of this calendar, same locale, in another zone.
    Calendar withTimeZone(TimeZone zone) const;

    // The instant of a wall-clock time. Nothing for a month outside 1…12, a day outside the
    // month, an hour outside 0…23, a minute outside 0…59 or a second outside [0, 60). A time that
    // a daylight-saving change skips moves forward by the change (2:30 becomes 3:30).
    std::optional<Instant> instant(const DateComponents &components) const;

    std::optional<InstantFields> fields(Instant instant) const;

    // The number of days of the month that holds the instant.
    std::optional<std::int64_t> daysInMonth(Instant instant) const;

    // The instant moved by whole days, months or years on the calendar, keeping the wall-clock
    // time; a day that the target month lacks becomes its last day (31 January + 1 month is
    // 28 February).
    std::optional<Instant> adding(CalendarUnit unit, std::int64_t amount, Instant instant) const;

    // Whole days, months or years from one instant to the other as the calendar counts them:
    // negative when `to` is earlier, and never a unit that is not complete (from 23:00 to 01:00
    // two days later is 1 day).
    std::optional<std::int64_t> difference(CalendarUnit unit, Instant from, Instant to) const;

    // The first moment of the instant's day (later than midnight where a daylight-saving change
    // skips midnight).
    std::optional<Instant> startOfDay(Instant instant) const;

    // Whether the instant lies in the weekend of the calendar's locale (Saturday and Sunday for
    // most locales; Friday and Saturday for he_IL; Sunday alone for en_IN).
    std::optional<bool> isWeekend(Instant instant) const;

    // The same weekend rule by weekday (1 = Sunday … 7 = Saturday), taken at noon, and the number
    // of working days in a week; for arithmetic over many weeks at once.
    bool isWeekendDay(int weekday) const;
    int workingDaysPerWeek() const;

    // The ISO 8601 week of the year (weeks start on Monday; week 1 holds the year's first
    // Thursday) of the instant's day in this calendar's zone.
    std::optional<std::int64_t> isoWeekOfYear(Instant instant) const;

    // The full weekday name of the instant's day in the calendar's locale ("Tuesday").
    std::optional<std::string> weekdayName(Instant instant) const;

    // The ICU calendar, for platform code that needs ICU itself (date formatters). It is scratch
    // space of this object: callers set it up completely before every use.
    icu::Calendar &icuCalendar() const { return *calendar_; }

private:
    void computeWeekend();
    std::optional<InstantFields> computeFields(Instant instant) const;
    std::optional<Instant> computeAdding(CalendarUnit unit, std::int64_t amount,
                                         Instant instant) const;
    std::optional<std::int64_t> computeDifference(CalendarUnit unit, Instant from,
                                                  Instant to) const;

    // Answers of `instant`, `fields`, `adding` and `difference` already worked out, by their
    // inputs: a sheet asks for the same days again and again, and each answer costs an ICU field
    // computation. Made on first use; a copy starts without one (`withTimeZone` changes what the
    // answers are).
    struct Memo;
    // Null for the first questions of a calendar: see `unmemoizedQuestions`.
    Memo *memo() const;
    static constexpr std::uint32_t unmemoizedQuestions = 16;
    mutable std::unique_ptr<Memo> memo_;
    mutable std::uint32_t asked_ = 0;

    TimeZone zone_;
    std::optional<Locale> locale_;
    // The locale of names: the calendar's own, or en_US when it has none.
    Locale namesLocale_;
    std::unique_ptr<icu::Calendar> calendar_;
    std::unique_ptr<icu::Calendar> isoCalendar_;
    // Indexed by weekday, 1 = Sunday … 7 = Saturday; index 0 unused.
    std::array<bool, 8> weekend_{};
};

} // namespace devev::platform
