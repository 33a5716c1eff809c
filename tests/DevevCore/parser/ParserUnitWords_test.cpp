// Unit words that must not be lost: hyphenated unit names (and hyphenated words that name none),
// speeds and rates after a number, words after a number that name no unit, constants after a
// value; and ISO date-times whose day runs past the month's end.

#include "LineTable.h"

#include <gtest/gtest.h>

namespace devev::testing {
namespace {

using UnitWords = LineTable;

TEST_F(UnitWords, HyphenatedUnitNamesReadAsUnits)
{
    check({
        {"1 kilowatt-hour to J", "3600000 J"},
        {"2 kilowatt-hours", "2 kWh"},
        {"3 watt-hours in J", "10800 J"},
        {"1 pound-force to newtons", "4.44822161526 N"},
        {"2 pounds-force", "2 lbf"},
        {"1 kilogram-force in N", "9.80665 N"},
        {"5 kWh to kilowatt-hours", "5 kWh"},
        {"$0.15 per kilowatt-hour", "0.15 USD·kWh^-1"},
        {"10 kilowatt-hours * $0.15 per kilowatt-hour", "1.5 USD"},
        // Only a name of the table joins; spaces around the "-" make it a subtraction.
        {"1 kilowatt - hour", "error: Can't subtract power and time (dimension)"},
        {"1 kilowatt -hour", "error: Can't subtract power and time (dimension)"},
        {"5 metre-hours", "error: Can't subtract length and time (dimension)"},
        {"5-3", "2"},
        {"2024-06-05", "date 2024-6-5"},
    });
    // The whole name is one unit to the editor, hyphen included.
    EXPECT_EQ(roleSequence(sheet.line("1 kilowatt-hour")), "number unit unit unit");
}

TEST_F(UnitWords, AWordHyphenatedToAUnitIsOneUnknownNameNotASubtraction)
{
    check({
        {"10 man-hours", "error: Unknown name 'man-hours'"},
        {"3 person-days", "error: Unknown name 'person-days'"},
        {"1 light-year", "error: Unknown name 'light-year'"},
        {"5 one-hour meetings", "error: Unknown name 'one-hour'"},
        {"1 light-year to km", "error: Unknown name 'light-year'"},
        // A whole name of the table is a unit.
        {"2 megawatt-hours", "2 MWh"},
        {"1 megawatt-hour to kWh", "1000 kWh"},
        // Subtraction keeps its answers.
        {"10-3", "7"},
        {"10 h - 1 h", "9 h"},
        {"5 ft - 3 in", "4.75 ft"},
        {"5 apples-3", "2"},
    });
    EXPECT_EQ(roleSequence(sheet.line("10 man-hours")), "number text text text");
    sheet.evaluate({"price = 80", "discount = 15", "price-discount"});
    EXPECT_EQ(describe(sheet.results[2]), "65");
}

TEST_F(UnitWords, SubtractionOfNamedValuesIsUntouched)
{
    sheet.evaluate({"watt = 5", "hour = 2", "watt-hour", "x = 7", "y = 3", "x-y"});
    EXPECT_EQ(describe(sheet.results[2]), "3");
    EXPECT_EQ(describe(sheet.results[5]), "4");
}

TEST_F(UnitWords, ASpeedAfterANumberIsOneQuantity)
{
    check({
        {"100 km / 50 km/h", "2 h"},
        {"1 GB / 10 MB/s", "100 s"},
        {"1 GB / 20 Mbit/s to min", "6.66666666667 min"},
        {"150 km / 100 km per hour to min", "90 min"},
        {"1 / 2 m/s", "0.5 m^-1·s"},
        {"3 h * 60 km/h", "180 km"},
        {"$12 / 3 USD/kg", "4 kg"},
        // A "/" not followed by a unit keeps dividing as before.
        {"6 m / 2", "3 m"},
        {"10 km / 2 h", "5 km·h^-1"},
        {"100 km/h", "100 km·h^-1"},
        {"9.8 m/s^2", "9.8 m·s^-2"},
        {"5 m * s", "5 m·s"},
        {"5 ft 3 in", "5.25 ft [5 ft, 3 in]"},
    });
    // A named value after the "/" stays a value.
    sheet.evaluate({"t = 4", "100 km / t"});
    EXPECT_EQ(describe(sheet.results[1]), "25 km");
}

TEST_F(UnitWords, AWordSkippedAfterANumberIsNoUnitToConvertFrom)
{
    check({
        {"1 furlong to yards", "error: Unknown name 'furlong'"},
        {"1 lightyear to km", "error: Unknown name 'lightyear'"},
        {"1 fortnight to days", "error: Unknown name 'fortnight'"},
        {"3 fortnights in EUR", "error: Unknown name 'fortnights'"},
        {"1 furlong to ft and in", "error: Unknown name 'furlong'"},
        // Prose that does not stand before the conversion is still prose.
        {"5 apples + 3", "8"},
        {"5 apples + 3 to km", "8 km"},
        {"5 to km", "5 km"},
        {"5 foo baz", "5"},
        {"12 apples to hex", "12 (hex)"},
        {"1 furlong", "1"},
    });
}

TEST_F(UnitWords, AConstantAfterAValueIsNoTrailingText)
{
    check({
        {"2 pi", "error: Missing operator before 'pi'"},
        {"3 pi / 4", "error: Missing operator before 'pi'"},
        {"2 apples pi", "error: Missing operator before 'pi'"},
        {"2 pi * 3", "error: Missing operator before 'pi'"},
        {"2 * pi", "6.28318530718"},
        {"5 apples", "5"},
    });
}

TEST_F(UnitWords, IsoDateTimesCarryDaysPastTheMonthsEnd)
{
    check({
        // 2024-07-01T10:00 and 2024-03-01T08:15:30 in UTC.
        {"2024-06-31T10:00", "instant 1719828000"},
        {"2024-02-30T08:15:30", "instant 1709280930"},
        {"2023-02-29T00:00", "instant 1677628800"},
        {"2024-06-30T10:00", "instant 1719741600"},
        {"2024-06-32T10:00", "error: Invalid date"},
        {"2024-13-01T10:00", "error: Invalid date"},
        {"2024-06-00T10:00", "error: Invalid date"},
        {"2024-06-31T24:00", "error: Invalid date"},
        // A date with a month word, or a date alone, is still checked against the month.
        {"31 april", "error: Invalid date"},
        {"2024-06-31", "error: Invalid date"},
    });
}

} // namespace
} // namespace devev::testing
