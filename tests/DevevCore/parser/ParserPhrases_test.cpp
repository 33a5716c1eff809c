#include "PhraseLines.h"

namespace devev::testing {
namespace {

TEST_F(PhraseLines, RootsAndLogarithms)
{
    check({
        {"square root of 16", "4"},
        {"square root of 16 + 9", "13"},
        {"Square Root Of 2", "1.41421356237"},
        {"cube root of 27", "3"},
        {"cube root of (-8)", "-2"},
        {"square root of 9 m^2", "3 m"},
        {"root 3 of 27", "3"},
        {"root 2 of 16 + 1", "5"},
        {"log 1000", "3"},
        {"log 8 base 2", "3"},
        {"log 100 + 1 base 101", "1"},
        {"log(100)", "2"},
        // Not a phrase: the function word alone asks for parentheses.
        {"log 0", "error: Use log(…) with parentheses"},
        {"log 8 base 1", "error: Use log(…) with parentheses"},
        {"log -8 base 2", "error: Use log(…) with parentheses"},
    });
}

TEST_F(PhraseLines, HalvesMidpointsAndLists)
{
    check({
        {"half of $80", "40 USD"},
        {"half of 5 km", "2.5 km"},
        // The operand's mixed terms are not kept.
        {"half of 5 ft 3 in", "2.625 ft"},
        {"half of 10 + 2", "6"},
        {"half of", "no value"},
        {"midpoint between 3 and 9", "6"},
        {"halfway between 3 and 9", "6"},
        {"midpoint between 1 m and 50 cm", "0.75 m"},
        {"midpoint between June 1 and June 4", "date 2024-6-2"},
        {"midpoint between June 4 and June 1", "date 2024-6-3"},
        {"halfway between June 1 and June 30", "date 2024-6-15"},
        {"midpoint between 2024-06-01T18:00 and June 3", "date 2024-6-2"},
        {"larger of 3, 8 and 5", "8"},
        {"smaller of 3 and 8", "3"},
        {"max of 3, 8 and 5", "8"},
        {"maximum of 1 km and 500 m", "1 km"},
        {"minimum of 1 km and 500 m", "0.5 km"},
        {"total of 2, 3 and 4", "9"},
        {"sum of 5 m, 20 cm and 3", "8.2 m"},
        {"average of 1 km and 500 m", "0.75 km"},
        {"count of 3, 4 and 5", "3"},
        {"median of 4, 1, 3 and 2", "2.5"},
        // The list statistic runs in place: its own failure reaches the line.
        {"median of 1 km and 2 kg", "error: Can't convert mass to length (dimension)"},
        {"average of", "no value"},
        {"standard deviation of 2, 4, 4, 4, 5, 5, 7, 9", "2.1380899353"},
        // One value is no standard deviation: the attempt is dropped and the line is prose.
        {"standard deviation of 5", "5"},
        {"gcd of 12 and 18", "6"},
        {"lcm of 4 and 6", "12"},
        {"gcd(12, 18)", "6"},
    });
}

TEST_F(PhraseLines, RemaindersAndClamps)
{
    check({
        {"remainder of 17 divided by 5", "2"},
        {"remainder of 17 by 5", "2"},
        {"remainder of 17 by -5", "-3"},
        {"remainder of 7 m by 2", "1 m"},
        {"clamp 15 between 0 and 10", "10"},
        {"clamp -3 from 0 to 10", "0"},
        {"clamp 4 from 0 to 10", "4"},
        {"clamp 5 m between 1 m and 300 cm", "3 m"},
        // Bounds in either order: with the low bound above the high one the high bound wins.
        {"clamp 5 between 10 and 0", "0"},
    });
}

TEST_F(PhraseLines, RandomNumbersAreDrawnFromTheLineItself)
{
    // Drawn from FNV-1a of "random between 1 and 6#1#5" (text, line number, cursor) through one
    // SplitMix64 step.
    check({
        {"random between 1 and 6", "1"},
        {"random between 6 and 1", "4"},
        {"random number between 0 and 1", "0.305834199595"},
        // A span of one is not a whole-number draw.
        {"random between 1 and 2", "1.2332096754"},
        {"random between 1 and 100", "91"},
    });

    // The same text on another line number draws again; the same sheet draws the same numbers.
    const std::vector<std::string> lines{"random between 1 and 100", "random between 1 and 100", "",
                                         "random between 1 and 6"};
    const auto first = sheet.evaluate(lines);
    EXPECT_EQ(describe(first[0]), "91");
    EXPECT_EQ(describe(first[1]), "27");
    EXPECT_EQ(describe(first[3]), "2");
    const auto second = sheet.evaluate(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(describe(second[i]), describe(first[i])) << lines[i];

    // Two draws on one line differ through the cursor position.
    const LineResult both
        = sheet.line("(random between 0 and 1000000) - (random between 0 and 1000000)");
    ASSERT_TRUE(both.hasValue());
    EXPECT_NE(both.quantity().value, 0);
}

TEST_F(PhraseLines, RandomDrawsStayWithinTheirBounds)
{
    // Many lines of different text: every whole-number draw from 1 to 6 lies in the range and
    // every value of it turns up.
    bool seen[7] = {};
    for (int i = 0; i < 200; ++i) {
        const std::string line = "random between 1 and 6 // " + std::to_string(i);
        const LineResult result = sheet.line(line);
        ASSERT_TRUE(result.hasValue()) << line;
        const double x = result.quantity().value;
        ASSERT_TRUE(x >= 1 && x <= 6 && x == static_cast<int>(x)) << line << " gave " << x;
        seen[static_cast<int>(x)] = true;
    }
    for (int face = 1; face <= 6; ++face)
        EXPECT_TRUE(seen[face]) << face;

    for (int i = 0; i < 50; ++i) {
        const std::string line = "random between 0.5 and 10 // " + std::to_string(i);
        const double x = sheet.line(line).quantity().value;
        EXPECT_TRUE(x >= 0.5 && x < 10) << line << " gave " << x;
    }
}

TEST_F(PhraseLines, PlaceTimeAndUnitInValue)
{
    check({
        // 10:00 UTC is 19:00 in Tokyo, 06:00 in New York, the same day.
        {"Tokyo time", "zoned 1717581600 Asia/Tokyo 'Tokyo' 0"},
        {"New York time", "zoned 1717581600 America/New_York 'New York' 0"},
        {"UTC+5 time", "zoned 1717581600 GMT+0500 'UTC+5' 0"},
        {"km in 5 miles", "8.04672 km"},
        {"hours in 3 days", "72 h"},
        {"USD in EUR", "0.92 EUR"},
        {"EUR in USD", "1.08695652174 USD"},
        {"BTC in USD", "50000 USD"},
    });

    // Without rates the conversion's failure is the line's.
    TestSheet withoutRates;
    EXPECT_EQ(describe(withoutRates.line("USD in EUR")),
              "error: No exchange rate for EUR yet. Click Rates to refresh");
}

TEST_F(PhraseLines, RolesOfPhrases)
{
    const std::pair<const char *, const char *> cases[] = {
        {"square root of 16", "keyword keyword keyword number"},
        {"log 8 base 2", "keyword number keyword number"},
        {"max of 3, 8 and 5", "keyword keyword number op number op number"},
        {"Tokyo time", "unit keyword"},
        {"New York time", "unit unit keyword"},
        {"USD in EUR", "unit op unit"},
        {"km in 5 miles", "unit op number unit"},
        {"next friday", "keyword number"},
        {"days since June 1", "unit keyword number number"},
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(roleSequence(sheet.line(line)), expected) << line;
}

// A line that starts like a phrase but is none reads exactly as it would if its first word opened
// no phrase: the same answer and the same roles, whatever the attempt read and marked before it
// gave up.
TEST_F(PhraseLines, AFailedAttemptLeavesNoTrace)
{
    expectSameAsUntried({
        "square root of today",
        "root 0 of 5",
        "half of",
        "half of today + 2 days",
        "midpoint between June 1 and 5",
        "larger of 3 and today",
        "standard deviation of 5",
        "remainder of 5 by 0",
        "random between 1 and today",
        "clamp 5 m between 1 kg and 2 kg",
        "loan payment on 1000 over 10 days at 5%",
        "loan payment on 1000 over 12 months",
        "gain from 0 to 5",
        "interest on $1,000 for 3 kg at 5%",
        "present value of 100 in 5 years",
        "annual growth from 100 to 200 over 0 years",
        "time in Tokyo + 1",
        "date in Atlantis",
        "day of the week of 3pm",
        "weekday of 5",
        "days since 5 kg",
        "hours between 5 kg and 2 m",
    });

    // Some of those, stated outright.
    check({
        {"standard deviation of 5", "5"},
        {"half of today + 2 days", "date 2024-6-7"},
        {"day of the week of 3pm", "clock 54000"},
        {"weekday of 5", "5"},
        {"date in Atlantis", "no value"},
    });
}

TEST_F(PhraseLines, WordsThatOpenNoPhraseHere)
{
    check({
        // "loan", "week", "next" and "current" give nothing when their phrase does not follow.
        {"loan 5", "5"},
        {"week 5", "5"},
        {"next 5", "5"},
        {"current 5", "5"},
        {"current time", "no value"},
        {"max 5", "5"},
        // After a value, a place followed by "time" is no phrase.
        {"3 + Tokyo time", "error: Unknown name 'Tokyo'"},
    });
}

TEST_F(PhraseLines, NestedPhrasesAreLimited)
{
    auto repeated = [](const std::string &text, int times) {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += text;
        return result;
    };
    EXPECT_EQ(describe(sheet.line(repeated("half of ", 16) + "65536")), "1");
    EXPECT_EQ(describe(sheet.line(repeated("half of ", 17) + "65536")), "error: Too deeply nested");
    EXPECT_EQ(describe(sheet.line(repeated("square root of ", 1000) + "16")),
              "error: Too deeply nested");

    // Every level gives up here, and each failed reading is remembered: read again level by
    // level, the line would take millions of readings.
    EXPECT_EQ(describe(sheet.line(repeated("square root of ", 16) + "today")), "date 2024-6-5");
    EXPECT_EQ(describe(sheet.line(repeated("random between ", 16) + "today")), "date 2024-6-5");
}

} // namespace
} // namespace devev::testing
