// Summary rows ("Total", "Average", "Median", "Count", optionally "in EUR") over the block of
// rows above them, and the grand totals of a whole sheet by dimension.

#include "document/BlockTally.h"
#include "document/GrandTotals.h"
#include "document/SheetLineReader.h"
#include "document/SheetText.h"
#include "support/Text.h"
#include "values/Arith.h"

#include <array>
#include <utility>

namespace devev {

namespace {

// The words are lower case because summaryKind compares them exactly. A word longer than seven
// letters added here would still be taken by summaryRow but refused by isSummaryRow, whose length
// limit would have to grow with it.
constexpr std::array<std::pair<std::string_view, SummaryKind>, 7> summaryWords{{
    {"total", SummaryKind::sum},
    {"sum", SummaryKind::sum},
    {"average", SummaryKind::mean},
    {"avg", SummaryKind::mean},
    {"mean", SummaryKind::mean},
    {"median", SummaryKind::median},
    {"count", SummaryKind::count},
}};

} // namespace

// The match is exact, so the caller lowers the word first: "total" gives a sum, "Total" gives
// nothing.
std::optional<SummaryKind> DocumentEvaluator::summaryKind(std::string_view lowerWord)
{
    for (const auto &[word, kind] : summaryWords) {
        if (word == lowerWord)
            return kind;
    }
    return std::nullopt;
}

// Recognizes only the bare word: " Total " passes, while "Total in EUR" fails on length although
// summaryRow can take it. The length is tested before the conversion to UTF-8, so a long line
// costs only the trimming.
bool DocumentEvaluator::isSummaryRow(std::u16string_view line)
{
    const std::u16string_view trimmed = sheettext::trimmed(
        line, [](char16_t c) { return sheettext::isBlank(c) || sheettext::isLineBreak(c); });
    // The longest summary word has seven letters.
    if (trimmed.empty() || trimmed.size() > 7)
        return false;
    return summaryKind(text::toLower(text::toUtf8(trimmed))).has_value();
}

Calc<Quantity> DocumentEvaluator::summarize(const std::vector<std::size_t> &block,
                                            const std::vector<LineOutcome> &outcomes,
                                            SummaryKind kind) const
{
    // Indices beyond the outcomes are dropped here, because the lookup passed on below indexes the
    // vector unchecked.
    std::vector<std::size_t> inside;
    for (std::size_t index : block) {
        if (index < outcomes.size())
            inside.push_back(index);
    }
    return summarize(
        inside, [&](std::size_t index) -> const LineOutcome & { return outcomes[index]; }, kind);
}

Calc<Quantity>
DocumentEvaluator::summarize(const std::vector<std::size_t> &block,
                             const std::function<const LineOutcome &(std::size_t)> &outcomeAt,
                             SummaryKind kind) const
{
    // Tallies the block from scratch. The lookup is called for each index and then handed on to
    // the result as well, so it must be able to answer for every index in the block.
    BlockTally tally;
    for (std::size_t index : block)
        tally.add(index, outcomeAt(index), context_);
    return tally.result(kind, outcomeAt, context_);
}

std::vector<Quantity> DocumentEvaluator::grandTotals(const std::vector<LineOutcome> &outcomes) const
{
    GrandTotals totals;
    for (const LineOutcome &outcome : outcomes)
        totals.add(outcome, context_);
    return totals.totals(context_);
}

// Needs at least one code token in the line. Up to the first highlight it only inspects, so
// returning false leaves the outcome untouched for the next form; from there on the line is taken,
// even when its answer is an error.
bool SheetLineReader::summaryRow(const Line &line, const LineEnv &env, LineOutcome &outcome)
{
    const Token &word = line.codeToken(0);
    if (word.kind != Token::Kind::word)
        return false;
    const auto kind = DocumentEvaluator::summaryKind(text::toLower(word.text));
    if (!kind)
        return false;

    // What follows the word: nothing, a comment, or a conversion target ("in EUR").
    LineParser rest(std::span<const Token>(line.tokens).subspan(line.code[0] + 1), env,
                    LineParser::Borrowing::borrowed);
    std::optional<CompoundUnit> target;
    std::int64_t targetEnd = 0;
    const Token &next = rest.peek(0);
    if (next.kind != Token::Kind::eof && next.kind != Token::Kind::comment) {
        // Positions count from the token after the summary word: in "Total in EUR", "in" is 0 and
        // the unit starts at 1. The second member of the result is the position just past the
        // target.
        auto conversion = rest.conversionTarget(0);
        if (!conversion)
            return false;
        const Token &after = rest.peek(conversion->second);
        // Only a comment may follow the target; with anything else left over, the line is no
        // summary row and goes to the next form.
        if (after.kind != Token::Kind::eof && after.kind != Token::Kind::comment)
            return false;
        target = std::move(conversion->first);
        targetEnd = conversion->second;
    }

    addHighlight(outcome, line, word, Role::keyword);
    if (target) {
        rest.mark(0, Role::op);
        rest.markUnitTokens(1, targetEnd);
    }
    rest.appendHighlights(line.offset, outcome.highlights);
    outcome.isSummary = true;

    // Noted before the answer is known, so that a row ending in an error also records that it
    // depends on the block.
    if (line.reads)
        line.reads->block = true;
    auto answer = tally(line.index)
                      .result(
                          *kind,
                          [this](std::size_t index) -> const LineOutcome & {
                              return above_.outcome(index);
                          },
                          ctx_);
    // The rows are summarized first and the single result is converted. A failed conversion
    // replaces the answer and so reaches the same error branch as a failed summary.
    if (answer && target)
        answer = Arith::convert(*answer, *target, ctx_);
    if (!answer) {
        outcome.kind = LineOutcome::Kind::error;
        outcome.message = answer.error().message;
        return true;
    }
    outcome.kind = LineOutcome::Kind::value;
    // Set only on success, so a summary row that fails does not offer its answer as `ans`.
    line.effects->setsAns = true;
    outcome.value = Value(std::move(*answer));
    return true;
}

} // namespace devev
