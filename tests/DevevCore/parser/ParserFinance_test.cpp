/*
 * Checks the finance phrases: loan payments, gain, interest, present value and growth rates. The
 * tables compare computed amounts, and the last test covers phrases that start like finance but
 * lack a usable part. A phrase that cannot be completed must hand the line back to ordinary
 * reading instead of reporting an error of its own.
 */
#include "PhraseLines.h"

namespace devev::testing {
namespace {

TEST_F(PhraseLines, Loans)
{
    // The payment is P × r / (1 - (1 + r)⁻ⁿ) with r the monthly rate, and P / n when the rate is
    // zero. The total is 360 payments of 1199.10, and the interest is that total less the 200000
    // borrowed. Other payment intervals rescale the monthly figure without a new amortization:
    // 1199.10 × 12 / 52 = 276.72 a week, and × 3 = 3597.30 a quarter. Ten days round to no
    // payment, so that line is not taken as a loan.
    check({
        // 360 payments at 0.5% a month.
        {"loan payment on 200000 over 30 years at 6%", "1199.10105031"},
        {"loan total on 200000 over 30 years at 6%", "431676.37811"},
        {"loan interest on 200000 over 30 years at 6%", "231676.37811"},
        {"loan payment on $200,000 over 30 years at 6%", "1199.10105031 USD"},
        {"loan payment on 200000 over 360 months at 6%", "1199.10105031"},
        {"loan payment on 12000 over 1 year at 0%", "1000"},
        {"loan payment on 1000 for 12 months @ 12%", "88.8487886783"},
        // 20 days round to one monthly payment.
        {"loan payment on 1000 over 20 days at 12%", "1010"},
        {"monthly loan payment on 200000 over 30 years at 6%", "1199.10105031"},
        {"weekly loan payment on 200000 over 30 years at 6%", "276.715626994"},
        {"daily loan payment on 200000 over 30 years at 6%", "39.422500284"},
        {"quarterly payment on 200000 over 30 years at 6%", "3597.30315092"},
        {"annual payment on 12000 over 1 year at 0%", "12000"},
        // Not loans: the attempt gives up and the words are read as they stand.
        {"loan payment on 1000 over 10 days at 5%", "error: Unexpected 'over'"},
        {"loan payment on 1000 over 3 kg at 5%", "error: Unexpected 'over'"},
    });
}

TEST_F(PhraseLines, GainAndGrowth)
{
    // Interest is the grown amount less the principal: 1000 × 1.05³ - 1000 = 157.625. A rate given
    // per month compounds monthly, 1000 × 1.01²⁴ - 1000 = 269.73, and a "compounded daily" after
    // it changes nothing. Growth rates take a root over the number of named periods: 6 months are
    // 2 quarters, so √1.21 - 1 = 0.1.
    check({
        {"gain from 80 to 100", "0.25 (percent)"},
        {"gain from $100 to $150", "0.5 (percent)"},
        {"gain from 1 km to 1500 m", "0.5 (percent)"},
        {"interest on $1,000 for 3 years at 5%", "157.625 USD"},
        {"interest on $1,000 over 3 years @ 5%", "157.625 USD"},
        {"interest on $1,000 for 3 years at 5% compounded monthly", "161.472231333 USD"},
        {"interest on $1,000 for 3 years at 5% compounding quarterly", "160.754517723 USD"},
        {"interest on $1,000 for 3 years at 5% compounded continuously", "161.834242728 USD"},
        {"interest on $1,000 for 2 years at 1% per month", "269.734648532 USD"},
        {"interest on $1,000 for 2 years at 1% a month compounded daily", "269.734648532 USD"},
        {"interest on 1000 after 36 months at 5%", "157.625"},
        {"present value of $10,000 in 5 years at 5%", "7835.26166468 USD"},
        {"present value of 10000 after 5 years at 5%", "7835.26166468"},
        {"annual growth from $100 to $200 over 5 years", "0.148698354997 (percent)"},
        {"yearly growth from 100 to 200 in 5 years", "0.148698354997 (percent)"},
        {"quarterly growth from 100 to 121 over 6 months", "0.1 (percent)"},
        {"monthly growth from 100 to 121 over 2 months", "0.1 (percent)"},
    });
}

// Readings that do not fit give up without a trace: the line reads as if the first word opened
// nothing, exactly like the same line starting with a word that is no phrase.
TEST_F(PhraseLines, FinanceReadingsThatDoNotFit)
{
    // Each line breaks one requirement: a duration that is a mass, an unknown compounding period,
    // a rate that is missing or per kg, a starting amount of zero, a span that is zero or missing,
    // or a loan without "on".
    const char *lines[] = {
        "interest on $1,000 for 3 kg at 5%",
        "interest on $1,000 for 3 years at 5% compounded hourly",
        "interest on $1,000 for 3 years at 5% per kg",
        "interest on $1,000 for 3 years",
        "gain from 0 to 5",
        "annual growth from 100 to 200 over 0 years",
        "annual growth from 100 to 200",
        "present value of $10,000 in 5 years",
        "loan payment $1,000 over 1 year at 5%",
    };
    expectSameAsUntried(lines);
    // A second check beside the comparison above: none of these lines may come out as a
    // percentage, the form a gain or growth answer takes.
    for (const char *line : lines) {
        const LineResult tried = sheet.line(line);
        // The tests run from left to right, so the style is read only when there is a value and it
        // holds a quantity. An error or a line without a value passes.
        EXPECT_FALSE(tried.hasValue() && tried.value->quantity()
                     && tried.value->quantity()->style.kind() == DisplayStyle::Case::percent)
            << line;
    }
}

} // namespace
} // namespace devev::testing
