#pragma once

#include "document/BlockTally.h"
#include "document/DocumentEvaluator.h"
#include "parser/LineEnv.h"
#include "parser/LineParser.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devev {

// One run of `DocumentEvaluator::evaluate` over a sheet: the state carried from line to line
// (named values, units defined in the sheet, the last answer, the block of rows for summaries,
// the outcomes so far) and the rules that read each line. Lives for that one call. It can also
// be stepped one line at a time, so that the cost of single lines can be measured in context.
class SheetEvaluation
{
public:
    // The text must outlive the evaluation.
    SheetEvaluation(const DocumentEvaluator &evaluator, std::u16string_view text);

    // Evaluates the next line and appends its outcome; false once every line has one.
    bool evaluateNextLine();
    const std::vector<LineOutcome> &outcomes() const { return outcomes_; }

    // Every remaining line, then all the outcomes.
    std::vector<LineOutcome> run() &&;

private:
    // The line being evaluated, after its label.
    struct Line
    {
        std::size_t index = 0;
        std::u16string_view text;
        // Where `text` starts in the sheet: turns token ranges into sheet ranges.
        std::int64_t offset = 0;
        std::vector<Token> tokens;
        // Positions in `tokens` of the tokens that are neither the end, a comment nor quoted.
        std::vector<std::size_t> code;

        const Token &codeToken(std::size_t n) const { return tokens[code[n]]; }
    };

    struct Assignment
    {
        enum class Form { none, reservedWord, named };
        Form form = Form::none;
        // The name as typed, its words joined by one space.
        std::string name;
        // Positions in the full token list of the name's words and of the first "=".
        std::vector<std::size_t> nameTokens;
        std::size_t equals = 0;
    };

    LineOutcome evaluateLine(std::size_t index, TextRange range);
    LineEnv lineEnv(const Line &line) const;
    void addHighlight(LineOutcome &outcome, const Line &line, const Token &token, Role role,
                      std::optional<std::int64_t> length = std::nullopt) const;

    // The sheet-level forms, tried in this order; each either takes the line (true) or leaves
    // it to the next.
    bool summaryRow(const Line &line, const LineEnv &env, LineOutcome &outcome);
    bool customUnitDefinition(const Line &line, const LineEnv &env, LineOutcome &outcome);
    Assignment readAssignment(const Line &line) const;
    void reservedWordError(const Line &line, const LineEnv &env, const std::string &name,
                           LineOutcome &outcome) const;
    // The value of the line above when this line continues it ("+ 15%", "* 3").
    std::optional<Value> continuedValue(const Line &line) const;

    // The ordinary parse of the tokens, with its retries, and the line's outcome from it.
    void parse(const Line &line, const LineEnv &env, const std::vector<Token> &tokens,
               const std::string *assignmentTarget, LineOutcome &outcome);

    const DocumentEvaluator &evaluator_;
    const EvalContext &ctx_;
    std::u16string_view text_;
    std::int64_t lineCount_ = 1;
    // Where the next line starts; past the end once the last line is done.
    std::size_t nextLineStart_ = 0;

    std::vector<LineOutcome> outcomes_;
    VariableMap variables_;
    CustomUnitMap customUnits_;
    std::optional<Quantity> ans_;
    // The rows since the last blank line, for summary rows.
    BlockTally tally_;
    // Whether the line being evaluated joins the block once its outcome is finished.
    bool joinsBlock_ = false;
};

} // namespace devev
