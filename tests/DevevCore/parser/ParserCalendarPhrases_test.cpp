#include "PhraseLines.h"

namespace devev::testing {
namespace {

// The test context at another moment of the same day.
EvalContext contextAt(double secondsSince1970)
{
    EvalContext ctx = makeContext();
    ctx.now = Instant(secondsSince1970);
    return ctx;
}

TEST_F(PhraseLines, TimeAndDateInPlaces)
{
    check({
        // 10:00 UTC is 19:00 in Tokyo and 06:00 in New York, both on the same day.
        {"time in Tokyo", "zoned 1717581600 Asia/Tokyo 'Tokyo' 0"},
        {"time in new york", "zoned 1717581600 America/New_York 'New York' 0"},
        {"time in UTC+5", "zoned 1717581600 GMT+0500 'UTC+5' 0"},
        {"Tokyo time", "zoned 1717581600 Asia/Tokyo 'Tokyo' 0"},
        {"New York time", "zoned 1717581600 America/New_York 'New York' 0"},
        {"date in Sydney", "date 2024-6-5"},
        {"difference between London and Tokyo", "8 h"},
        {"time difference between Tokyo & London", "8 h"},
    });

    // 20:00 UTC is already 05:00 the next day in Tokyo.
    TestSheet evening(contextAt(1717617600));
    EXPECT_EQ(describe(evening.line("time in Tokyo")), "zoned 1717617600 Asia/Tokyo 'Tokyo' 1");
    EXPECT_EQ(describe(evening.line("Tokyo time")), "zoned 1717617600 Asia/Tokyo 'Tokyo' 1");
    // 03:00 UTC is still the evening before in Los Angeles.
    TestSheet early(contextAt(1717556400));
    EXPECT_EQ(describe(early.line("time in Los Angeles")),
              "zoned 1717556400 America/Los_Angeles 'Los Angeles' -1");
    // 13:00 UTC is 01:00 the next morning in Auckland.
    TestSheet afternoon(contextAt(1717592400));
    EXPECT_EQ(describe(afternoon.line("date in Auckland")), "date 2024-6-6");
    EXPECT_EQ(describe(sheet.line("date in Auckland")), "date 2024-6-5");
}

TEST_F(PhraseLines, NewNamesPlacesUnlessATimestampFollows)
{
    check({
        {"New Delhi time", "zoned 1717581600 Asia/Kolkata 'New Delhi' 0"},
        {"New Zealand time", "zoned 1717581600 Pacific/Auckland 'New Zealand' 0"},
        {"new timestamp", "1717581600 (ungrouped)"},
        {"current timestamp", "1717581600 (ungrouped)"},
        {"Current Timestamp", "1717581600 (ungrouped)"},
    });
    TestSheet withFraction(contextAt(1717581600.25));
    EXPECT_EQ(describe(withFraction.line("current timestamp")), "1717581600.25 (ungrouped)");
}

TEST_F(PhraseLines, WeekdaysAndWeeks)
{
    // Today is Wednesday 5 June 2024, in ISO week 23.
    check({
        {"day of the week", "text Wednesday"},
        {"day of the week for 2026-07-04", "text Saturday"},
        {"day of the week on July 4 2026", "text Saturday"},
        {"weekday of 2026-12-25", "text Friday"},
        {"weekday on 2024-06-07T23:30", "text Friday"},
        {"week of the year", "23"},
        {"week of year", "23"},
        {"week number", "23"},
        {"week number of 2021-01-01", "53"},
        {"week number for 2021-01-04", "1"},
        {"week number of June 4", "23"},
        // The week number runs in place: a value that is no date is the line's error.
        {"week number of 5", "error: Expected a date"},
        {"next friday", "date 2024-6-7"},
        {"next wednesday", "date 2024-6-12"},
        {"last monday", "date 2024-6-3"},
        {"last wed", "date 2024-5-29"},
        {"this wednesday", "date 2024-6-5"},
        {"this sunday", "date 2024-6-9"},
        {"Next Friday", "date 2024-6-7"},
    });
}

TEST_F(PhraseLines, SpansBetweenDates)
{
    check({
        {"days since 2024-05-26", "10 d"},
        {"days until 2024-06-15", "10 d"},
        {"days till June 15", "10 d"},
        {"days to June 15", "10 d"},
        {"day since June 4", "1 d"},
        {"days since 2024-06-15", "-10 d"},
        {"weeks since 2024-05-26", "1.42857142857 wk"},
        {"weeks until 2024-06-19", "2 wk"},
        {"months since 2024-01-20", "4 mo"},
        {"months since 2024-01-05", "5 mo"},
        {"years since 2000-06-06", "23 yr"},
        {"years since 2000-06-05", "24 yr"},
        {"days between 2024-06-15 and 2024-06-05", "10 d"},
        {"days from 2024-06-15 to 2024-06-05", "-10 d"},
        {"days from June 1 to June 30", "29 d"},
        {"hours between June 1 and June 3", "48 h"},
        {"hours between 9:00 and 17:30", "8.5 h"},
        {"minutes between 9:00 and 17:30", "510 min"},
        {"seconds between 9:00 and 9:01", "60 s"},
        {"hours between 17:30 and 9:00", "8.5 h"},
        {"hours from 17:30 to 9:00", "-8.5 h"},
        {"hours since 2024-06-05T08:30", "1.5 h"},
        {"workdays between 2024-06-03 and 2024-06-07", "4 workday"},
        {"workdays from 2024-06-07 to 2024-06-03", "-4 workday"},
        {"workdays until June 14", "7 workday"},
        {"days until 2024-06-15 // trip", "10 d"},
        // No holiday names: the words are prose.
        {"days until Christmas", "no value"},
    });
}

TEST_F(PhraseLines, HoursSinceAClockTimeOrADate)
{
    // Now is 10:00: a clock time is that time today, a date the start of its day.
    check({
        {"hours since 9am", "1 h"},
        {"seconds since 9am", "3600 s"},
        {"minutes until 5pm", "420 min"},
        {"minutes since midnight", "600 min"},
        {"hours since June 1", "106 h"},
        {"hours until tomorrow", "14 h"},
        {"hours between June 5 and 3pm", "15 h"},
    });
}

TEST_F(PhraseLines, DaysInMonthsQuartersAndYears)
{
    check({
        {"days in February 2024", "29 d"},
        {"days in february 2023", "28 d"},
        {"days in February", "29 d"},
        {"days in march", "31 d"},
        {"days in q1 2025", "90 d"},
        {"days in Q4", "92 d"},
        {"days in q2", "91 d"},
        {"days in 2024", "366 d"},
        {"days in 2023", "365 d"},
        {"days in 3 weeks", "21 d"},
        {"hours in a week", "168 h"},
        {"minutes in a day", "1440 min"},
        {"weeks in a year", "52.1775 wk"},
    });
}

TEST_F(PhraseLines, SpansThatDoNotFit)
{
    expectSameAsUntried({"days since 5 kg", "workdays since 3pm", "hours between 5 kg and 2 m",
                         "days between June 1 or June 3", "days of June"});
    // After a value, "to" is a conversion, never the start of a span.
    EXPECT_NE(describe(sheet.line("5 + days to June 15")), "10 d");
}

} // namespace
} // namespace devev::testing
