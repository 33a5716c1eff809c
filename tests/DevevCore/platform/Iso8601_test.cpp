/*
 * Checks the text made from an instant and a zone: local date and time, then "Z" or the offset.
 * The cases cover named and fixed zones, years outside the usual four digits, and instants that
 * give no text.
 */
#include "platform/Iso8601.h"
#include "testsupport/CalendarTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using namespace devev;
using namespace devev::calendartest;

TEST(Iso8601Text, ShowsTheInstantInTheZoneWithItsOffset)
{
    struct Case
    {
        double seconds;
        const char *zone;
        const char *text;
    };
    // Fractions are rounded down, not towards zero: -0.5 shows the last second of 1969. The offset
    // is the one in force at the instant, so New York has -04:00 in June and -05:00 in December.
    const Case cases[] = {
        {1717581600, "UTC", "2024-06-05T10:00:00Z"},
        {1717581600.999, "UTC", "2024-06-05T10:00:00Z"},
        {1717581600, "Asia/Tokyo", "2024-06-05T19:00:00+09:00"},
        {1717581600, "America/New_York", "2024-06-05T06:00:00-04:00"},
        {1704067200, "America/New_York", "2023-12-31T19:00:00-05:00"},
        {1717581600, "Asia/Kolkata", "2024-06-05T15:30:00+05:30"},
        {1717581600, "Asia/Kathmandu", "2024-06-05T15:45:00+05:45"},
        {0, "UTC", "1970-01-01T00:00:00Z"},
        {-0.5, "UTC", "1969-12-31T23:59:59Z"},
        {951825600, "UTC", "2000-02-29T12:00:00Z"},
        {253402300799, "UTC", "9999-12-31T23:59:59Z"},
        {253402300800, "UTC", "10000-01-01T00:00:00Z"},
        // Proleptic Gregorian, year 0 being 1 BC.
        {-62167219200, "UTC", "0000-01-01T00:00:00Z"},
        {-62198755200, "UTC", "-0001-01-01T00:00:00Z"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::iso8601Text(Instant(c.seconds), zone(c.zone)), c.text) << c.seconds;
}

TEST(Iso8601Text, FixedZonesShowTheirOffset)
{
    // The offset is -12600 seconds, so the local time is 20:30 on the day before, and the sign
    // covers hours and minutes together.
    EXPECT_EQ(platform::iso8601Text(Instant(0), *platform::TimeZone::fixed(-3 * 3600 - 1800)),
              "1969-12-31T20:30:00-03:30");
    EXPECT_EQ(platform::iso8601Text(Instant(0), *platform::TimeZone::fixed(0)),
              "1970-01-01T00:00:00Z");
}

TEST(Iso8601Text, RefusesInstantsTheCalendarCannotHold)
{
    // The last two are finite but far out of range: 1e15 seconds is over 31 million years.
    for (double seconds : {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), 1e300, -1e15}) {
        EXPECT_FALSE(platform::iso8601Text(Instant(seconds), zone("UTC"))) << seconds;
    }
}
