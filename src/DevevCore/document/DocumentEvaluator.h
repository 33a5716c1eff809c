#pragma once

#include "document/LineOutcome.h"
#include "parser/Token.h"
#include "values/EvalContext.h"
#include "values/Quantity.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace devev {

// What a summary row computes over its block of rows.
enum class SummaryKind { sum, mean, median, count };

// Runs a sheet's whole text through the line parser, line by line, into one outcome per line,
// adding what only a sheet knows: labels, headings, comments, named values, units defined on a
// line, continuation lines, summary rows over a block of rows, and the grand totals. Everything
// carried from line to line lives for one call of `evaluate`; calls share only the context.
class DocumentEvaluator
{
public:
    explicit DocumentEvaluator(EvalContext context);

    const EvalContext &context() const { return context_; }

    // One outcome per line; lines end at "\n" only, so a text with n line feeds has n + 1 lines.
    // Never fails: a failing line becomes an `error` outcome and the lines below go on.
    std::vector<LineOutcome> evaluate(std::u16string_view text) const;

    // The length of a leading "Label:" with the spaces after its colon, or nothing.
    static std::optional<std::int64_t> labelLength(std::u16string_view line);

    // Whether a word may be part of a name, and whether it may be a name on its own.
    static bool isValidWord(std::string_view word);
    static bool isValidName(std::string_view word);

    // The summary word ("total", "avg", ...) in lower case to what it computes.
    static std::optional<SummaryKind> summaryKind(std::string_view lowerWord);
    // Whether the line, trimmed and lower-cased, is a summary word alone ("  TOTAL ", "avg").
    static bool isSummaryRow(std::u16string_view line);

    // The answer of a summary row over the given rows (0-based line indexes) of the outcomes.
    Calc<Quantity> summarize(const std::vector<std::size_t> &block,
                             const std::vector<LineOutcome> &outcomes, SummaryKind kind) const;
    // The same over outcomes kept elsewhere, given by their line index.
    Calc<Quantity> summarize(const std::vector<std::size_t> &block,
                             const std::function<const LineOutcome &(std::size_t)> &outcomeAt,
                             SummaryKind kind) const;

    // The sheet's answers summed by dimension: a plain number first when there is one, then one
    // sum per dimension in order of first appearance; one total when a plain number meets a
    // single dimension. Summary rows are not counted.
    std::vector<Quantity> grandTotals(const std::vector<LineOutcome> &outcomes) const;

private:
    friend class SheetLineReader;

    // The tokens without their trailing operators ("5 + +" → "5"); nothing when there was none to
    // drop, when nothing would be left, or when only a continuation's injected value would be.
    static std::optional<std::vector<Token>> droppingTrailingOperators(std::vector<Token> tokens);

    EvalContext context_;
};

} // namespace devev
