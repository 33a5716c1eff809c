/*
 * Checks how calendar dates, clock times and the evaluation context are built from raw input.
 * Dates are validated by a calendar and stand for noon in its zone, which links them to instants
 * in both directions. Clock times fold any number of seconds into one day plus a day offset. The
 * context settles whether dates are read month first, from an explicit value, the calendar's
 * locale or the process's locale, in that order.
 */
#include "testsupport/CalendarTestSupport.h"
#include "values/CalendarValues.h"
#include "values/EvalContext.h"

#include <gtest/gtest.h>
#include <limits>
#include <unicode/locid.h>

using namespace devev;
using namespace devev::calendartest;

// Valid input must come back field for field, and anything else gives one error, "Invalid date".
TEST(CalendarDateMake, AcceptsOnlyRealDays)
{
    const auto cal = calendar("UTC");
    struct Case
    {
        std::int64_t year, month, day;
        bool valid;
    };
    // 1900 is not a leap year and 2000 is. 1500 counts as one because the Julian rule holds before
    // the change of October 1582. Year 0 and negative years are valid, and the 64-bit extremes
    // must be refused rather than wrapped into a plausible date.
    const Case cases[] = {
        {2024, 2, 29, true},
        {2023, 2, 29, false},
        {2023, 4, 31, false},
        {2023, 4, 30, true},
        {2023, 13, 1, false},
        {2023, 0, 1, false},
        {2023, 1, 0, false},
        {2023, 1, -1, false},
        {2023, 12, 31, true},
        {1900, 2, 29, false},
        {2000, 2, 29, true},
        {1500, 2, 29, true},
        {2023, 1, 32, false},
        {0, 1, 1, true},
        {-44, 3, 15, true},
        {1'000'000, 6, 4, true},
        {10'000'000, 1, 1, false},
        {std::numeric_limits<std::int64_t>::max(), 1, 1, false},
        {2023, std::numeric_limits<std::int64_t>::min(), 1, false},
    };
    for (const Case &c : cases) {
        const auto date = CalendarDate::make(c.year, c.month, c.day, cal);
        if (c.valid) {
            ASSERT_TRUE(date) << c.year << "-" << c.month << "-" << c.day;
            EXPECT_EQ(*date, day(c.year, c.month, c.day));
        } else {
            ASSERT_FALSE(date) << c.year << "-" << c.month << "-" << c.day;
            EXPECT_EQ(date.error(), CalcError("Invalid date"));
        }
    }
}

TEST(CalendarDate, StandsForNoonOfItsDayInTheCalendarsZone)
{
    EXPECT_EQ(day(2024, 6, 5).date(calendar("UTC")).secondsSince1970, 1717588800);
    // Tokyo is nine hours ahead of UTC, so its noon comes nine hours earlier.
    EXPECT_EQ(day(2024, 6, 5).date(calendar("Asia/Tokyo")).secondsSince1970, 1717588800 - 9 * 3600);
    // A date built by hand that the calendar cannot form stands for no instant at all.
    EXPECT_TRUE(std::isnan(day(2023, 2, 30).date(calendar("UTC")).secondsSince1970));
}

TEST(CalendarDate, FromAnInstantTakesTheDayInTheCalendarsZone)
{
    const Instant lateEvening(1717621200); // 2024-06-05 21:00 UTC
    // The same instant is 21:00 in UTC, 06:00 on the next day in Tokyo and 14:00 in Los Angeles.
    EXPECT_EQ(*CalendarDate::from(lateEvening, calendar("UTC")), day(2024, 6, 5));
    EXPECT_EQ(*CalendarDate::from(lateEvening, calendar("Asia/Tokyo")), day(2024, 6, 6));
    EXPECT_EQ(*CalendarDate::from(lateEvening, calendar("America/Los_Angeles")), day(2024, 6, 5));
    // Values without a calendar day must give an error, since converting them to integer fields
    // would be undefined.
    for (double seconds : {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), 1e300}) {
        const auto date = CalendarDate::from(Instant(seconds), calendar("UTC"));
        ASSERT_FALSE(date) << seconds;
        EXPECT_EQ(date.error(), CalcError("Date out of range"));
    }
}

TEST(CalendarDate, RoundTripsThroughItsInstant)
{
    const auto cal = calendar("America/New_York");
    // The first two days are New York's daylight-saving changes, where noon lies clear of the
    // shifted hour. 15 October 1582 is the first Gregorian day, and the others cover early,
    // negative and very large years.
    for (const CalendarDate &d : {day(2024, 3, 10), day(2024, 11, 3), day(1582, 10, 15),
                                  day(1, 1, 1), day(-1000, 12, 31), day(5'000'000, 7, 1)}) {
        EXPECT_EQ(*CalendarDate::from(d.date(cal), cal), d) << d.year << "-" << d.month;
    }
}

