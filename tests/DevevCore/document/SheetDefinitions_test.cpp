// Lines that feed the lines below them: named values, units defined on a line and continuation
// lines.

#include "SheetTestSupport.h"

#include <gtest/gtest.h>

namespace devev::testing {
namespace {

// Each call evaluates its lines as one sheet of its own, so names and units defined in one call
// are unknown in the next, even within one test.
class SheetDefinitions : public ::testing::Test
{
protected:
    // Returns one description a line, in order, so index 2 is line3. The notes in brackets tell a
    // line that defines something or sums up a block from a plain answer.
    std::vector<std::string> answers(const std::vector<std::string> &lines) const
    {
        return sheetAnswers(evaluator, lines);
    }

    DocumentEvaluator evaluator{sheetContext()};
};

// Two questions about one word: whether it may be a word of a name at all, and whether it may be a
// whole name by itself. In these cases a valid name is also a valid word, but not the other way
// round: "the" and "march" are words only.
struct NameCase
{
    const char *word;
    bool validWord;
    bool validName;
};

TEST(SheetNames, WhichWordsMayNameAValue)
{
    // "line" with nothing but digits after it stays reserved even when the number is too large for
    // 64 bits, as the one of twenty nines is. One letter after the digits, as in "line2x", makes
    // it an ordinary word.
    const NameCase cases[] = {
        {"rate", true, true},     {"Rate", true, true},
        {"x", true, true},        {"X", true, true},
        {"_tmp", true, true},     {"über", true, true},
        {"pi", false, false},     {"total", false, false},
        {"Total", false, false},  {"sum", false, false},
        {"line", false, false},   {"line2", false, false},
        {"LINE12", false, false}, {"line99999999999999999999", false, false},
        {"line2x", true, true},   {"to", false, false},
        {"plus", false, false},   {"sqrt", false, false},
        {"if", false, false},     {"today", false, false},
        {"the", true, false},     {"from", true, false},
        {"march", true, false},   {"Mar", true, false},
        {"sept", true, false},    {"2x", false, false},
        {"", false, false},       {"$", false, false},
    };
    // The word is added to each message because the loop would otherwise not show which row
    // failed.
    for (const auto &c : cases) {
        EXPECT_EQ(DocumentEvaluator::isValidWord(c.word), c.validWord) << c.word;
        EXPECT_EQ(DocumentEvaluator::isValidName(c.word), c.validName) << c.word;
    }
}

TEST_F(SheetDefinitions, AssignmentsNameValuesForTheLinesBelow)
{
    // Lines are read from the top down: "x * 2" is 10 under "x = 5" and 14 under "x = 7", and
    // "line3" still gives the 10 found before x changed. A name may have up to four words, as "a b
    // c d" does.
    EXPECT_EQ(answers({
                  "y * 2",
                  "x = 5",
                  "x * 2",
                  "hourly rate = $65",
                  "hourly rate * 8",
                  "x = 7",
                  "x * 2",
                  "line3",
                  "a b c d = 2",
                  "a b c d + 1",
              }),
              (std::vector<std::string>{
                  "error: Unknown name 'y'",
                  "5 [assignment]",
                  "10",
                  "65 USD [assignment]",
                  "520 USD",
                  "7 [assignment]",
                  "14",
                  "10",
                  "2 [assignment]",
                  "3",
              }));
}

TEST_F(SheetDefinitions, AssignmentHighlightsTheNameAndTheEqualsSign)
{
    // The line starts at 2, after "1" and its line feed. The label takes 5 units with its space,
    // so "hourly" is at 7, "rate" at 14 and the equals sign at 19. Each word of the name has its
    // own highlight and the space between them has none.
    const auto outcomes = evaluator.evaluate(u"1\nTip: hourly rate = 5 // x");
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].highlights, (std::vector<Highlight>{
                                          {{2, 5}, Role::label},
                                          {{7, 6}, Role::variable},
                                          {{14, 4}, Role::variable},
                                          {{19, 1}, Role::op},
                                          {{21, 1}, Role::number},
                                          {{23, 4}, Role::comment},
                                      }));
}

TEST_F(SheetDefinitions, AssignedValuesNeedNotBeQuantities)
{
    // Both lines with d give dates, so "ans" reaches past them to the 4 kg of the first line.
    EXPECT_EQ(
        answers({"4 kg", "d = today", "d + 1 day", "ans * 2"}),
        (std::vector<std::string>{"4 kg", "date 2024-6-5 [assignment]", "date 2024-6-6", "8 kg"}))
        << "a date names a value but does not become ans";
}

