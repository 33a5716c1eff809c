/*
 * Covers what a line takes from the lines above it: references by number, variables, "ans",
 * continued calculations and units defined on the way. Each test owns a fresh TestSheet and
 * evaluates its lines in one call, so their order in the list is part of the test. The last test
 * stands apart, reading single lines whose unit "pt" has two meanings.
 */
#include "Describe.h"

#include <gtest/gtest.h>

namespace devev::testing {
namespace {

// Returns one description per line, blank lines included, so index i always belongs to line i + 1.
std::vector<std::string> outcomes(TestSheet &sheet, const std::vector<std::string> &lines)
{
    std::vector<std::string> result;
    for (const auto &line : sheet.evaluate(lines))
        result.push_back(describe(line));
    return result;
}

TEST(ParserSheet, LineReferencesAndTheirMessages)
{
    TestSheet sheet;
    // Positions carry the meaning here: inserting a line shifts the targets of the references.
    // "line11" must stay one past the end, so an eleventh line would change its message too.
    const std::vector<std::string> lines = {
        "10",         // 1
        "line1 * 2",  // 2
        "line3",      // 3
        "line11",     // 4
        "line6",      // 5
        "Rent",       // 6
        "line6",      // 7
        "line3",      // 8
        "line 2 + 1", // 9
        "Line2",      // 10
    };
    EXPECT_EQ(outcomes(sheet, lines), (std::vector<std::string>{
                                          "10",
                                          "20",
                                          "error: A line can't refer to itself",
                                          "error: There is no line 11",
                                          "error: line6 is below this line",
                                          "no value",
                                          "error: line6 has no value",
                                          "error: line3 has an error",
                                          "21",
                                          "20",
                                      }));
    EXPECT_EQ(describe(sheet.evaluate({"1", "line0"})[1]), "error: There is no line 0");
    EXPECT_EQ(describe(sheet.evaluate({"1", "line 0"})[1]), "0")
        << "'line 0' is no reference: the word is skipped as text before the number";
    EXPECT_EQ(describe(sheet.evaluate({"4", "line 1.5"})[1]), "1.5");
}

TEST(ParserSheet, VariablesAreMatchedExactlyAndWinOverUnits)
{
    TestSheet sheet;
    auto results = outcomes(sheet, {
                                       "hourly rate = $65",
                                       "hourly rate * 8",
                                       "Hourly rate * 8",
                                       "m = 3",
                                       "m * 2",
                                       "5 m",
                                       "a b = 1",
                                       "a b c d = 2",
                                       "a b c d + a b",
                                   });
    EXPECT_EQ(results[1], "520 USD");
    EXPECT_EQ(results[2], "error: Unknown name 'rate'")
        << "names are matched as typed: 'Hourly' is prose, 'rate' alone names nothing";
    EXPECT_EQ(results[4], "6");
    EXPECT_EQ(results[5], "5 m") << "a unit right after a number is still the unit";
    // The longest name has to win: 2 + 1 = 3. Matching "a b" at the start of "a b c d" would leave
    // "c d" over.
    EXPECT_EQ(results[8], "3");
}

TEST(ParserSheet, AnsIsTheLastQuantityAbove)
{
    TestSheet sheet;
    EXPECT_EQ(outcomes(sheet, {"4 kg", "today", "ans * 2"}),
              (std::vector<std::string>{"4 kg", "date 2024-6-5", "8 kg"}));
}

TEST(ParserSheet, ContinuationLinesUseThePreviousValue)
{
    TestSheet sheet;
    // Each line works on the result just above: 100 × 3 = 300, / 4 = 75, squared 5625. The last
    // step adds 15% as the plain number 0.15, not as a share of 5625.
    EXPECT_EQ(outcomes(sheet, {"100", "* 3", "/ 4", "^ 2", "+ 15%"}),
              (std::vector<std::string>{"100", "300", "75", "5625", "5625.15"}));
    EXPECT_EQ(outcomes(sheet, {"", "+ 5"}), (std::vector<std::string>{"no value", "5"}))
        << "without a value above, the sign is an ordinary prefix";
}

TEST(ParserSheet, CustomUnitsComeBeforeBuiltInNames)
{
    TestSheet sheet;
    // The first line defines the unit, and the plural finds it as well: 2 × 201.168 m = 402.336 m.
    // Left unconverted, the value keeps the custom unit, which its description marks with
    // "custom:".
    auto results = outcomes(sheet, {"1 furlong = 201.168 m", "2 furlongs to m", "3 furlong"});
    EXPECT_EQ(results[1], "402.336 m");
    EXPECT_EQ(results[2], "3 custom:furlong");
}

TEST(ParserSheet, PtIsRetriedAsAPintAfterADimensionError)
{
    TestSheet sheet;
    // "pt" is first a typographic point, a length, which cannot become ml. The second reading
    // takes pints: 5 × 473.176473 ml.
    auto pint = sheet.line("5 pt to ml");
    EXPECT_EQ(describe(pint), "2365.882365 ml");
    EXPECT_TRUE(pint.usedPt);
    // A length target fits the first reading, so no retry is needed: 5 / 72 of an inch is 1.7639
    // mm.
    EXPECT_EQ(describe(sheet.line("5 pt to mm")), "1.76388888889 mm");
}

} // namespace
} // namespace devev::testing