TEST(ClockTime, NormalisesIntoOneDayAndCarriesWholeDays)
{
    struct Case
    {
        double seconds;
        std::int64_t dayOffset;
        double expectedSeconds;
        std::int64_t expectedOffset;
    };
    // Seconds end up from 0 to below 86400 and whole days move into the offset. For example, −60 s
    // with offset 2 becomes 86340 s with offset 1, and exactly 86400 s becomes 0 s one day later.
    // Fractions of a second survive.
    const Case cases[] = {
        {90000, 0, 3600, 1},    {-60, 2, 86340, 1},
        {-3600, 0, 82800, -1},  {86400, 0, 0, 1},
        {0, 0, 0, 0},           {86399.5, 0, 86399.5, 0},
        {-86400 * 3, 0, 0, -3}, {25 * 3600, 0, 3600, 1},
        {3600, -1, 3600, -1},
    };
    for (const Case &c : cases) {
        const ClockTime clock(c.seconds, c.dayOffset);
        EXPECT_EQ(clock.seconds, c.expectedSeconds) << c.seconds << " " << c.dayOffset;
        EXPECT_EQ(clock.dayOffset, c.expectedOffset) << c.seconds << " " << c.dayOffset;
    }
}

TEST(LocaleIsMonthFirst, FollowsTheLocalesMonthDayPattern)
{
    // The region matters as well as the language: en_US and en_GB give opposite answers.
    EXPECT_TRUE(EvalContext::localeIsMonthFirst(platform::Locale("en_US")));
    EXPECT_FALSE(EvalContext::localeIsMonthFirst(platform::Locale("en_GB")));
    EXPECT_FALSE(EvalContext::localeIsMonthFirst(platform::Locale("de")));
    EXPECT_FALSE(EvalContext::localeIsMonthFirst(platform::Locale("de_DE")));
    EXPECT_TRUE(EvalContext::localeIsMonthFirst(platform::Locale("ja_JP")));
    // Asking again uses the locale's loaded data and answers alike.
    const platform::Locale british("en_GB");
    EXPECT_EQ(british.datePattern("MMdd"), "dd/MM");
    EXPECT_FALSE(EvalContext::localeIsMonthFirst(british));
    EXPECT_FALSE(EvalContext::localeIsMonthFirst(british));
}

TEST(LocaleIsMonthFirst, ReadsTheFirstMonthAndDayLetters)
{
    EXPECT_TRUE(EvalContext::patternIsMonthFirst("MM/dd"));
    EXPECT_FALSE(EvalContext::patternIsMonthFirst("dd.MM."));
    // The first month letter is compared with the first day letter, so later repeats do not count.
    EXPECT_TRUE(EvalContext::patternIsMonthFirst("M-d-d"));
    // A pattern that lacks the month letter, the day letter or both falls back to month first.
    EXPECT_TRUE(EvalContext::patternIsMonthFirst("yyyy"));
    EXPECT_TRUE(EvalContext::patternIsMonthFirst("dd"));
    EXPECT_TRUE(EvalContext::patternIsMonthFirst(""));
}

TEST(EvalContext, MonthFirstDatesTakeTheGivenValueOrTheLocales)
{
    const Instant now(1717581600);
    // An explicit value beats the locale in both directions, and leaving it out lets the locale
    // decide.
    EXPECT_FALSE(EvalContext(calendar("UTC", "en_US"), now, {}, {}, 16, false).monthFirstDates);
    EXPECT_TRUE(EvalContext(calendar("UTC", "en_GB"), now, {}, {}, 16, true).monthFirstDates);
    EXPECT_TRUE(EvalContext(calendar("UTC", "en_US"), now).monthFirstDates);
    EXPECT_FALSE(EvalContext(calendar("UTC", "en_GB"), now).monthFirstDates);

    // Absent rates and prices are accepted, and the German locale still makes dates day first.
    const EvalContext full(calendar("UTC", "de"), now, std::nullopt, std::nullopt, 20);
    EXPECT_EQ(full.emBasePixels, 20);
    EXPECT_EQ(full.now, now);
    EXPECT_FALSE(full.monthFirstDates);
}

// Without a calendar locale the process's locale decides; the test sets that locale itself and
// puts the previous one back.
TEST(EvalContext, WithoutACalendarLocaleTakesTheCurrentLocale)
{
    const icu::Locale previous = icu::Locale::getDefault();
    for (const char *current : {"en_GB", "en_US"}) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(current), status);
        ASSERT_TRUE(U_SUCCESS(status));
        // This calendar has a zone but no locale, so the context has to fall back on the process's
        // locale.
        const platform::Calendar bare(zone("UTC"), std::nullopt);
        // Confirms that the platform's current locale follows the default just set. Otherwise the
        // next check could pass or fail for an unrelated reason.
        EXPECT_EQ(platform::Locale::current().identifier(), current);
        EXPECT_EQ(EvalContext(bare, Instant(0)).monthFirstDates, std::string(current) == "en_US")
            << current;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(previous, status);
}
