/*
 * Tests a calendar that turns date components into instants and back, adds and counts days, months
 * and years, and tells weeks, weekends and weekday names for a zone and locale. Many cases build
 * an instant from wall-clock components with at(), run one operation and read the fields back in
 * the same zone. The day difference is compared with ICU's own count, and a calendar asked
 * repeatedly is compared with fresh ones. A refused input gives an empty optional, so the range
 * tests check for a missing value.
 */
#include "platform/Calendar.h"
#include "testsupport/CalendarTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <unicode/calendar.h>

using namespace devev;
using namespace devev::calendartest;
using platform::CalendarUnit;
using platform::DateComponents;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A refused date is recorded as a failure and gives NaN. NaN equals nothing, so the caller's
// comparison fails as well, and no empty optional is dereferenced.
double at(const platform::Calendar &cal, DateComponents components)
{
    const auto instant = cal.instant(components);
    EXPECT_TRUE(instant.has_value());
    return instant ? instant->secondsSince1970 : notANumber;
}

} // namespace

TEST(PlatformCalendar, FormsInstantsInItsZoneAndReadsThemBack)
{
    const auto utc = calendar("UTC");
    EXPECT_EQ(at(utc, {2024, 6, 5, 10, 0, 0}), 1717581600);
    EXPECT_EQ(at(utc, {1970, 1, 1, 0, 0, 0.25}), 0.25);

    // Tokyo is nine hours ahead, so 19:00 there is the same instant as 10:00 UTC above.
    const auto tokyo = calendar("Asia/Tokyo");
    EXPECT_EQ(at(tokyo, {2024, 6, 5, 19, 0, 0}), 1717581600);

    // The half second must survive in the seconds field. Weekdays count from 1 for Sunday, which
    // makes Wednesday 4.
    const auto fields = tokyo.fields(Instant(1717581600.5));
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->year, 2024);
    EXPECT_EQ(fields->month, 6);
    EXPECT_EQ(fields->day, 5);
    EXPECT_EQ(fields->weekday, 4); // Wednesday
    EXPECT_EQ(fields->hour, 19);
    EXPECT_EQ(fields->minute, 0);
    EXPECT_DOUBLE_EQ(fields->second, 0.5);
}

// There is a year 0 between 1 and -1, so five years before year 0 is year -5, with no jump at the
// change of era.
TEST(PlatformCalendar, YearsCountOnThroughYearZero)
{
    const auto utc = calendar("UTC");
    const double yearZero = at(utc, {0, 3, 1, 12, 0, 0});
    const auto back = utc.fields(Instant(yearZero));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->year, 0);
    const auto earlier = utc.adding(CalendarUnit::year, -5, Instant(yearZero));
    ASSERT_TRUE(earlier);
    EXPECT_EQ(utc.fields(*earlier)->year, -5);
}

TEST(PlatformCalendar, RefusesComponentsThatNameNoRealTime)
{
    const auto cal = calendar("UTC");
    // Nothing is carried over into the next field: 31 April does not become 1 May, and hour 24 is
    // not the next midnight. The last three rows are valid dates in years too far away; year
    // 5,800,000 lies about 1.83e14 seconds after 1970.
    const DateComponents refused[] = {
        {2023, 2, 29, 12, 0, 0},         {2023, 4, 31, 12, 0, 0},
        {2023, 13, 1, 12, 0, 0},         {2023, 0, 1, 12, 0, 0},
        {2023, 1, 0, 12, 0, 0},          {2023, 1, 1, 24, 0, 0},
        {2023, 1, 1, 12, 60, 0},         {2023, 1, 1, 12, 0, 60},
        {2023, 1, 1, 12, 0, -1},         {2023, 1, 1, 12, 0, notANumber},
        {2'000'000'000, 1, 1, 12, 0, 0}, {-2'000'000'000, 1, 1, 12, 0, 0},
        {5'800'000, 1, 1, 12, 0, 0},
    };
    for (const auto &c : refused) {
        EXPECT_FALSE(cal.instant(c)) << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                     << ":" << c.minute << ":" << c.second;
    }
    EXPECT_TRUE(cal.instant({2024, 2, 29, 12, 0, 0}));
    // The Julian leap rule holds before the Gregorian reform.
    EXPECT_TRUE(cal.instant({1500, 2, 29, 12, 0, 0}));
    // 1700 comes after the reform of 1582 and is divisible by 100 but not by 400, so it has no
    // leap day.
    EXPECT_FALSE(cal.instant({1700, 2, 29, 12, 0, 0}));
}

