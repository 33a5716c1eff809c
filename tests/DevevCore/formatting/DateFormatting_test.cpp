/*
 * Pins the exact text that a ResultFormatter gives for dates, clock times, instants and zoned
 * times, and the rules of the formatter cache beneath it. Tables of cases go through one
 * parameterized test, which builds a formatter from the settings of the case and compares whole
 * strings. The DateFormats tests mostly work a layer lower: they set cached formatters and kept
 * texts against fresh ones, count the cache's entries, and check who shares a cache and when it
 * empties.
 */
#include "DevevCore/formatting/FormatterSupport.h"
#include "formatting/DateFormats.h"
#include "formatting/DateFormatterCache.h"
#include "formatting/ResultFormatter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <unicode/datefmt.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>

namespace devev {
namespace {

using testing::FormatterSettings;
using testing::makeFormatter;
using testing::zone;

// 2026-06-04 13:00:00 UTC, a Thursday.
constexpr double juneFourth1pm = 1780578000;

struct DateCase
{
    const char *name;
    Value value;
    const char *expected;
    // Left out, the settings amount to US English in UTC, as the expected texts show. The field
    // stands last so that a case can end before it.
    FormatterSettings settings = {};
};

void PrintTo(const DateCase &c, std::ostream *os)
{
    *os << c.name;
}

class DateText : public ::testing::TestWithParam<DateCase>
{ };

TEST_P(DateText, FollowsLocaleCalendarAndZone)
{
    const auto &c = GetParam();
    EXPECT_EQ(makeFormatter(c.settings).format(c.value), c.expected);
}

// A date names a day, not a moment, so zones 14 hours ahead of UTC and 11 behind must both keep 4
// June. Early years follow the Julian count: year 1 starts on a Saturday, and year 0 has 366 days,
// 52 weeks and 2, so it starts on a Thursday. A date that cannot be shown falls back to
// year-month-day digits: 30 February is not rolled into March.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateText,
    ::testing::Values(
        DateCase{"US English", CalendarDate{2026, 6, 4}, "Thu, June 4, 2026"},
        DateCase{
            "British English", CalendarDate{2026, 6, 4}, "Thu, 4 June 2026", {.locale = "en_GB"}},
        DateCase{"German", CalendarDate{2026, 6, 4}, "Do., 4. Juni 2026", {.locale = "de_DE"}},
        DateCase{"Japanese", CalendarDate{2026, 6, 4}, "2026年6月4日(木)", {.locale = "ja_JP"}},
        DateCase{"Thai in the Gregorian calendar",
                 CalendarDate{2026, 6, 4},
                 "พฤ. 4 มิถุนายน 2026",
                 {.locale = "th_TH"}},
        DateCase{"far east of UTC keeps the day",
                 CalendarDate{2026, 6, 4},
                 "Thu, June 4, 2026",
                 {.zone = "Pacific/Kiritimati"}},
        DateCase{"far west of UTC keeps the day",
                 CalendarDate{2026, 6, 4},
                 "Thu, June 4, 2026",
                 {.zone = "Pacific/Pago_Pago"}},
        DateCase{"leap day", CalendarDate{2024, 2, 29}, "Thu, February 29, 2024"},
        DateCase{"first year of the era", CalendarDate{1, 1, 1}, "Sat, January 1, 1"},
        // year 0 is 1 BC, a leap year of the Julian calendar that the platform counts there
        DateCase{"year 0 is a year too", CalendarDate{0, 1, 1}, "Thu, January 1, 1"},
        DateCase{"day that does not exist", CalendarDate{2026, 2, 30}, "2026-02-30"},
        DateCase{"year beyond the calendar", CalendarDate{10'000'000, 1, 1}, "10000000-01-01"},
        DateCase{"negative year beyond the calendar", CalendarDate{-10'000'000, 12, 31},
                 "−10000000-12-31"}));

// The first argument counts seconds into the day: 13 * 3600 + 5 * 60 is 47100, or 1:05 PM. Seconds
// appear when they are not zero, and 30.75 is cut to 30, not rounded to 31. The second argument is
// a day shift, put after the time with "day" for one and "days" for two.
INSTANTIATE_TEST_SUITE_P(
    ClockTimes, DateText,
    ::testing::Values(
        DateCase{"whole minutes use the short style", ClockTime(13 * 3600 + 5 * 60, 0), "1:05 PM"},
        DateCase{"seconds use the medium style", ClockTime(13 * 3600 + 5 * 60 + 30, 0),
                 "1:05:30 PM"},
        DateCase{"fractional seconds are cut", ClockTime(13 * 3600 + 5 * 60 + 30.75, 0),
                 "1:05:30 PM"},
        DateCase{"midnight", ClockTime(0, 0), "12:00 AM"},
        DateCase{"next day", ClockTime(13 * 3600 + 5 * 60, 1), "1:05 PM (+1 day)"},
        DateCase{"two days before", ClockTime(9 * 3600, -2), "9:00 AM (−2 days)"},
        DateCase{"24-hour locale", ClockTime(13 * 3600 + 5 * 60, 0), "13:05", {.locale = "de_DE"}},
        DateCase{"24-hour locale with seconds",
                 ClockTime(13 * 3600 + 5 * 60 + 7, 0),
                 "13:05:07",
                 {.locale = "de_DE"}},
        DateCase{"the zone does not move a clock time",
                 ClockTime(13 * 3600 + 5 * 60, 0),
                 "1:05 PM",
                 {.zone = "America/New_York"}},
        DateCase{"nor does a zone with summer time on the reference day",
                 ClockTime(13 * 3600 + 5 * 60, 0),
                 "1:05 PM",
                 {.zone = "Australia/Sydney"}}));

// New York is 4 hours behind UTC in June, so 13:00 reads 9:00; Kiritimati is 14 ahead, so 27:00
// becomes 3:00 on Friday. An instant without a date text is shown as its count of seconds with the
// unit.
INSTANTIATE_TEST_SUITE_P(
    Instants, DateText,
    ::testing::Values(DateCase{"US English", Instant(juneFourth1pm), "Thu, Jun 4, 2026, 1:00 PM"},
                      DateCase{"in the calendar's zone",
                               Instant(juneFourth1pm),
                               "Thu, Jun 4, 2026, 9:00 AM",
                               {.zone = "America/New_York"}},
                      DateCase{"across the date line",
                               Instant(juneFourth1pm),
                               "Fri, Jun 5, 2026, 3:00 AM",
                               {.zone = "Pacific/Kiritimati"}},
                      DateCase{"24-hour locale",
                               Instant(juneFourth1pm),
                               "Thu, 4 Jun 2026, 13:00",
                               {.locale = "en_GB"}},
                      DateCase{"NaN instant", Instant(std::nan("")), "not a number s"},
                      DateCase{"instant beyond the calendar", Instant(1e20), "1e20 s"}));

// The zoned cases use one instant, so their times differ by zone and locale alone. The day shift
// is printed as given, not worked out from the instant: Tokyo appears below with 1 and with 0.
Value zoned(const char *zoneId, std::string label, std::int64_t dayShift)
{
    return Value(ZonedTime{Instant(juneFourth1pm), zone(zoneId), std::move(label), dayShift});
}

// From 13:00 UTC, Tokyo adds 9 hours for 22:00, Los Angeles takes 7 for 6:00 and Kolkata adds 5:30
// for 18:30. Label and shift each bring their own leading space, so leaving one out leaves no gap.
INSTANTIATE_TEST_SUITE_P(
    ZonedTimes, DateText,
    ::testing::Values(
        DateCase{"own zone with label and shift", zoned("Asia/Tokyo", "Tokyo", 1),
                 "10:00 PM Tokyo (+1 day)"},
        DateCase{"no label, no trailing space", zoned("Asia/Tokyo", "", 0), "10:00 PM"},
        DateCase{"label without shift", zoned("America/Los_Angeles", "PDT", 0), "6:00 AM PDT"},
        DateCase{"shift without label", zoned("Pacific/Honolulu", "", -1), "3:00 AM (−1 day)"},
        DateCase{"half-hour zone in a 24-hour locale",
                 zoned("Asia/Kolkata", "Delhi", 0),
                 "18:30 Delhi",
                 {.locale = "de_DE"}},
        DateCase{"the formatter's own zone plays no part",
                 zoned("Asia/Tokyo", "", 0),
                 "10:00 PM",
                 {.zone = "America/New_York"}}));

// Unicode's locale data may put U+202F between the time and AM or PM, where the expected texts
// have an ordinary space. The values reach the short and medium clock styles, the date with time
// and the zoned time.
TEST(DateText, NeverHoldsANarrowNoBreakSpace)
{
    const auto formatter = makeFormatter();
    for (const Value &value : {Value(ClockTime(3600, 0)), Value(ClockTime(3601, 0)),
                               Value(Instant(juneFourth1pm)), zoned("Europe/Paris", "Paris", 0)}) {
        const std::string text = formatter.format(value);
        EXPECT_EQ(text.find("\u202F"), std::string::npos) << text;
    }
}

// Cached formatters must give exactly what a formatter made for the one call gives.
TEST(DateFormats, CachedFormattersMatchFreshOnes)
{
    using dateformats::Pattern;
    const char *locales[] = {"en_US", "de_DE", "ar_EG", "he_IL"};
    const char *zones[] = {"UTC", "America/New_York", "Asia/Kathmandu"};
    // 1e300 and NaN have no date text, so there both sides must agree on an empty result.
    const double instants[] = {0, juneFourth1pm, -1e10, 4102444799.5, 1e300, std::nan("")};
    // One cache serves the whole grid, so a key that missed the locale, zone or pattern would hand
    // back another combination's formatter.
    DateFormatterCache cache;
    for (const char *localeId : locales) {
        for (const char *zoneId : zones) {
            const platform::Locale locale(localeId);
            const auto calendar = testing::calendarIn(zoneId, localeId);
            for (Pattern pattern : {Pattern::weekdayDate, Pattern::weekdayDateTime,
                                    Pattern::shortTime, Pattern::mediumTime}) {
                const auto fresh = dateformats::make(pattern, locale, calendar, zone(zoneId));
                const auto cached = cache.formatter(pattern, locale, calendar, zone(zoneId));
                // Two null formatters would both give no text and pass the comparisons below, so
                // the test stops here instead.
                ASSERT_TRUE(fresh && cached);
                EXPECT_EQ(cached, cache.formatter(pattern, locale, calendar, zone(zoneId)));
                for (double seconds : instants) {
                    EXPECT_EQ(dateformats::text(cached.get(), Instant(seconds)),
                              dateformats::text(fresh.get(), Instant(seconds)))
                        << localeId << " " << zoneId << " " << seconds;
                    // A kept text, the first time and again, is the fresh formatter's.
                    for (int round = 0; round < 2; ++round) {
                        EXPECT_EQ(
                            cache.text(pattern, locale, calendar, zone(zoneId), Instant(seconds)),
                            dateformats::text(fresh.get(), Instant(seconds)))
                            << localeId << " " << zoneId << " " << seconds << " " << round;
                    }
                }
            }
        }
    }
    // 4 locales, 3 zones and 4 patterns make 48 entries; kept texts are not counted. The cache's
    // limit must be at least 48 for this to hold.
    EXPECT_EQ(cache.size(), std::size(locales) * std::size(zones) * 4);
}

TEST(DateFormats, FormattersHandedOneCacheShareItsFormatters)
{
    auto cache = std::make_shared<DateFormatterCache>();
    const auto first
        = ResultFormatter(8, 2, 8, 0, platform::Locale("en_US"), testing::calendarIn("UTC"), cache);
    EXPECT_EQ(first.format(Value(CalendarDate{2026, 6, 4})), "Thu, June 4, 2026");
    EXPECT_EQ(cache->size(), 1u);
    // A recalculation builds a new formatter over the same cache: nothing new is made.
    const auto second
        = ResultFormatter(4, 2, 8, 0, platform::Locale("en_US"), testing::calendarIn("UTC"), cache);
    // Another date with the same pattern, locale, calendar and zone finds the existing entry,
    // although this formatter was built with 4 where the first had 8.
    EXPECT_EQ(second.format(Value(CalendarDate{2024, 2, 29})), "Thu, February 29, 2024");
    EXPECT_EQ(cache->size(), 1u);
    EXPECT_EQ(second.dateFormatters(), cache);
    // Without a cache a formatter keeps one of its own, and its copies share it.
    const auto alone = makeFormatter();
    // Needed for the last check, which two null pointers would pass as well.
    EXPECT_NE(alone.dateFormatters(), nullptr);
    EXPECT_NE(alone.dateFormatters(), cache);
    EXPECT_EQ(ResultFormatter(alone).dateFormatters(), alone.dateFormatters());
}

TEST(DateFormats, TheCacheStartsAfreshWhenFull)
{
    DateFormatterCache cache;
    const platform::Locale locale("en_US");
    const auto calendar = testing::calendarIn("UTC");
    const auto zones = icu::TimeZone::createEnumeration();
    ASSERT_NE(zones, nullptr);
    UErrorCode status = U_ZERO_ERROR;
    std::size_t made = 0;
    while (const char *id = zones->next(nullptr, status)) {
        // The break comes before a formatter is made, so the loop ends with one more than the
        // limit: the last one finds the cache full, empties it and is the single entry left.
        if (U_FAILURE(status) || made > DateFormatterCache::maxFormatters)
            break;
        cache.formatter(dateformats::Pattern::shortTime, locale, calendar, zone(id));
        ++made;
        EXPECT_LE(cache.size(), DateFormatterCache::maxFormatters);
    }
    delete zones;
    // Shows that the platform listed enough zones to overfill the cache; with fewer, the final
    // size would prove nothing about starting again.
    EXPECT_GT(made, DateFormatterCache::maxFormatters);
    EXPECT_EQ(cache.size(), 1u) << "the formatter after the full cache starts it again";
}

TEST(DateFormats, FormattersOfOtherSettingsDoNotLeakIntoEachOther)
{
    const Value instant{Instant(juneFourth1pm)};
    const auto us = makeFormatter();
    const auto german = makeFormatter({.locale = "de_DE", .zone = "Europe/Berlin"});
    const auto newYork = makeFormatter({.zone = "America/New_York"});
    // The second round runs after all three formatters have worked, so anything one left behind
    // for the others would show.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(us.format(instant), "Thu, Jun 4, 2026, 1:00 PM");
        EXPECT_EQ(german.format(instant), "Do., 4. Juni 2026, 15:00");
        EXPECT_EQ(newYork.format(instant), "Thu, Jun 4, 2026, 9:00 AM");
    }
}

TEST(DateFormats, NoTextWithoutAFormatterOrForUnshowableInstants)
{
    const auto format
        = dateformats::make(dateformats::Pattern::shortTime, platform::Locale("en_US"),
                            testing::calendarIn("UTC"), zone("UTC"));
    EXPECT_EQ(dateformats::text(nullptr, Instant(0)), std::nullopt);
    EXPECT_EQ(dateformats::text(format.get(), Instant(0)), "12:00 AM");
    EXPECT_EQ(dateformats::text(format.get(), Instant(INFINITY)), std::nullopt);
    // Finite, but over 31 million years before 1970 and outside the calendar. The empty result
    // lets a caller tell that it needs another text.
    EXPECT_EQ(dateformats::text(format.get(), Instant(-1e15)), std::nullopt);
}

} // namespace
} // namespace devev
