// Summary rows over their block of rows, the summaries computed directly, and the grand totals.

#include "SheetTestSupport.h"

#include <gtest/gtest.h>

namespace devev::testing {
namespace {

// Evaluates short sheets given as lists of lines and compares the compact text of the outcomes, so
// one table states what every row must give. Most tests go through the two helpers: one describes
// the outcome of each line, the other feeds the same kind of evaluation into the grand totals. The
// remaining tests evaluate UTF-16 text directly to check highlight ranges, or hand-built outcomes
// to drive the summary computation without parsing. Answers are indexed from 0, while the error
// messages expected here count lines from 1.
class Summaries : public ::testing::Test
{
protected:
    std::vector<std::string> answers(const std::vector<std::string> &lines) const
    {
        return sheetAnswers(evaluator, lines);
    }

    // The order in which the evaluator returns the totals is kept, so the expectations fix the
    // order as well as the amounts. A sheet without amounts gives an empty vector, not a zero.
    std::vector<std::string> totals(const std::vector<std::string> &lines) const
    {
        std::vector<std::string> texts;
        for (const Quantity &total : evaluator.grandTotals(evaluator.evaluate(joinLines(lines))))
            texts.push_back(describe(Value(total)));
        return texts;
    }

    // Built afresh for each test from the fixed rates and prices, which is why money sums can be
    // stated as exact texts.
    DocumentEvaluator evaluator{sheetContext()};
};

TEST_F(Summaries, TotalOverTheBlock)
{
    // An empty block gives 0 for both words. The heading and the comment are skipped without
    // ending the block, so 10 + 20 + 30 is 60 over 3 rows, while the blank line starts a new block
    // holding just the 5.
    EXPECT_EQ(answers({"Total", "Count", "10", "20", "# note", "// aside", "30", "Total", "Count",
                       "", "5", "Total"}),
              (std::vector<std::string>{"0 [summary]", "0 [summary]", "10", "20", "heading",
                                        "comment", "30", "60 [summary]", "3 [summary]", "blank",
                                        "5", "5 [summary]"}));
}

TEST_F(Summaries, ASummaryRowIsNeverARowOfTheBlock)
{
    // Were the first Total a row, the second would give 6 and the Count would exceed 2.
    EXPECT_EQ(answers({"1", "2", "Total", "Total", "Sum", "Count"}),
              (std::vector<std::string>{"1", "2", "3 [summary]", "3 [summary]", "3 [summary]",
                                        "2 [summary]"}));
}

TEST_F(Summaries, EveryWordInAnyCase)
{
    // The rows are out of order on purpose: the median needs them sorted as 1, 2, 3, 10 and takes
    // (2 + 3) / 2, while the mean is 16 / 4.
    EXPECT_EQ(
        answers({"1", "3", "2", "10", "TOTAL", "sum", "Average", "avg", "MEAN", "Median", "count"}),
        (std::vector<std::string>{"1", "3", "2", "10", "16 [summary]", "16 [summary]",
                                  "4 [summary]", "4 [summary]", "4 [summary]", "2.5 [summary]",
                                  "4 [summary]"}));
    EXPECT_EQ(answers({"1", "3", "2", "Median"})[3], "2 [summary]");
}

TEST_F(Summaries, UnitsOfTheBlock)
{
    // The answer takes the unit of the first row: 5 m + 3 m, halved.
    EXPECT_EQ(answers({"5 m", "300 cm", "Average"})[2], "4 m [summary]");
    EXPECT_EQ(answers({"5", "3 m", "Total"})[2], "8 m [summary]")
        << "a plain number is read in the unit of the sum";
    EXPECT_EQ(answers({"1 km", "500 m", "2000 m", "Median"})[3], "1 km [summary]");
    // Sorted as 0.5, 1 and 2 km, the middle is 1 km. Reading the 2 as metres would put 500 m in
    // the middle instead.
    EXPECT_EQ(answers({"2", "1 km", "500 m", "Median"})[3], "1 km [summary]")
        << "the plain 2 counts as 2 km";
    // The test price is 50000 USD for a bitcoin, so the first row adds 50 to the 50 dollars.
    EXPECT_EQ(answers({"0.001 BTC", "$50", "Total"})[2], "100 USD [summary]")
        << "crypto with fiat money is counted in the fiat currency";
    EXPECT_EQ(answers({"$10", "€10", "Total"})[2], "20.8695652174 USD [summary]");
    // The percentage adds as the plain number 0.5, giving 0.5 + 5.25 ft, not as half of the other
    // row.
    EXPECT_EQ(answers({"50%", "5 ft 3 in", "Total"})[2], "5.75 ft [summary]")
        << "summaries are plain, without mixed terms";
}

TEST_F(Summaries, RowsBelowASummaryRowCountForTheNextOne)
{
    // A summary row does not close the block: the second Median sees 1, 2, 3, 10, including the
    // rows above the first one.
    EXPECT_EQ(answers({"3", "1", "Median", "2", "10", "Median", "Average", "", "4", "Median"}),
              (std::vector<std::string>{"3", "1", "2 [summary]", "2", "10", "2.5 [summary]",
                                        "4 [summary]", "blank", "4", "4 [summary]"}));
    // The sum moves from bitcoin to dollars when dollars join: the median follows it.
    EXPECT_EQ(answers({"1 BTC", "2 BTC", "Median", "$1000", "Median", "Total"}),
              (std::vector<std::string>{"1 BTC", "2 BTC", "1.5 BTC [summary]", "1000 USD",
                                        "50000 USD [summary]", "151000 USD [summary]"}));
    // Each summary row gives what a summary of its whole block gives.
    const auto outcomes = evaluator.evaluate(u"5 m\n2 km\nMedian\n300 cm\nMedian");
    // Index 2 is left out because it is the first Median row itself. The values are 3, 5 and 2000
    // m, so the middle one is 5 m.
    const auto whole = evaluator.summarize({0, 1, 3}, outcomes, SummaryKind::median);
    ASSERT_TRUE(whole);
    EXPECT_EQ(Value(*whole), *outcomes[4].value);
    EXPECT_EQ(describe(*outcomes[4].value), "5 m");
}

TEST_F(Summaries, ConversionTargets)
{
    // The target applies to the finished answer: the average is 2.5 km / 2, or 1.25 km, shown as
    // 125000 cm.
    EXPECT_EQ(answers({"500 m", "2 km", "Total in km", "Total to m", "Average as cm"}),
              (std::vector<std::string>{"500 m", "2 km", "2.5 km [summary]", "2500 m [summary]",
                                        "125000 cm [summary]"}));
    EXPECT_EQ(answers({"$10", "$20", "Total in EUR // budget"})[2], "27.6 EUR [summary]");
    // A failed conversion still leaves the row flagged as a summary.
    EXPECT_EQ(answers({"5 m", "Total in kg"})[1], "error: Can't convert length to mass [summary]");
}

TEST_F(Summaries, WhatIsNoSummaryRow)
{
    // The loop starts at 1 because row 0 is just the amount. It checks the missing flag alone, so
    // what these lines do evaluate to is left open except for the reserved word.
    const auto outcomes = answers(
        {"5", "Total km", "Count 3 apples", "count(1, 2)", "Total = 4", "Sum: 5", "Total in"});
    for (std::size_t i = 1; i < outcomes.size(); ++i)
        EXPECT_EQ(outcomes[i].find("[summary]"), std::string::npos) << outcomes[i];
    EXPECT_EQ(outcomes[4], "error: 'Total' is a reserved word");
}

TEST_F(Summaries, FailuresNameTheFirstOffendingRow)
{
    EXPECT_EQ(answers({"5", "today", "Total"})[2],
              "error: Can't total dates or times (line2) [summary]");
    EXPECT_EQ(answers({"5", "9:30", "Total"})[2],
              "error: Can't total dates or times (line2) [summary]");
    EXPECT_EQ(answers({"5", "1 < 2", "Total"})[2],
              "error: Can't total true/false or text (line2) [summary]");
    // Rows are checked in order, so the division error on line2 is reported before the date on
    // line3.
    EXPECT_EQ(answers({"5", "1/0", "today", "Total"})[3], "error: line2 has an error [summary]");
    EXPECT_EQ(answers({"5 m", "2 kg", "Total"})[2],
              "error: line2: can't add length and mass [summary]");
    EXPECT_EQ(answers({"5 m", "2 kg", "Count"})[2],
              "error: line2: can't add length and mass [summary]")
        << "every kind of summary adds the rows";
    EXPECT_EQ(answers({"$5", "5 DOGE", "Total"})[2],
              "error: line2: no price for DOGE yet. Click Rates to refresh [summary]");
}

TEST_F(Summaries, ATotalIsTheNextAnswerButNotARow)
{
    // The fourth row is 30 * 2, an ordinary row, so the last Total is 10 + 20 + 60 and leaves out
    // the 30.
    EXPECT_EQ(answers({"10", "20", "Total", "ans * 2", "Total"}),
              (std::vector<std::string>{"10", "20", "30 [summary]", "60", "90 [summary]"}));
    EXPECT_EQ(answers({"10", "Total in kg", "ans"})[2], "10") << "a failed summary is no answer";
}

TEST_F(Summaries, SummaryRowHighlights)
{
    // Ranges are offsets into the whole text, not into the line: the second line begins at 2 and
    // the third at 24. The label's length of 5 includes the space after the colon.
    const auto outcomes = evaluator.evaluate(u"5\nSum: Total in km // x\nAvg");
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[1].highlights, (std::vector<Highlight>{
                                          {{2, 5}, Role::label},
                                          {{7, 5}, Role::keyword},
                                          {{13, 2}, Role::op},
                                          {{16, 2}, Role::unit},
                                          {{19, 4}, Role::comment},
                                      }));
    EXPECT_EQ(outcomes[2].highlights, (std::vector<Highlight>{{{24, 3}, Role::keyword}}));
    EXPECT_TRUE(outcomes[1].isSummary && outcomes[2].isSummary);
}

LineOutcome valueRow(Value value)
{
    LineOutcome row;
    row.kind = LineOutcome::Kind::value;
    row.value = std::move(value);
    return row;
}

TEST_F(Summaries, SummarizeReadsOnlyTheRowsOfTheBlock)
{
    // The text "nope" must not surface in a summary, which says only which line has an error.
    LineOutcome error;
    error.kind = LineOutcome::Kind::error;
    error.message = "nope";
    LineOutcome heading;
    heading.kind = LineOutcome::Kind::heading;
    const std::vector<LineOutcome> outcomes = {
        valueRow(Quantity::number(4)),                                     // 1
        valueRow(Value::fromText("hello")),                                // 2
        error,                                                             // 3
        heading,                                                           // 4
        valueRow(Quantity::number(6)),                                     // 5
        valueRow(ZonedTime{Instant(0), platform::TimeZone::utc(), "", 0}), // 6
    };
    // Gives the answer or the failure as one text, so both can be expected in the same way.
    const auto sum = [&](std::vector<std::size_t> block, SummaryKind kind) {
        auto answer = evaluator.summarize(block, outcomes, kind);
        return answer ? describe(Value(*answer)) : "error: " + answer.error().message;
    };
    EXPECT_EQ(sum({}, SummaryKind::sum), "0");
    EXPECT_EQ(sum({}, SummaryKind::median), "0");
    // Index 3 is the heading: it adds nothing and is not counted, hence a mean of 10 / 2.
    EXPECT_EQ(sum({0, 3, 4}, SummaryKind::sum), "10");
    EXPECT_EQ(sum({0, 3, 4}, SummaryKind::mean), "5");
    EXPECT_EQ(sum({0, 3, 4}, SummaryKind::count), "2");
    EXPECT_EQ(sum({0, 1, 2}, SummaryKind::sum), "error: Can't total true/false or text (line2)");
    // The order of the block decides which row is blamed, not the order of the outcomes: index 2
    // comes before index 1 here.
    EXPECT_EQ(sum({0, 2, 1}, SummaryKind::sum), "error: line3 has an error");
    EXPECT_EQ(sum({5}, SummaryKind::count), "error: Can't total dates or times (line6)");
    EXPECT_EQ(sum({0, 42}, SummaryKind::sum), "4") << "an index past the outcomes adds nothing";

    const auto failure = evaluator.summarize({2}, outcomes, SummaryKind::sum);
    ASSERT_FALSE(failure);
    EXPECT_FALSE(failure.error().incomplete || failure.error().isDimension);
}

TEST_F(Summaries, MedianOfNumbersThatDoNotCompare)
{
    // NaN is neither less than nor greater than a number, so a plain less-than is no valid order
    // for sorting. With both NaN rows placed last the order is 1, 2, 3, NaN, NaN and the middle is
    // 3.
    const std::vector<LineOutcome> outcomes = {
        valueRow(Quantity::number(3)),
        valueRow(Quantity::number(std::nan(""))),
        valueRow(Quantity::number(1)),
        valueRow(Quantity::number(2)),
        valueRow(Quantity::number(std::nan(""))),
    };
    const auto median = evaluator.summarize({0, 1, 2, 3, 4}, outcomes, SummaryKind::median);
    ASSERT_TRUE(median);
    EXPECT_EQ(median->value, 3) << "NaN sorts after every number";
}

TEST_F(Summaries, GrandTotalsByDimension)
{
    EXPECT_EQ(totals({""}), std::vector<std::string>{});
    EXPECT_EQ(totals({"5", "3 m"}), std::vector<std::string>{"8 m"});
    // A plain number joins a dimension only while there is a single one, as in the row above; with
    // two it stays a total of its own.
    EXPECT_EQ(totals({"5", "3 m", "2 kg"}), (std::vector<std::string>{"5", "3 m", "2 kg"}));
    EXPECT_EQ(totals({"2 kg", "5", "3 m", "1000 g", "1"}),
              (std::vector<std::string>{"6", "3 kg", "3 m"}))
        << "the plain number first, then the dimensions as they first appeared";
    EXPECT_EQ(totals({"1", "2", "Total", "", "3", "Total"}), std::vector<std::string>{"6"})
        << "summary rows never count twice";
    // The plain 5 and 50% make 5.5, and the unit definition's 12 kg joins the 2 kg.
    EXPECT_EQ(
        totals({"x = 5", "1 crate = 12 kg", "2 kg", "1/0", "Buy milk", "today", "50%", "1 m"}),
        (std::vector<std::string>{"5.5", "14 kg", "1 m"}))
        << "assignments and unit definitions count; errors, text and dates do not";
    EXPECT_EQ(totals({"$5", "5 DOGE", "$3"}), (std::vector<std::string>{"8 USD", "5 DOGE"}))
        << "an amount that cannot be added to its dimension's group starts its own";
    // Hexadecimal 0x10 is 16, so 17 joins the 5.25 ft.
    EXPECT_EQ(totals({"5 ft 3 in", "0x10 + 1"}), std::vector<std::string>{"22.25 ft"});
}

// This check takes the text alone and is narrower than the summary flag: a total with a conversion
// target is flagged when evaluated but is refused here. Surrounding whitespace is ignored,
// including a carriage return, a no-break space and a line separator, but a space inside the word
// is not.
TEST(SummaryRows, AreTheSummaryWordAlone)
{
    EXPECT_TRUE(DocumentEvaluator::isSummaryRow(u"  TOTAL "));
    EXPECT_TRUE(DocumentEvaluator::isSummaryRow(u"avg"));
    EXPECT_TRUE(DocumentEvaluator::isSummaryRow(u"\tMedian\r"));
    EXPECT_TRUE(DocumentEvaluator::isSummaryRow(u"\u00A0count\u2028"));
    EXPECT_FALSE(DocumentEvaluator::isSummaryRow(u"Total in EUR"));
    EXPECT_FALSE(DocumentEvaluator::isSummaryRow(u"Sum:"));
    EXPECT_FALSE(DocumentEvaluator::isSummaryRow(u"Totals"));
    EXPECT_FALSE(DocumentEvaluator::isSummaryRow(u""));
    EXPECT_FALSE(DocumentEvaluator::isSummaryRow(u"tot al"));
}

} // namespace
} // namespace devev::testing