TEST(PlatformCalendar, ATimeSkippedByDaylightSavingMovesForward)
{
    const auto newYork = calendar("America/New_York");
    // 10 March 2024: 2:00 EST jumps to 3:00 EDT; 2:30 reads as 3:30 EDT.
    EXPECT_EQ(at(newYork, {2024, 3, 10, 2, 30, 0}), at(newYork, {2024, 3, 10, 3, 30, 0}));
    // 3:30 EDT is 7:30 UTC, four hours ahead of the New York clock.
    EXPECT_EQ(at(newYork, {2024, 3, 10, 3, 30, 0}), 1710055800);
}

TEST(PlatformCalendar, RefusesInstantsOutsideItsSpan)
{
    const auto cal = calendar("UTC");
    // The limit lies between 1.79e14 and 1.81e14 seconds on either side of 1970. Each operation is
    // asked separately, because each has to refuse such an instant itself.
    for (double seconds : {notANumber, infinity, -infinity, 1e300, 1.81e14, -1.81e14}) {
        const Instant instant(seconds);
        EXPECT_FALSE(cal.fields(instant)) << seconds;
        EXPECT_FALSE(cal.adding(CalendarUnit::day, 1, instant)) << seconds;
        EXPECT_FALSE(cal.startOfDay(instant)) << seconds;
        EXPECT_FALSE(cal.isWeekend(instant)) << seconds;
        EXPECT_FALSE(cal.isoWeekOfYear(instant)) << seconds;
        EXPECT_FALSE(cal.weekdayName(instant)) << seconds;
        EXPECT_FALSE(cal.difference(CalendarUnit::day, Instant(0), instant)) << seconds;
        EXPECT_FALSE(cal.timeZone().secondsFromUTC(instant)) << seconds;
    }
    EXPECT_TRUE(cal.fields(Instant(1.79e14)));
    EXPECT_TRUE(cal.fields(Instant(-1.79e14)));
}

