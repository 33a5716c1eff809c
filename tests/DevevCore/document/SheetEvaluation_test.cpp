// Whole sheets through the evaluator: how the text splits into lines, what each line is, labels,
// highlights in sheet coordinates, line references and the retries of the ordinary parse.

#include "SheetTestSupport.h"
#include "document/SheetLineReader.h"
#include "parser/Lexer.h"
#include "parser/LineParser.h"

#include <gtest/gtest.h>

namespace devev::testing {
namespace {

using Kind = LineOutcome::Kind;

// Tests that care only for results go through answers, which takes lines; those that check ranges,
// highlights or single fields go through evaluate, which takes the whole text, because their
// positions count from its start.
class SheetEvaluation : public ::testing::Test
{
protected:
    std::vector<std::string> answers(const std::vector<std::string> &lines) const
    {
        return sheetAnswers(evaluator, lines);
    }

    std::vector<LineOutcome> evaluate(const std::u16string &text) const
    {
        return evaluator.evaluate(text);
    }

    DocumentEvaluator evaluator{sheetContext()};
};

TEST_F(SheetEvaluation, SplitsAtLineFeedsOnly)
{
    // A sheet has one line more than it has line feeds, so an empty text is still one blank line
    // and callers may rely on a first outcome.
    const auto empty = evaluate(u"");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].kind, Kind::blank);
    EXPECT_EQ(empty[0].range, (TextRange{0, 0}));

    // The feed at 1 belongs to neither line: the first covers only 0, and the blank line after it
    // starts at 2, the end of the text.
    const auto trailing = evaluate(u"5\n");
    ASSERT_EQ(trailing.size(), 2u);
    EXPECT_EQ(describe(trailing[0]), "5");
    EXPECT_EQ(trailing[0].range, (TextRange{0, 1}));
    EXPECT_EQ(trailing[1].kind, Kind::blank);
    EXPECT_EQ(trailing[1].range, (TextRange{2, 0}));

    const auto feeds = evaluate(u"\n\n");
    ASSERT_EQ(feeds.size(), 3u);
    EXPECT_EQ(feeds[2].range, (TextRange{2, 0}));

    // A carriage return is no line break: it stays in its line.
    const auto crlf = evaluate(u"1\r\n2");
    // The carriage return counts in the first line's length of 2. The feed is at 2, so the second
    // line starts at 3.
    ASSERT_EQ(crlf.size(), 2u);
    EXPECT_EQ(crlf[0].range, (TextRange{0, 2}));
    EXPECT_EQ(crlf[1].range, (TextRange{3, 1}));
}

TEST_F(SheetEvaluation, RangesCountUtf16Units)
{
    // "€" is one unit, "😀" two.
    const auto outcomes = evaluate(u"€5 😀\n7 kg // 😀\n8");
    // The first line has 5 units, 2 of them for the emoji, and its feed is at 5. The second starts
    // at 6 and has 10 units, so the third starts at 17. Counting characters instead would put
    // every later range too far left.
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].range, (TextRange{0, 5}));
    EXPECT_EQ(outcomes[1].range, (TextRange{6, 10}));
    EXPECT_EQ(outcomes[2].range, (TextRange{17, 1}));
    EXPECT_EQ(describe(outcomes[1]), "7 kg");
    EXPECT_EQ(outcomes[1].highlights,
              (std::vector<Highlight>{
                  {{6, 1}, Role::number}, {{8, 2}, Role::unit}, {{11, 5}, Role::comment}}));
    EXPECT_EQ(outcomes[2].highlights, (std::vector<Highlight>{{{17, 1}, Role::number}}));
}

TEST_F(SheetEvaluation, KindsOfLines)
{
    // Blank covers Unicode spaces too, and a heading may be indented. A label with nothing after
    // it is text, while the same label before a number leaves a value. "2 +" is a value because
    // its trailing operator is dropped.
    EXPECT_EQ(answers({
                  "",
                  "   \t",
                  "\u00A0\u3000",
                  "# Costs",
                  "   # Costs",
                  "// a note",
                  "\"quoted\"",
                  "Buy milk",
                  "Rent:",
                  "Rent: 1200",
                  "1/0",
                  "2 +",
              }),
              (std::vector<std::string>{
                  "blank",
                  "blank",
                  "blank",
                  "heading",
                  "heading",
                  "comment",
                  "comment",
                  "text",
                  "text",
                  "1200",
                  "error: Division by zero",
                  "2",
              }));
}