TEST_F(SheetDefinitions, ValuesAssignedInTheTakenBranchReachTheLinesBelow)
{
    // Only the branch taken may assign: y is 3, which gives 6, where the 4 of the other branch
    // would give 8. The second pair takes the else branch, so w is 4.
    EXPECT_EQ(answers({"if 1 < 2 then y = 3 else y = 4", "y * 2", "if 2 < 1 then w = 3 else w = 4",
                       "w * 2"}),
              (std::vector<std::string>{"3", "6", "4", "8"}))
        << "the line shows the branch's value but names no value of its own";
}

TEST_F(SheetDefinitions, UnfinishedAssignments)
{
    // A comment or a quotation after the equals sign counts as no value, while plain words get the
    // message that names x. In "x = 5 +" the trailing operator is dropped, so x becomes 5 and the
    // last line can read it.
    EXPECT_EQ(answers({"x =", "x = // later", "x = \"quoted\"", "x = buy milk", "x = 5 +", "x"}),
              (std::vector<std::string>{
                  "error: Expected a value (incomplete)",
                  "error: Expected a value (incomplete)",
                  "error: Expected a value (incomplete)",
                  "error: Expected a value for x (incomplete)",
                  "5 [assignment]",
                  "5",
              }));
    EXPECT_EQ(answers({"5", "x =", "Total"})[2], "error: line2 has an error [summary]")
        << "an unfinished assignment is a row of the block";
}

TEST_F(SheetDefinitions, ReservedNamesAreErrorsOutsideTheBlock)
{
    // Total is 5 although six errors stand between it and the first line: a refused name is no row
    // of the block. An unfinished assignment is one, and makes the total an error.
    EXPECT_EQ(answers({"5", "pi = 3", "line2 = 5", "total = 4", "Total = 4", "March = 3",
                       "sqrt = 2", "Total"}),
              (std::vector<std::string>{
                  "5",
                  "error: 'pi' is a reserved word",
                  "error: 'line2' is a reserved word",
                  "error: 'total' is a reserved word",
                  "error: 'Total' is a reserved word",
                  "error: 'March' is a reserved word",
                  "error: 'sqrt' is a reserved word",
                  "5 [summary]",
              }));
    // The label takes 0 to 5, so "pi" is at 6. It gets the role of text, not that of a variable,
    // because the line names nothing.
    const auto outcomes = evaluator.evaluate(u"Note: pi = 3");
    EXPECT_EQ(outcomes[0].highlights, (std::vector<Highlight>{
                                          {{0, 6}, Role::label},
                                          {{6, 2}, Role::text},
                                          {{9, 1}, Role::op},
                                          {{11, 1}, Role::number},
                                      }))
        << "every token in its default colour";
}

TEST_F(SheetDefinitions, WhatIsNoAssignment)
{
    // Several names with a reserved one among them, a fifth name, a number before the "=":
    // the whole line is read as it stands.
    for (const char *line :
         {"the pi value = 3", "my total = 5", "a b c d e = 1", "2 x = 4", "= 5", "1 m = 3 ft"}) {
        const auto outcome = evaluator.evaluate(text::toUtf16(line))[0];
        EXPECT_FALSE(outcome.isAssignment) << line;
        // These lines may fail for other reasons, so only the message about reserved words is
        // ruled out. A line without a message passes through the empty fallback.
        EXPECT_EQ(outcome.message.value_or("").find("reserved"), std::string::npos) << line;
    }
    // The second line shows that nothing was named: "my total" is still two plain words.
    EXPECT_EQ(answers({"my total = 5", "my total"})[1], "text");
}

// A sum keeps the unit of its first part: 4 kg is a third of a crate, so 3 crates and 4 kg make
// 3.33333333333 crates. A unit defined by a price converts like money: 3 coffees are 13.5 USD,
// which the context's rate turns into 12.42 EUR.
TEST_F(SheetDefinitions, CustomUnitsServeTheLinesBelow)
{
    // Above its definition "furlongs" is a word the engine does not know, so it cannot be
    // converted from.
    EXPECT_EQ(answers({
                  "2 furlongs to m",
                  "1 furlong = 201.168 m",
                  "2 furlongs to m",
                  "3 furlong",
                  "1 crate = 12 kg",
                  "3 crates + 4 kg",
                  "1 coffee = $4.50",
                  "3 coffees to EUR",
              }),
              (std::vector<std::string>{
                  "error: Unknown name 'furlongs'",
                  "201.168 m [assignment]",
                  "402.336 m",
                  "3 custom:furlong",
                  "12 kg [assignment]",
                  "3.33333333333 custom:crate",
                  "4.5 USD [assignment]",
                  "12.42 EUR",
              }));
}