TEST(PlatformCalendar, AddingNeverWrapsOrClamps)
{
    const auto cal = calendar("UTC");
    const Instant start(1717581600);
    // ICU itself wraps these to the wrong side of year 0 or clamps them without an error.
    EXPECT_FALSE(cal.adding(CalendarUnit::year, 6'000'000, start));
    EXPECT_FALSE(cal.adding(CalendarUnit::year, 2'000'000'000, start));
    // The extremes of the 64-bit type show that the amount is checked before any arithmetic on it
    // could overflow.
    EXPECT_FALSE(cal.adding(CalendarUnit::year, std::numeric_limits<std::int64_t>::max(), start));
    EXPECT_FALSE(cal.adding(CalendarUnit::month, std::numeric_limits<std::int64_t>::min(), start));
    // 69 million months fit in 32 bits, so here it is the date reached, 5.75 million years ahead,
    // that is out of range.
    EXPECT_FALSE(cal.adding(CalendarUnit::month, 12 * 5'750'000LL, start));
    // 3e9 days are about 2.6e14 seconds, past the end of the span.
    EXPECT_FALSE(cal.adding(CalendarUnit::day, 3'000'000'000LL, start));
    EXPECT_FALSE(cal.adding(CalendarUnit::day, std::numeric_limits<std::int64_t>::max(), start));

    const auto farYears = cal.adding(CalendarUnit::year, 5'000'000, start);
    ASSERT_TRUE(farYears);
    EXPECT_EQ(cal.fields(*farYears)->year, 5'002'024);
    // Days beyond ICU's 32-bit steps still add up exactly.
    const auto farBack = cal.adding(CalendarUnit::day, -2'000'000'000, start);
    ASSERT_TRUE(farBack);
    // The first step lands about 1.73e14 seconds back, still inside the span, which leaves room
    // for a forward step too large for 32 bits. Together they are 1.5e9 days after the start.
    const auto farForward = cal.adding(CalendarUnit::day, 3'500'000'000LL, *farBack);
    ASSERT_TRUE(farForward);
    EXPECT_EQ(farForward->secondsSince1970, 1717581600 + 1'500'000'000.0 * 86400);
}

TEST(PlatformCalendar, AddingMonthsTakesTheLastDayOfAShortMonth)
{
    const auto cal = calendar("Europe/Paris");
    // 31 January plus a month is 28 February, not 3 March, and the time of day stays at noon.
    const Instant jan31(at(cal, {2023, 1, 31, 12, 0, 0}));
    const auto feb = cal.fields(*cal.adding(CalendarUnit::month, 1, jan31));
    EXPECT_EQ(feb->month, 2);
    EXPECT_EQ(feb->day, 28);
    EXPECT_EQ(feb->hour, 12);
    // The same holds for years: 2025 has no 29 February, so the day falls back to the 28th.
    const Instant leapDay(at(cal, {2024, 2, 29, 12, 0, 0}));
    const auto nextYear = cal.fields(*cal.adding(CalendarUnit::year, 1, leapDay));
    EXPECT_EQ(nextYear->month, 2);
    EXPECT_EQ(nextYear->day, 28);
}

TEST(PlatformCalendar, AddingDaysKeepsTheWallClockTimeAcrossDaylightSaving)
{
    const auto paris = calendar("Europe/Paris");
    const Instant before(at(paris, {2024, 3, 30, 12, 0, 0}));
    const auto after = paris.adding(CalendarUnit::day, 1, before);
    ASSERT_TRUE(after);
    // Paris moved its clocks forward on 31 March 2024, so noon to noon is 23 hours. Adding 86400
    // seconds instead would read 13:00.
    EXPECT_EQ(after->secondsSince1970 - before.secondsSince1970, 23 * 3600);
    EXPECT_EQ(paris.fields(*after)->hour, 12);
}

TEST(PlatformCalendar, DaysInMonth)
{
    const auto cal = calendar("UTC");
    struct Case
    {
        std::int64_t year, month, days;
    };
    // 1900 and 2000 show the Gregorian century rule, while 1500 is still a Julian leap year with
    // 29 days in February.
    for (const Case &c :
         {Case{2023, 2, 28}, Case{2024, 2, 29}, Case{1900, 2, 28}, Case{2000, 2, 29},
          Case{1500, 2, 29}, Case{2023, 4, 30}, Case{2023, 12, 31}}) {
        EXPECT_EQ(cal.daysInMonth(Instant(at(cal, {c.year, c.month, 1, 12, 0, 0}))), c.days)
            << c.year << "-" << c.month;
    }
}

// The day difference is worked out from the two local dates; ICU's own step-by-step count is
// the reference it must agree with, in a zone with daylight saving and at awkward times of day.
TEST(PlatformCalendar, DayDifferenceAgreesWithTheCalendarsOwnCount)
{
    const auto cal = calendar("America/New_York");
    // The seed is fixed so that a failing pair turns up again on the next run.
    std::mt19937_64 random(20240605);
    // Up to 3e8 seconds is about nine and a half years to either side. Divided by 1e4 below, it is
    // at most 30000 seconds, a little over eight hours, so pairs fall on both sides of a local
    // midnight.
    std::uniform_real_distribution<double> spread(-3e8, 3e8);
    std::uniform_int_distribution<int> hour(0, 23);
    // A clone has the same zone and rules, and can be moved about without touching the calendar
    // under test.
    std::unique_ptr<icu::Calendar> reference(cal.icuCalendar().clone());
    for (int i = 0; i < 2000; ++i) {
        const Instant from(1.7e9 + spread(random));
        // Half the pairs lie within a few days of each other, around the hours DST moves.
        const Instant to = i % 2 == 0 ? Instant(from.secondsSince1970 + spread(random) / 1e4)
                                      : Instant(from.secondsSince1970 + (hour(random) - 12) * 3600.0
                                                + 86400.0 * (i % 9));
        UErrorCode status = U_ZERO_ERROR;
        reference->setLenient(true);
        // fieldDifference moves the calendar towards the target as it counts, so the start has to
        // be set again for each pair. ICU counts in milliseconds.
        reference->setTime(std::floor(from.secondsSince1970 * 1000), status);
        const std::int32_t expected
            = reference->fieldDifference(std::floor(to.secondsSince1970 * 1000), UCAL_DATE, status);
        ASSERT_TRUE(U_SUCCESS(status));
        EXPECT_EQ(cal.difference(CalendarUnit::day, from, to), expected)
            << std::fixed << from.secondsSince1970 << " → " << to.secondsSince1970;
    }
}

TEST(PlatformCalendar, MonthAndYearDifferencesCountWholeUnits)
{
    const auto cal = calendar("UTC");
    const Instant jan31(at(cal, {2023, 1, 31, 12, 0, 0}));
    const Instant feb28(at(cal, {2023, 2, 28, 12, 0, 0}));
    const Instant mar31(at(cal, {2023, 3, 31, 12, 0, 0}));
    // As the calendar counts: 31 January + 1 month is 28 February, so that is a whole month.
    EXPECT_EQ(cal.difference(CalendarUnit::month, jan31, feb28), 1);
    // One second before noon on the 28th the month is not yet complete, so it does not count.
    EXPECT_EQ(cal.difference(CalendarUnit::month, jan31, Instant(feb28.secondsSince1970 - 1)), 0);
    EXPECT_EQ(cal.difference(CalendarUnit::month, jan31, mar31), 2);
    // Going backwards gives the same count with a negative sign.
    EXPECT_EQ(cal.difference(CalendarUnit::month, mar31, jan31), -2);
    // 30 January 2025 is a day short of two years, so only one whole year counts.
    EXPECT_EQ(cal.difference(CalendarUnit::year, jan31, Instant(at(cal, {2025, 1, 30, 12, 0, 0}))),
              1);
    // 28 days to the end of February and 31 more in March make 59.
    EXPECT_EQ(cal.difference(CalendarUnit::day, jan31, mar31), 59);
}

TEST(PlatformCalendar, StartOfDayIsTheFirstMomentOfTheLocalDay)
{
    const auto tokyo = calendar("Asia/Tokyo");
    // The instant is 19:00 in Tokyo, so the day began 19 hours earlier, at 15:00 UTC on 4 June.
    EXPECT_EQ(tokyo.startOfDay(Instant(1717581600))->secondsSince1970,
              at(tokyo, {2024, 6, 5, 0, 0, 0}));
    // São Paulo skipped midnight on 4 November 2018: the day began at 1:00.
    const auto saoPaulo = calendar("America/Sao_Paulo");
    const Instant noon(at(saoPaulo, {2018, 11, 4, 12, 0, 0}));
    const auto start = saoPaulo.startOfDay(noon);
    ASSERT_TRUE(start);
    // Hour 1 on the same day is expected: taking twelve hours off noon would land on 3 November.
    const auto fields = saoPaulo.fields(*start);
    EXPECT_EQ(fields->day, 4);
    EXPECT_EQ(fields->hour, 1);
    EXPECT_EQ(fields->minute, 0);
}

TEST(PlatformCalendar, WeekendFollowsTheLocale)
{
    struct Case
    {
        const char *locale;
        // Index 0 is a filler, so that weekday numbers can be used as indexes directly.
        std::array<bool, 8> weekend; // index 1 = Sunday … 7 = Saturday
        // Seven less the weekend days: 5 where two days are free, 6 for en_IN with only Sunday.
        int workingDays;
    };
    const Case cases[] = {
        {"en_US", {false, true, false, false, false, false, false, true}, 5},
        {"he_IL", {false, false, false, false, false, false, true, true}, 5},
        {"en_IN", {false, true, false, false, false, false, false, false}, 6},
    };
    for (const Case &c : cases) {
        const auto cal = calendar("UTC", c.locale);
        EXPECT_EQ(cal.workingDaysPerWeek(), c.workingDays) << c.locale;
        for (int weekday = 1; weekday <= 7; ++weekday) {
            EXPECT_EQ(cal.isWeekendDay(weekday), c.weekend[weekday]) << c.locale << weekday;
            // 7 January 2024 was a Sunday.
            const Instant noon(at(cal, {2024, 1, 6 + weekday, 12, 0, 0}));
            // Asking by weekday number and asking by instant must agree. Weekday 1 gives 7
            // January, a Sunday, and weekday 7 gives the 13th, a Saturday.
            EXPECT_EQ(cal.isWeekend(noon), c.weekend[weekday]) << c.locale << weekday;
        }
    }
}

TEST(PlatformCalendar, IsoWeekOfYear)
{
    const auto cal = calendar("UTC");
    struct Case
    {
        std::int64_t year, month, day, week;
    };
    // An ISO week belongs to the year that holds its Thursday. 1 January 2021 was a Friday, so it
    // is still in week 53 of 2020; Monday 30 December 2024 has its Thursday in 2025 and is in week
    // 1.
    for (const Case &c : {Case{2021, 1, 1, 53}, Case{2021, 1, 4, 1}, Case{2024, 12, 30, 1},
                          Case{2026, 12, 31, 53}, Case{2024, 6, 5, 23}}) {
        EXPECT_EQ(cal.isoWeekOfYear(Instant(at(cal, {c.year, c.month, c.day, 12, 0, 0}))), c.week)
            << c.year << "-" << c.month << "-" << c.day;
    }
    // The week rules are ISO's whatever the locale's: en_US starts its weeks on Sunday.
    const Instant sunday(at(cal, {2024, 6, 9, 12, 0, 0}));
    // 9 June is the last day of the ISO week that began on Monday 3 June; with weeks starting on
    // Sunday it would open the next one.
    EXPECT_EQ(cal.isoWeekOfYear(sunday), 23);
}

TEST(PlatformCalendar, WeekdayNamesComeFromTheLocale)
{
    const auto english = calendar("UTC", "en_US");
    const Instant newYear(at(english, {2024, 1, 1, 12, 0, 0}));
    EXPECT_EQ(english.weekdayName(newYear), "Monday");
    EXPECT_EQ(calendar("UTC", "de").weekdayName(newYear), "Montag");
    EXPECT_EQ(calendar("UTC", "fr_FR").weekdayName(newYear), "lundi");
    // Without a locale the names are English.
    const platform::Calendar bare(zone("UTC"), std::nullopt);
    EXPECT_EQ(bare.weekdayName(newYear), "Monday");
    // The day is the calendar zone's: 23:30 UTC on Monday is Tuesday in Tokyo.
    const Instant lateMonday(newYear.secondsSince1970 + 11.5 * 3600);
    // Noon plus 11.5 hours is 23:30 UTC, which is 8:30 the next morning in Tokyo.
    EXPECT_EQ(calendar("Asia/Tokyo").weekdayName(lateMonday), "Tuesday");
}

TEST(PlatformCalendar, CopiesAndZoneChangesAreIndependent)
{
    const auto utc = calendar("UTC");
    const platform::Calendar copy = utc;
    // withTimeZone gives a new calendar that keeps the locale; the one it was called on and the
    // earlier copy must go on answering in UTC.
    const auto tokyo = utc.withTimeZone(zone("Asia/Tokyo"));
    EXPECT_EQ(tokyo.timeZone().identifier(), "Asia/Tokyo");
    EXPECT_EQ(tokyo.locale()->identifier(), "en_US");
    EXPECT_EQ(utc.timeZone().identifier(), "UTC");
    const Instant instant(1717621200); // 21:00 UTC, 6:00 the next day in Tokyo
    EXPECT_EQ(tokyo.fields(instant)->day, 6);
    EXPECT_EQ(copy.fields(instant)->day, 5);
    EXPECT_EQ(utc.fields(instant)->day, 5);
    EXPECT_EQ(tokyo.isoWeekOfYear(Instant(1717966800)), 24); // Sunday 21:00 UTC is Monday there
    EXPECT_EQ(utc.isoWeekOfYear(Instant(1717966800)), 23);
}

TEST(PlatformCalendar, AnswersAskedAgainAreTheFirstAnswers)
{
    // One calendar asked the same things many times over, in mixed order, answers as a fresh
    // copy answers each time; adding months right after reading the same instant again too.
    const auto kept = calendar("America/New_York");
    // The values include half a second after New York's clocks went forward in March 2024
    // (1710054000.5) and the moment they went back in November (1730613600), where a wrong offset
    // would show.
    const double instants[] = {1717581600, 1710054000.5, -1e10, 4102444799.5, 0, 1730613600};
    // The first time is skipped by daylight saving and the second occurs twice. The others add a
    // fraction of a second, an ordinary date and a negative year.
    const DateComponents components[] = {{2024, 3, 10, 2, 30, 0},
                                         {2024, 11, 3, 1, 30, 0},
                                         {1900, 2, 28, 12, 0, 0.75},
                                         {2024, 6, 5, 10, 0, 0},
                                         {-400, 1, 1, 0, 0, 0}};
    // Six instants and five sets of components are drawn from for 200 rounds, so the same
    // questions come back often, with others in between.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const Instant instant(instants[random() % std::size(instants)]);
        const DateComponents &asked = components[random() % std::size(components)];
        // Made anew in each round, so it has no earlier answers to draw on.
        const platform::Calendar fresh = calendar("America/New_York");
        const auto keptFields = kept.fields(instant);
        const auto freshFields = fresh.fields(instant);
        // Both must agree on whether there is an answer at all before the fields can be compared.
        ASSERT_EQ(keptFields.has_value(), freshFields.has_value());
        if (keptFields) {
            EXPECT_EQ(keptFields->year, freshFields->year);
            EXPECT_EQ(keptFields->month, freshFields->month);
            EXPECT_EQ(keptFields->day, freshFields->day);
            EXPECT_EQ(keptFields->weekday, freshFields->weekday);
            EXPECT_EQ(keptFields->hour, freshFields->hour);
            EXPECT_EQ(keptFields->minute, freshFields->minute);
            EXPECT_EQ(keptFields->second, freshFields->second);
        }
        // Gives -12 to 12 months. The cast comes before the subtraction, because the generator's
        // unsigned type would wrap below zero.
        const auto months = static_cast<std::int64_t>(random() % 25) - 12;
        EXPECT_EQ(kept.adding(CalendarUnit::month, months, instant),
                  fresh.adding(CalendarUnit::month, months, instant))
            << instant.secondsSince1970 << " " << months;
        // Up to 480 days either way, enough to cross changes of the clock.
        EXPECT_EQ(kept.adding(CalendarUnit::day, months * 40, instant),
                  fresh.adding(CalendarUnit::day, months * 40, instant));
        // Drawn independently of the first instant, so it may come earlier, later or be the same
        // one, and differences of either sign and zero are compared.
        const Instant other(instants[random() % std::size(instants)]);
        for (CalendarUnit unit : {CalendarUnit::day, CalendarUnit::month, CalendarUnit::year})
            EXPECT_EQ(kept.difference(unit, instant, other),
                      fresh.difference(unit, instant, other));
        EXPECT_EQ(kept.instant(asked), fresh.instant(asked)) << asked.year << "-" << asked.month;
    }
    // What one zone worked out is not another zone's answer.
    const auto utc = calendar("UTC");
    const Instant evening(1717621200); // 21:00 UTC, 6:00 the next day in Tokyo
    // Asked often enough that it keeps its answers.
    for (int round = 0; round < 40; ++round)
        EXPECT_EQ(utc.fields(evening)->day, 5);
    EXPECT_EQ(at(utc, {2024, 6, 5, 21, 0, 0}), 1717621200);
    // Made from a calendar that has already answered for this instant: it must work out 6 June
    // itself rather than take over the 5th.
    const auto tokyo = utc.withTimeZone(zone("Asia/Tokyo"));
    EXPECT_EQ(tokyo.fields(evening)->day, 6);
    EXPECT_EQ(at(tokyo, {2024, 6, 6, 6, 0, 0}), 1717621200);
    platform::Calendar assigned = calendar("Asia/Tokyo");
    for (int round = 0; round < 40; ++round)
        EXPECT_EQ(assigned.fields(evening)->day, 6);
    // Assignment must replace the answers kept for Tokyo along with the zone, or the day would
    // still read 6.
    assigned = utc;
    EXPECT_EQ(assigned.fields(evening)->day, 5);
}