TEST_F(SheetEvaluation, OutcomesHoldTheirFieldsExactly)
{
    // The fields left unset matter as much as those set: a value has no message, an error has no
    // value, and a line of text has neither of them and no label.
    const auto outcomes = evaluate(u"Rent: 1200\n1/0\n2 *\nBuy milk");
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_TRUE(outcomes[0].isValue());
    EXPECT_FALSE(outcomes[0].message);
    EXPECT_FALSE(outcomes[0].incomplete || outcomes[0].isSummary || outcomes[0].isAssignment);

    EXPECT_EQ(outcomes[1].kind, Kind::error);
    EXPECT_FALSE(outcomes[1].isValue());
    EXPECT_FALSE(outcomes[1].value);
    EXPECT_EQ(outcomes[1].message, "Division by zero");
    EXPECT_FALSE(outcomes[1].incomplete);

    EXPECT_TRUE(outcomes[2].isValue()) << "the trailing operator is dropped";

    EXPECT_EQ(outcomes[3].kind, Kind::text);
    EXPECT_FALSE(outcomes[3].value || outcomes[3].message || outcomes[3].labelRange());
}

TEST_F(SheetEvaluation, HeadingIsOneCommentHighlightOverTheWholeLine)
{
    const auto outcomes = evaluate(u"5\n   # Costs\n6");
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[1].kind, Kind::heading);
    // The highlight starts at 2, where the line does, and its 10 units include the three leading
    // spaces.
    EXPECT_EQ(outcomes[1].highlights, (std::vector<Highlight>{{{2, 10}, Role::comment}}));
    EXPECT_FALSE(outcomes[1].labelRange()) << "a heading has no label";
    // The heading mark is decisive before any label is looked for, so this is not a labelled 5.
    EXPECT_EQ(evaluate(u"# Rent: 5")[0].kind, Kind::heading);
}

TEST_F(SheetEvaluation, CommentLinesHighlightTheirCommentsAndQuotes)
{
    const auto outcomes = evaluate(u"x\n\"a\" // b\nNote: // c");
    ASSERT_EQ(outcomes.size(), 3u);
    // With the quotation and the comment taken out nothing is left to read, which makes this a
    // comment line rather than text.
    EXPECT_EQ(outcomes[1].kind, Kind::comment);
    EXPECT_EQ(outcomes[1].highlights,
              (std::vector<Highlight>{{{2, 3}, Role::comment}, {{6, 4}, Role::comment}}));
    // A label does not change that: "Note:" with only a comment after it is a comment line, though
    // a label with nothing at all after it is text. The label keeps its own highlight.
    EXPECT_EQ(outcomes[2].kind, Kind::comment);
    EXPECT_EQ(outcomes[2].highlights,
              (std::vector<Highlight>{{{11, 6}, Role::label}, {{17, 4}, Role::comment}}));
}

struct LabelCase
{
    const char *name;
    std::u16string line;
    // Counts UTF-16 units from the start of the line: leading spaces, name, colon and the spaces
    // after it. No value means the line has no label, which is not the same as a length of 0.
    std::optional<std::int64_t> length;
};

// Shows the case by its name in the test's output instead of the bytes of the struct.
void PrintTo(const LabelCase &c, std::ostream *os)
{
    *os << c.name;
}

class LabelLength : public ::testing::TestWithParam<LabelCase>
{ };

TEST_P(LabelLength, OfTheLine)
{
    // Called without an evaluator: the answer depends on the line alone, not on a context or on
    // the lines above.
    EXPECT_EQ(DocumentEvaluator::labelLength(GetParam().line), GetParam().length);
}