TEST_F(SheetDefinitions, ACustomUnitLineIsARowButNotAnAnswer)
{
    // "ans" skips the definition and doubles the 4 kg above it, but Total counts it: 4 + 12 + 8 =
    // 24 kg. Without the definition as a row the total would be 12 kg.
    EXPECT_EQ(answers({"4 kg", "1 crate = 12 kg", "ans * 2", "Total"}),
              (std::vector<std::string>{"4 kg", "12 kg [assignment]", "8 kg", "24 kg [summary]"}));
}

TEST_F(SheetDefinitions, ArticlesDefineUnitsToo)
{
    // The article stands for the number 1. It may be capitalized and need not suit the word after
    // it, as "An box" shows.
    EXPECT_EQ(
        answers({"a crate = 12 kg", "2 crates to kg", "An box = 3 kg", "2 boxes to kg"}),
        (std::vector<std::string>{"12 kg [assignment]", "24 kg", "3 kg [assignment]", "6 kg"}));
}

TEST_F(SheetDefinitions, SingularAndPluralNames)
{
    // Either form may be the one defined: "zorbs" also gives "zorb". Plurals in "es" are known
    // after endings such as "s", "x" and "ch". "floss" is also taken as a plural, which makes
    // "flos" and "floses" names of the same unit. Each conversion is 3 times 2 kg.
    EXPECT_EQ(answers({
                  "1 zorbs = 2 kg",
                  "3 zorb to kg",
                  "3 zorbs to kg",
                  "1 bus = 2 kg",
                  "3 buses to kg",
                  "1 fox = 2 kg",
                  "3 foxes to kg",
                  "1 floss = 2 kg",
                  "3 floses to kg",
                  "3 flos to kg",
                  "1 church = 2 kg",
                  "3 churches to kg",
              }),
              (std::vector<std::string>{
                  "2 kg [assignment]",
                  "6 kg",
                  "6 kg",
                  "2 kg [assignment]",
                  "6 kg",
                  "2 kg [assignment]",
                  "6 kg",
                  "2 kg [assignment]",
                  "6 kg",
                  "6 kg",
                  "2 kg [assignment]",
                  "6 kg",
              }));
}

TEST_F(SheetDefinitions, WhatDefinesNoUnit)
{
    // "m" and "USD" are built in; a number other than 1; no unit on the right; a price the
    // context lacks; a reserved name.
    for (const char *line : {"1 m = 3 ft", "1 usd = 2 EUR", "2 crates = 24 kg", "1 dozen = 12",
                             "1 stash = 100 DOGE", "1 pi = 3 m", "1 crate = 12 kg extra +"}) {
        // The second line is a probe: it reads "3" while "crates" is a plain word, and would read
        // "3 custom:crate" if the line above had defined it. For lines that name another unit, the
        // check of isAssignment is the telling one.
        const auto outcomes = evaluator.evaluate(text::toUtf16(std::string(line) + "\n3 crates"));
        EXPECT_FALSE(outcomes[0].isAssignment) << line;
        EXPECT_EQ(describe(outcomes[1]), "3") << line << ": no unit was defined";
    }
    EXPECT_EQ(answers({"1 m = 3 ft", "2 m"})[1], "2 m") << "the metre stays what it was";
}

TEST_F(SheetDefinitions, ALaterDefinitionReplacesTheEarlierOne)
{
    // A definition holds from its line down to the next one for the same name: 2 crates are 24 kg,
    // then 20 kg. "line2" keeps its 24 kg, since a reference takes the finished answer and does
    // not calculate it again with the new unit.
    EXPECT_EQ(answers({"1 crate = 12 kg", "2 crates to kg", "1 crate = 10 kg", "2 crates to kg",
                       "line2"}),
              (std::vector<std::string>{"12 kg [assignment]", "24 kg", "10 kg [assignment]",
                                        "20 kg", "24 kg"}));
}

