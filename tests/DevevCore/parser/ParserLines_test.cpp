/*
 * Covers the core grammar of a single line: number forms, operator precedence, prefix and postfix
 * operators, operands, units, words and conversions. Tables pair a line with its described
 * outcome, and many neighboring rows differ by a space or a word that changes the reading. The
 * expected dates and times rest on a fixed clock in the fixture, Wednesday 2024-06-05 at 10:00
 * UTC. The last test calls the sheet directly because its lines are built in loops.
 */
#include "LineTable.h"

#include <gtest/gtest.h>

namespace devev::testing {
namespace {

using ParserLines = LineTable;

TEST_F(ParserLines, NumbersAndMagnitudes)
{
    // Spacing decides some readings: M attached to the number means million, but after a space it
    // is a trailing word and is ignored. A fraction joins the whole number before it when it is
    // proper, so 1 1/2 is 1.5 and 1 3/2 is an error. Stray words or symbols are tolerated before a
    // number, while a symbol after it is not.
    check({
        {"42", "42"},
        {"1,000,000.5", "1000000.5"},
        {"1 1/2", "1.5"},
        {"1,000 1/2", "1000.5"},
        {"1 3/2", "error: Missing operator before number"},
        {"5k", "5000"},
        {"5 thousand", "5000"},
        {"5M", "5000000"},
        {"5 M", "5"},
        {"2 lakh", "200000"},
        {"0x1F + 1", "32"},
        {"1e999", "error: Number is too large"},
        {"§ 5", "5"},
        {"5 §", "error: Unexpected '§'"},
        {"", "no value"},
        {"// just a note", "no value"},
        {"Rent 1200", "1200"},
        {": 5", "no value"},
    });
}

TEST_F(ParserLines, OperatorLadder)
{
    // Powers bind tighter than the minus sign and group to the right: 2^3^2 is 2^9 = 512. Shifts
    // bind looser than addition, so 5 << 1 + 1 is 5 << 2 = 20. Comparisons use a relative
    // tolerance: 0.5 and 0.5000000001 count as equal, which makes < false and <= true. A plain
    // number takes the unit of the other side, so 5 equals 5 km. Comparisons do not chain.
    check({
        {"-2^2", "-4"},
        {"(-2)^2", "4"},
        {"2^-1", "0.5"},
        {"2^3^2", "512"},
        {"2 to the power of 10", "1024"},
        {"- - 3", "3"},
        {"10 - 2 - 3", "5"},
        {"2 plus 3 minus 1", "4"},
        {"1 << 62", "4.61168601843e+18"},
        {"1 << 63", "error: Shift amount out of range"},
        {"1 << -1", "error: Shift amount out of range"},
        {"-8 >> 1", "-4"},
        {"5 << 1 + 1", "20"},
        {"6 | 3", "7"},
        {"6 & 3", "2"},
        {"6 xor 3", "5"},
        {"2.5 | 1", "error: | needs whole numbers"},
        {"9000000000000000 | 1", "error: | needs whole numbers"},
        {"1 kg == 1000 g", "true"},
        {"0.1 + 0.2 == 0.3", "true"},
        {"1000000000000 == 1000000000001", "true"},
        {"0.5 < 0.5000000001", "false"},
        {"0.5 <= 0.5000000001", "true"},
        {"5 == 5 km", "true"},
        {"1 kg < 1 m", "error: Can't convert length to mass (dimension)"},
        {"1 < 2 < 3", "error: Unexpected '<'"},
        {"3 > 2 and 1 > 2", "false"},
        {"3 > 2 or 1 > 2", "true"},
        {"1 > 2 AND 2 > 1", "false"},
        {"1 > 2 and 5", "error: 'and' needs true/false on both sides"},
        {"true == false", "false"},
        {"true < false", "error: Can't compare those values"},
        {"today > 5", "error: Can't compare those values"},
        {"15:00 > 14:30", "true"},
        {"2024-06-04 < 2024-06-05", "true"},
        {"5 +", "error: Expected a value (incomplete)"},
        {"5 + 3 s", "8 s"},
        {"5 m + 3 s", "error: Can't add length and time (dimension)"},
    });
}

TEST_F(ParserLines, ProductsAndWordOperators)
{
    // Percentages act as fractions: 15% added to 80 is 80 × 1.15 = 92, but a bare 15 means 80 × (1
    // + 15) = 1280. "at" multiplies a quantity by a price and divides an amount of money by it.
    // mod takes the sign of the divisor, so -7 mod 3 is 2. "of" swaps the operands of permutations
    // and combinations, and n stops at 170.
    check({
        {"15% off $80", "68 USD"},
        {"15% added to $80", "92 USD"},
        {"15 added to 80", "1280"},
        {"3 kg at $4/kg", "12 USD"},
        {"$12 at $4/kg", "3 kg"},
        {"10 mod 3", "1"},
        {"-7 mod 3", "2"},
        {"6 / 0", "error: Division by zero"},
        {"0 / 0", "error: Division by zero"},
        {"6 mod 0", "error: Division by zero"},
        {"20 °C / 10 °C", "2"},
        {"20 °C / 2 s", "error: Can't divide absolute temperatures (°C, °F). Use K"},
        {"20 °C / 2", "10 °C"},
        {"5 permutations 2", "20"},
        {"2 permutations of 5", "20"},
        {"5 combinations 2", "10"},
        {"2 combinations of 5", "10"},
        {"0 combinations 0", "1"},
        {"171 combinations 2",
         "error: Permutations and combinations need whole numbers with k ≤ n"},
        {"2 combinations 5", "error: Permutations and combinations need whole numbers with k ≤ n"},
        {"2 * 3 x 4", "24"},
        {"3x4", "12"},
        {"5 x", "error: Expected a value (incomplete)"},
        {"10 divided by 2", "5"},
        {"10 multiplied by 3", "30"},
        {"10 divided", "error: Expected a value (incomplete)"},
        {"10 divided 2", "error: Unexpected 'divided'"},
        {"60 mph * 2 h", "120 mi"},
        {"$5 * €3", "error: Can't multiply currencies together"},
        {"today * 2", "error: Dates and times can't be multiplied or divided"},
        {"15% of $80", "12 USD"},
    });
}

TEST_F(ParserLines, PrefixAndPostfix)
{
    // A factorial sign must touch its number: 5! is 120, but "5 !" is an error. Shifts in days or
    // weeks from now give dates, and shifts in hours give instants: 1717581600 - 3 × 3600 =
    // 1717570800. A date joined with a time is midnight plus the clock seconds, 1717459200 + 54000
    // for 3pm.
    check({
        {"+today", "error: Can't negate that"},
        {"-(today)", "error: Can't negate that"},
        {"5!", "120"},
        {"0!", "1"},
        {"170!", "7.25741561531e+306"},
        {"171!", "error: Factorial needs a whole number from 0 to 170"},
        {"2.5!", "error: Factorial needs whole numbers"},
        {"5 !", "error: Unexpected '!'"},
        {"50%", "0.5"},
        {"5 kg %", "error: % applies to plain numbers"},
        {"3 squared", "9"},
        {"2 cubed", "8"},
        {"today squared", "error: Can't square that"},
        {"today ^ 2", "error: Dates and times can't be raised to a power"},
        {"3 days ago", "date 2024-6-2"},
        {"2 weeks from now", "date 2024-6-19"},
        {"3 hours ago", "instant 1717570800"},
        {"5 kg ago", "error: Use a duration, e.g. 3 days ago"},
        {"12 (for two people)", "12"},
        {"5 apples + 3", "8"},
        {"June 4 at 3pm", "instant 1717513200"},
        {"2024-06-04 @ 10:30", "instant 1717497000"},
    });
}

TEST_F(ParserLines, PrimaryOperands)
{
    // "in" is inches when nothing follows and a conversion when a unit does; in "(2 + 3) in cm" it
    // is both, 5 inches shown as 12.7 cm. A bracket takes a unit after it if its result has none.
    // After a currency sign m means million, not meters. Dates with slashes put the month first.
    // An offset is subtracted to reach UTC, 1717495200 - 18 × 3600 = 1717430400, and 18 hours is
    // still accepted while 19 is not.
    check({
        {"(2 + 3) kg", "5 kg"},
        {"(2 + 3) in", "5 in"},
        {"(2 + 3) in cm", "12.7 cm"},
        {"(2 kg) lb", "error: Unexpected 'lb'"},
        {"(1 + 1", "error: Missing ')' (incomplete)"},
        {"(1 + 1 // open", "error: Missing ')' (incomplete)"},
        {"(1 + 1 2)", "error: Missing operator before number"},
        {"$", "error: Expected an amount after the currency symbol (incomplete)"},
        {"$abc", "error: Expected an amount after the currency symbol"},
        {"$-20", "-20 USD"},
        {"$2.5k", "2500 USD"},
        {"$5m", "5000000 USD"},
        {"€2B", "2000000000 EUR"},
        {"10$", "10 USD"},
        {"10 $", "error: Unexpected input"},
        {"2024-02-30", "error: Invalid date"},
        {"2024-02-29", "date 2024-2-29"},
        {"4/6/2024", "date 2024-4-6"},
        {"2024-06-04T24:00", "error: Invalid date"},
        {"2024-06-04T10:00+19:00", "error: Invalid date"},
        {"2024-06-04T10:00+18:00", "instant 1717430400"},
        {"2024-06-04T10:00:00Z", "instant 1717495200"},
        {"2024-06-04T10:00", "instant 1717495200"},
        {"25:00", "error: Invalid time"},
        {"13pm", "error: Invalid time"},
        {"10:30", "clock 37800"},
        {"1:30:00", "5400 s (hms)"},
    });
}

TEST_F(ParserLines, UnitsAfterNumbers)
{
    // A second part must have a smaller, related unit, and both parts are kept for display next to
    // the sum, 5 + 3/12 = 5.25 ft. Day numbers up to 31 form a date with a month name, so 31 April
    // is an invalid date while 32 may is just 32. An exponent of 0 or 10 is not taken as part of
    // the unit and applies to the whole quantity, hence 5¹⁰ = 9765625 with m^10.
    check({
        {"5 ft 3 in", "5.25 ft [5 ft, 3 in]"},
        {"1 h 30 min", "1.5 h [1 h, 30 min]"},
        {"5 ft 3 ft", "error: Missing operator before number"},
        {"20 °C 5 °F", "error: Missing operator before number"},
        {"5 ft 1/2 in", "5.04166666667 ft [5 ft, 0.5 in]"},
        {"5 in", "5 in"},
        {"5 in cm", "12.7 cm"},
        {"5 into", "error: Expected a unit after 'into' (incomplete)"},
        {"3 may", "date 2024-5-3"},
        {"4 June 2025", "date 2025-6-4"},
        {"32 may", "32"},
        {"31 april", "error: Invalid date"},
        {"5m", "5 m"},
        {"12 m2", "12 m^2"},
        {"2 sq ft", "2 ft^2"},
        {"2 cubic inches", "2 in^3"},
        {"2 sq kg", "error: Unexpected 'kg'"},
        {"5 m^-2", "5 m^-2"},
        {"5 m^0", "1"},
        {"5 m^10", "9765625 m^10"},
        {"5 fl oz", "5 fl oz"},
        {"3 us fluid ounces", "3 fl oz"},
        {"100 km/h", "100 km·h^-1"},
        {"9.8 m/s^2", "9.8 m·s^-2"},
        {"3 miles per hour", "3 mi·h^-1"},
        {"5 sol", "5 SOL"},
        {"5 ALL", "5 ALL"},
        {"5 pt", "5 pt"},
        {"750 g", "750 g"},
    });
}

TEST_F(ParserLines, Words)
{
    // Constant names ignore case, except that a capital E is not the constant e. A month name
    // followed by a number is a date unless the day is impossible or a unit follows, so May 5 kg
    // is 5 kg. Unknown words are prose until an operator needs their value. Trailing prose is
    // dropped when none of it has a meaning: "bar" is a unit of pressure, so it is reported while
    // "baz" is ignored.
    check({
        {"pi", "3.14159265359"},
        {"PI", "3.14159265359"},
        {"π", "3.14159265359"},
        {"tau", "6.28318530718"},
        {"e", "2.71828182846"},
        {"E", "no value"},
        {"true", "true"},
        {"ans", "error: No previous result for ans"},
        {"today", "date 2024-6-5"},
        {"tomorrow", "date 2024-6-6"},
        {"yesterday", "date 2024-6-4"},
        {"now", "clock 36000"},
        {"noon", "clock 43200"},
        {"midnight", "clock 0"},
        {"sqrt 16", "error: Use sqrt(…) with parentheses"},
        {"SQRT 16", "error: Use sqrt(…) with parentheses"},
        {"sqrt(16", "error: Missing ')' (incomplete)"},
        {"sqrt()", "error: Unexpected ')'"},
        {"√ today", "error: √ needs a number"},
        {"June 4", "date 2024-6-4"},
        {"June 4, 2024", "date 2024-6-4"},
        {"jun 4 2024", "date 2024-6-4"},
        {"June 31", "error: Invalid date"},
        {"June 32", "32"},
        {"May 5 kg", "5 kg"},
        {"sept 9", "date 2024-9-9"},
        {"EUR 50", "50 EUR"},
        {"EUR 2k", "2000 EUR"},
        {"an hour", "1 h"},
        {"a dog", "no value"},
        {"$30 / hour", "30 USD·h^-1"},
        {"Rent + 5", "error: Unknown name 'Rent'"},
        {"5 + apples", "error: Unknown name 'apples'"},
        {"5 + if", "error: Expected a value (incomplete)"},
        {"foo", "no value"},
        {"5 foo baz", "5"},
        {"5 foo bar", "error: Unexpected 'bar'"},
    });
}

TEST_F(ParserLines, Conversions)
{
    // "to" converts the value and "relabel" keeps the number and swaps the unit: 5 km is 3.107 mi
    // by the first and 5 mi by the second. Conversions can be chained, and a plain number adopts
    // the target unit. Temperatures shift as well as scale, 20 × 9/5 + 32 = 68. A pair such as "ft
    // and in" changes how the value is displayed, while the value itself is held in the first
    // unit, 5.9055 ft.
    check({
        {"5 km to m to cm", "500000 cm"},
        {"5 to km", "5 km"},
        {"5 in kg", "5 kg"},
        {"1.8 m to ft and in", "5.90551181102 ft (mixed ft in)"},
        {"100 min in h and min", "1.66666666667 h (mixed h min)"},
        {"1.8 m in ft and kg", "error: Unknown unit 'ft'"},
        {"5 km relabel mi", "5 mi"},
        {"5 km to mi", "3.10685596119 mi"},
        {"12 relabel kg", "12 kg"},
        {"today relabel kg", "error: That needs a number"},
        {"5 km in", "error: Expected a unit after 'in' (incomplete)"},
        {"5 km in 8", "error: Unknown unit after 'in'"},
        {"5 km in furlongs", "error: Unknown unit 'furlongs'"},
        {"750 g to lb", "1.65346696639 lb"},
        {"$30 to EUR", "27.6 EUR"},
        {"$30 in eur", "27.6 EUR"},
        {"1 BTC to USD", "50000 USD"},
        {"5 to sol", "5 SOL"},
        {"20 °C to °F", "68 °F"},
        {"1 cup to g", "error: Can't convert volume to mass (no density assumed) (dimension)"},
        {"today to km", "error: Can't convert that to km"},
        {"1:30:00 to min", "90 min"},
        {"100 km/h to mph", "62.1371192237 mph"},
        {"5 km in EUR please", "error: Unknown unit 'EUR'"},
    });
}

TEST_F(ParserLines, NestingIsLimited)
{
    // Brackets, repeated signs and chained powers each nest as they are read, so each kind needs
    // its own check. The limit keeps very long input from exhausting the stack.
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_EQ(describe(sheet.line(deep)), "error: Too deeply nested");
    EXPECT_EQ(describe(sheet.line(std::string(5000, '-') + "1")), "error: Too deeply nested");
    // Powers group to the right, so each further ^1 goes one level deeper although the line has no
    // brackets.
    std::string powers = "2";
    for (int i = 0; i < 3000; ++i)
        powers += "^1";
    EXPECT_EQ(describe(sheet.line(powers)), "error: Too deeply nested");
    // The limit must leave room for ordinary use: a hundred brackets still give the value inside
    // them.
    EXPECT_EQ(describe(sheet.line(std::string(100, '(') + "7" + std::string(100, ')'))), "7");

    // Words skipped before a number must not count as levels, or a long sentence ahead of an
    // amount would be refused.
    std::string prose;
    for (int i = 0; i < 3000; ++i)
        prose += "word ";
    EXPECT_EQ(describe(sheet.line(prose + "5")), "5") << "prose costs no nesting";
}

} // namespace
} // namespace devev::testing