// The bound of 40 is on characters, not units: 39 letters and an "e" with a combining accent are
// 41 units but 40 characters, and with the colon and space the label is 43 long. A tab after the
// colon allows a label but is not counted in it, so "Rent:" before a tab is 5.
INSTANTIATE_TEST_SUITE_P(
    Labels, LabelLength,
    ::testing::Values(LabelCase{"name, colon and one space", u"Rent: 1200", 6},
                      LabelCase{"every space after the colon", u"Rent:   5", 8},
                      LabelCase{"a tab after the colon is not part of it", u"Rent:\t1200", 5},
                      LabelCase{"a colon at the end", u"Rent:", 5},
                      LabelCase{"leading spaces", u"  Rent: 5", 8},
                      LabelCase{"marks inside the name", u"Q3 (est.) & co/x - y's #2: 5", 27},
                      LabelCase{"typographic apostrophe", u"Bob\u2019s: 5", 7},
                      LabelCase{"letters beyond ASCII", u"Café über: 5", 11},
                      LabelCase{"digits after the first letter", u"Item 85: 5", 9},
                      LabelCase{"40 characters", std::u16string(40, u'a') + u": 5", 42},
                      LabelCase{"41 units but 40 characters",
                                std::u16string(39, u'a') + u"e\u0301: 5", 43},
                      LabelCase{"41 characters", std::u16string(41, u'a') + u": 5", std::nullopt},
                      LabelCase{"no space after the colon", u"Meeting at 10:30", std::nullopt},
                      LabelCase{"a clock time", u"10:30 am", std::nullopt},
                      LabelCase{"a digit first", u"10 apples: 3", std::nullopt},
                      LabelCase{"an underscore first", u"_x: 3", std::nullopt},
                      LabelCase{"a colon first", u": 5", std::nullopt},
                      LabelCase{"blank before the colon", u"   : 5", std::nullopt},
                      LabelCase{"a comment mark before the colon", u"a // b: 5", std::nullopt},
                      LabelCase{"a symbol in the name", u"Rent \u2192: 5", std::nullopt},
                      LabelCase{"an emoji in the name", u"Rent \U0001F600: 5", std::nullopt},
                      LabelCase{"a tab inside the name", u"Re\tnt: 5", std::nullopt},
                      LabelCase{"a lone surrogate", u"Rent \xD800: 5", std::nullopt},
                      LabelCase{"no colon", u"Rent 5", std::nullopt}));

TEST_F(SheetEvaluation, LabelsAreKeptOutOfTheCalculation)
{
    // The second line starts at 2, its label takes 6 units, and so "$" is at 8 and the number at
    // 9. Its 12 units and a feed put the third line at 15, where the label ends before the tab at
    // 20 and the number starts at 21.
    const auto outcomes = evaluate(u"1\nRent: $1,200\nRent:\t1200\nMeeting at 10:30");
    ASSERT_EQ(outcomes.size(), 4u);

    EXPECT_EQ(describe(outcomes[1]), "1200 USD");
    EXPECT_EQ(outcomes[1].labelRange(), (TextRange{2, 6}));
    EXPECT_EQ(outcomes[1].highlights,
              (std::vector<Highlight>{
                  {{2, 6}, Role::label}, {{8, 1}, Role::unit}, {{9, 5}, Role::number}}));

    EXPECT_EQ(describe(outcomes[2]), "1200");
    EXPECT_EQ(outcomes[2].labelRange(), (TextRange{15, 5}));
    EXPECT_EQ(outcomes[2].highlights[1], (Highlight{{21, 4}, Role::number}))
        << "token ranges count from after the label, the tab included";

    // The colon in "10:30" has no space after it, so the line keeps its words.
    EXPECT_FALSE(outcomes[3].labelRange());
}

TEST_F(SheetEvaluation, LineReferencesSeeTheFinishedLinesAbove)
{
    // A reference needs a finished line above it: a line cannot refer to itself or to one further
    // down. Total names the first failing row, line3, although line8 is nearer, so the heading
    // between them does not end the block. Errors spread through references, as from line9 to
    // line10, but leave other lines alone: the last one still gives 20 + 1.
    EXPECT_EQ(answers({
                  "10",             // 1
                  "line1 * 2",      // 2
                  "line3",          // 3
                  "line5",          // 4
                  "1/0",            // 5
                  "line5",          // 6
                  "# heading",      // 7
                  "line7",          // 8
                  "Total",          // 9
                  "line9",          // 10
                  "line99",         // 11
                  "Rent: line2 + 1" // 12
              }),
              (std::vector<std::string>{
                  "10",
                  "20",
                  "error: A line can't refer to itself",
                  "error: line5 is below this line",
                  "error: Division by zero",
                  "error: line5 has an error",
                  "heading",
                  "error: line7 has no value",
                  "error: line3 has an error [summary]",
                  "error: line9 has an error",
                  "error: There is no line 99",
                  "21",
              }));
    // The total is 1 + 2 = 3, so twice that row is 6.
    EXPECT_EQ(answers({"1", "2", "Total", "line3 * 2"})[3], "6")
        << "a summary row is a value line for references";
}