TEST_F(SheetDefinitions, CustomUnitHighlights)
{
    // The first line has 15 units and a line feed, so the second starts at 16 and its article
    // covers 16 and 17.
    const auto outcomes = evaluator.evaluate(u"1 crate = 12 kg\nan box = 3 kg");
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].highlights, (std::vector<Highlight>{
                                          {{0, 1}, Role::number},
                                          {{2, 5}, Role::unit},
                                          {{8, 1}, Role::op},
                                          {{10, 2}, Role::number},
                                          {{13, 2}, Role::unit},
                                      }));
    EXPECT_EQ(outcomes[1].highlights[0], (Highlight{{16, 2}, Role::number}))
        << "the article is coloured as the number it stands for";
}

TEST_F(SheetDefinitions, ContinuationLinesWorkOnTheAnswerAbove)
{
    // Each line works on the answer just above it: 100, 300, 75, then 75 squared is 5625. The
    // percentage is not taken of that answer, which would give 6468.75.
    EXPECT_EQ(answers({"100", "* 3", "/ 4", "^ 2", "+ 15%"}),
              (std::vector<std::string>{"100", "300", "75", "5625", "5625.15"}))
        << "\"+ 15%\" adds the fraction 0.15";
    // Typographic signs continue a line as the ASCII ones do, among them the division slash
    // (U+2215) and the dot operator (U+22C5).
    EXPECT_EQ(answers({"20", "× 3", "÷ 4", "· 2", "\u2215 3", "\u22C5 2"}),
              (std::vector<std::string>{"20", "60", "15", "30", "10", "20"}));
    // "20" is repeated so that each kind of minus sign has a value to continue, yet none does: the
    // hyphen, the minus sign and the en dash all give -5 rather than 15.
    EXPECT_EQ(answers({"20", "- 5", "20", "\u2212 5", "20", "\u2013 5"}),
              (std::vector<std::string>{"20", "-5", "20", "-5", "20", "-5"}))
        << "a minus sign starts a negative number";
}

TEST_F(SheetDefinitions, OnlyAValueLineJustAboveIsContinued)
{
    // What fails to continue is read by itself. A leading plus is then a sign, so "+ 5" is 5, but
    // a leading "*" has nothing to multiply and is an error. A blank line or a heading between the
    // two is enough to break the link.
    EXPECT_EQ(answers({"* 3", "+ 5"}), (std::vector<std::string>{"error: Unexpected '*'", "5"}));
    EXPECT_EQ(answers({"20", "", "* 3"})[2], "error: Unexpected '*'");
    EXPECT_EQ(answers({"20", "# h", "* 3"})[2], "error: Unexpected '*'");
    EXPECT_EQ(answers({"1/0", "+ 5"})[1], "5");
    EXPECT_EQ(answers({"20", "x = * 3"})[1], "error: Unexpected '*'")
        << "an assignment is never a continuation";
}

TEST_F(SheetDefinitions, ContinuationsOfEveryKindOfAnswer)
{
    EXPECT_EQ(answers({"today", "+ 1 day"})[1], "date 2024-6-6");
    // A summary can be continued like any value: 30 times 2 is 60, and that answer then becomes
    // "ans".
    EXPECT_EQ(answers({"10", "20", "Total", "* 2", "ans"}),
              (std::vector<std::string>{"10", "20", "30 [summary]", "60", "60"}));
    // A label or a quotation before the operator does not hide it, and a trailing operator is
    // still dropped: 80 becomes 160, 320 and then 960.
    EXPECT_EQ(answers({"80", "Tip: * 2", "\"twice\" * 2", "* 3 +"}),
              (std::vector<std::string>{"80", "160", "320", "960"}));
}

TEST_F(SheetDefinitions, TheInjectedValueAddsNoHighlight)
{
    // The 80 from the line above takes part in the calculation but has no place in this line, so
    // only the characters typed are coloured. The quotation at 3 comes after the tokens at 7 and
    // 9: highlights are not sorted by position.
    const auto outcomes = evaluator.evaluate(u"80\n\"x\" * 2");
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].highlights, (std::vector<Highlight>{
                                          {{7, 1}, Role::op},
                                          {{9, 1}, Role::number},
                                          {{3, 3}, Role::comment},
                                      }));
}

} // namespace
} // namespace devev::testing
