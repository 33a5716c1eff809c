/*
 * Evaluates whole lines in the fixed context of LineTable and compares their described results,
 * covering relative weekdays, ISO weeks, zone differences and workday counts.
 */
#include "LineTable.h"

namespace devev::testing {
namespace {

// The calendar helpers as the phrases use them; today is Wednesday 2024-06-05.
class ParserCalendarHelpers : public LineTable
{ };

// "this" may mean today, while "next" and "last" skip it: on a Wednesday they land seven days
// away. "this tuesday" looks forward to June 11, not back to June 4.
TEST_F(ParserCalendarHelpers, RelativeWeekdays)
{
    check({
        {"next wednesday", "date 2024-6-12"},
        {"last wednesday", "date 2024-5-29"},
        {"this wednesday", "date 2024-6-5"},
        {"this thursday", "date 2024-6-6"},
        {"this tuesday", "date 2024-6-11"},
        {"next thu", "date 2024-6-6"},
        {"next monday", "date 2024-6-10"},
        {"last fri", "date 2024-5-31"},
        {"last thursday", "date 2024-5-30"},
    });
}

// Days around New Year can belong to the neighbouring year's week: 2021-01-01 is a Friday, so it
// falls in week 53 of 2020.
TEST_F(ParserCalendarHelpers, IsoWeeks)
{
    check({
        {"week number of 2021-01-01", "53"},
        {"week number of 2021-01-04", "1"},
        {"week number of 2024-12-30", "1"},
        {"week number of 2024-06-04T23:00", "23"},
        {"week of the year", "23"},
        {"week number of 5", "error: Expected a date"},
    });
}

TEST_F(ParserCalendarHelpers, HoursBetweenPlaces)
{
    // In June London keeps summer time (UTC+1) and Tokyo UTC+9.
    check({
        {"difference between London and Tokyo", "8 h"},
        {"difference between London & Tokyo", "8 h"},
        {"difference between Tokyo and London", "8 h"},
        {"difference between UTC+5 and UTC", "5 h"},
        {"difference between UTC and GMT-3.5", "3.5 h"},
        {"difference between London and London", "0 min"},
    });
}

// Monday to Friday gives 4, not 5, as one end is left out.
TEST_F(ParserCalendarHelpers, WorkdaySpans)
{
    check({
        {"workdays between 2024-06-03 and 2024-06-07", "4 workday"},
        {"workdays from 2024-06-07 to 2024-06-03", "-4 workday"},
        {"workdays since 2024-06-03", "2 workday"},
    });
}

} // namespace
} // namespace devev::testing