TEST_F(SheetEvaluation, TrailingOperatorsAreDroppedForASecondReading)
{
    // More than one operator may be dropped, as in "5 + +", and operators written as words or
    // followed by a comment count as well.
    EXPECT_EQ(answers({"5 +", "5 + +", "2 ^", "6 *", "7 plus", "8 times // note", "9 mod"}),
              (std::vector<std::string>{"5", "5", "2", "6", "7", "8", "9"}));
    // "(5" is still unfinished without its plus, so the first error stays. "1/0" fails by its
    // value and not for want of more input. A lone "+" leaves nothing to calculate and is read as
    // text.
    EXPECT_EQ(answers({"(5 +", "1/0 +", "+"}),
              (std::vector<std::string>{"error: Expected a value (incomplete)",
                                        "error: Division by zero", "text"}))
        << "a second reading that fails, or a failure that is not incomplete, keeps the error";
    // Dropping the operator here would repeat the 20 above as this line's answer.
    EXPECT_EQ(answers({"20", "*"})[1], "error: Expected a value (incomplete)")
        << "a continuation's operator alone leaves only the value above";
}

TEST_F(SheetEvaluation, ATriggerWordAtTheEndMakesAFailureIncomplete)
{
    // The parser alone stops at "times" with its own error...
    const std::u16string line = u"1/0 times";
    const EvalContext context = sheetContext();
    // Runs the parser by itself on the same text, without the evaluator's second readings, to fix
    // what it reports. The different message further down is then known to come from the
    // evaluator.
    LineParser parser(Lexer::lex(line, true), LineEnv{context,
                                                      LineEnv::noVariables(),
                                                      std::nullopt,
                                                      1,
                                                      {},
                                                      1,
                                                      false,
                                                      LineEnv::noCustomUnits(),
                                                      std::nullopt,
                                                      line});
    const auto alone = parser.parseLine();
    // Has to stop the test when it fails, since the next line reads an error that a successful
    // parse does not have.
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().message, "Division by zero");

    // ...which the sheet turns into an unfinished line, the word marked as an operator.
    const auto outcome = evaluate(line)[0];
    // The division by zero gives way to the message for unfinished input, since a word such as
    // "times" at the end shows that more is to come.
    EXPECT_EQ(describe(outcome), "error: Expected a value (incomplete)");
    EXPECT_EQ(outcome.highlights.back(), (Highlight{{4, 5}, Role::op}));
    // The same holds for an error of dimensions: with "plus" at the end, adding mass and length is
    // not reported yet.
    EXPECT_EQ(describe(evaluate(u"5 kg + 3 m plus")[0]), "error: Expected a value (incomplete)");
    EXPECT_EQ(describe(evaluate(u"(5 kg + 3 m) x")[0]), "error: Can't add mass and length")
        << "only a trigger word at the very end counts";
}

TEST_F(SheetEvaluation, PtIsReadAsAPintAfterADimensionError)
{
    // "pt" is a length first, so converting it to mm works at once: 5 points of 1/72 inch are
    // 1.76388888889 mm. Only when dimensions clash is it read again as a pint, which suits ml and
    // l. With kg both readings fail, and the error of the first one, about length, is kept.
    EXPECT_EQ(answers({"5 pt to ml", "5 pt to mm", "5 pt + 1 l", "5 pt + 2 kg"}),
              (std::vector<std::string>{
                  "2365.882365 ml",
                  "1.76388888889 mm",
                  "7.11337641887 pint",
                  "error: Can't add length and mass",
              }));
}

TEST_F(SheetEvaluation, TextLinesComputeNothingAndStayOutOfTheBlock)
{
    // Count gives 1 because only "5" is a row; the words between neither count nor cut the block
    // off.
    EXPECT_EQ(answers({"5", "Buy milk", "Count"}),
              (std::vector<std::string>{"5", "text", "1 [summary]"}));
}

TEST_F(SheetEvaluation, AnsIsTheLastQuantityAnswer)
{
    // A date is an answer but no quantity, so "ans" is still the 4 kg above it.
    EXPECT_EQ(answers({"4 kg", "today", "ans * 2"})[2], "8 kg");
    // Unlike a continuation, "ans" reaches across blank lines and headings.
    EXPECT_EQ(answers({"4 kg", "", "# h", "ans * 3"})[3], "12 kg");
}

TEST_F(SheetEvaluation, LinesBelowAnErrorGoOn)
{
    // An error stays in its own line: neither a failed calculation nor a stray parenthesis keeps
    // the next line from being read.
    EXPECT_EQ(
        answers({"1/0", "2 kg", "4 )", "3"}),
        (std::vector<std::string>{"error: Division by zero", "2 kg", "error: Unmatched ')'", "3"}));
}

TEST_F(SheetEvaluation, EvaluationsShareNothingButTheContext)
{
    // Leaves behind one of each thing a later evaluation could wrongly pick up: a name, a unit and
    // a last answer.
    const auto first = evaluator.evaluate(u"x = 5\n1 crate = 2 kg\n3");
    EXPECT_EQ(describe(first[0]), "5 [assignment]");
    // Uses the same evaluator again, since a new one could not show whether anything was kept.
    const auto second = evaluator.evaluate(u"ans\nx\n3 crates");
    EXPECT_EQ(describe(second[0]), "error: No previous result for ans")
        << "no answer from an earlier evaluation";
    EXPECT_EQ(describe(second[1]), "text") << "x is a plain word again";
    EXPECT_EQ(describe(second[2]), "3") << "crate is no unit again";
}

// A pasted log line or a table of a megabyte is shown but not calculated: it costs a look at its
// length, not seconds of lexing and parsing. It counts as an error row of its block.
TEST_F(SheetEvaluation, AnOverlongLineIsRefusedWithoutBeingRead)
{
    // 4,999 times "1+", then "10": as long as a calculated line may be.
    std::u16string longest;
    // Each turn adds 2 units and the loop stops with exactly 2 left for the final "10". That works
    // out only for an even bound, which the assertion below confirms before the text is used.
    while (longest.size() + 2 < maxCalculatedLineLength)
        longest += u"1+";
    longest += u"10";
    ASSERT_EQ(longest.size(), maxCalculatedLineLength);
    std::u16string megabyte;
    while (megabyte.size() < 1'000'000)
        megabyte += u"12,34,56 ";
    // The seven lines are a 5, a labelled line of a million units, a total, a heading just as
    // long, a line of spaces twice the bound, a line exactly at the bound and one that is a unit
    // longer.
    const std::u16string text = u"5\nRent: " + megabyte + u"\nTotal\n# " + megabyte + u"\n"
                                + std::u16string(maxCalculatedLineLength * 2, u' ') + u"\n"
                                + longest + u"\n" + longest + u"1";
    const auto outcomes = evaluate(text);
    ASSERT_EQ(outcomes.size(), 7u);
    EXPECT_EQ(describe(outcomes[1]), "error: Line too long to calculate");
    // Only the label is coloured; the rest stays plain.
    ASSERT_EQ(outcomes[1].highlights.size(), 1u);
    EXPECT_EQ(outcomes[1].highlights[0].role, Role::label);
    EXPECT_EQ(describe(outcomes[2]), "error: line2 has an error [summary]");
    // The bound applies to calculation only: an overlong heading or blank line keeps its kind, as
    // there is nothing in it to calculate.
    EXPECT_EQ(outcomes[3].kind, Kind::heading);
    EXPECT_EQ(outcomes[4].kind, Kind::blank);
    // Up to the bound a line is calculated; one unit more and it is not.
    EXPECT_EQ(describe(outcomes[5]), "5009");
    EXPECT_EQ(describe(outcomes[6]), "error: Line too long to calculate");
}

TEST_F(SheetEvaluation, MonthFirstDatesComeFromTheContext)
{
    // Changes a copy and builds a second evaluator from it, leaving the fixture's own with the
    // month first. The same text is then 4 June for one and 6 April for the other.
    EvalContext dayFirst = sheetContext();
    dayFirst.monthFirstDates = false;
    EXPECT_EQ(sheetAnswers(DocumentEvaluator(dayFirst), {"4/6/2024"})[0], "date 2024-6-4");
    EXPECT_EQ(answers({"4/6/2024"})[0], "date 2024-4-6");
}

} // namespace
} // namespace devev::testing
