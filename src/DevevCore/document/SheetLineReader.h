#pragma once

#include "document/BlockTally.h"
#include "document/DocumentEvaluator.h"
#include "parser/LineEnv.h"
#include "parser/LineParser.h"
#include "parser/LineReads.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devev {

// The finished lines above the one being read, wherever their outcomes are kept.
class LinesAbove
{
public:
    virtual const LineOutcome &outcome(std::size_t index) const = 0;
    // Whether the line joined the block of rows for summary rows.
    virtual bool joinedBlock(std::size_t index) const = 0;

protected:
    ~LinesAbove() = default;
};

// What a line hands down to the lines below it besides its outcome. One word: a long sheet keeps
// one of these a line, and its flags ride in the low bits of the pointer to the names, which the
// names' alignment leaves clear.
struct LineEffects
{
    LineEffects() = default;
    LineEffects(LineEffects &&other) noexcept;
    LineEffects &operator=(LineEffects &&other) noexcept;
    ~LineEffects();

    // Named values it assigned and units it defined, in order.
    const std::vector<std::pair<std::string, Value>> &variables() const;
    const std::vector<std::pair<std::string, UnitRef>> &units() const;
    void assign(std::string name, Value value);
    void define(std::string name, UnitRef unit);
    // The assigned values in place, for a keeper of the line to put equal values in their place.
    std::span<std::pair<std::string, Value>> assignedValues();

    // Its answer, a quantity, becomes `ans`.
    bool setsAns : 1 = false;
    // It joins the block of rows, or (a blank line) starts a new one.
    bool joinsBlock : 1 = false;
    bool clearsBlock : 1 = false;

private:
    struct Names
    {
        std::vector<std::pair<std::string, Value>> variables;
        std::vector<std::pair<std::string, UnitRef>> units;
    };
    static constexpr int flagBits = 3;
    static_assert(alignof(Names) >= (1 << flagBits), "the flags take the pointer's low bits");

    Names *names() const
    {
        return reinterpret_cast<Names *>(static_cast<std::uintptr_t>(names_) << flagBits);
    }
    Names &namesToAdd();

    // The pointer to the names without its low bits, null for the many lines that name nothing.
    std::uint64_t names_ : 64 - flagBits = 0;
};

// What a reference to a line sees of its outcome: its value, its error, or nothing (a blank,
// heading, comment or text line).
LineLookup lineLookup(const LineOutcome &outcome);

// Lines longer than this (in UTF-16 units, after the label) are shown but not calculated: reading
// them would cost time for no answer anyone wants.
inline constexpr std::size_t maxCalculatedLineLength = 10'000;

// The state one evaluation of a sheet hands from line to line (named values, units defined in the
// sheet, the last answer, the block of rows for summary rows) and the rules that read a line in
// it: labels, headings, comments, summary rows, custom units, assignments, continuations and the
// ordinary parse with its retries. The lines are read in order; a line whose outcome is already
// known can be stepped over with `carry`, which hands down what it handed down before.
class SheetLineReader
{
public:
    // `above` must hold the outcome of every line before the one being read.
    SheetLineReader(const EvalContext &context, std::int64_t lineCount, const LinesAbove &above);

    // Reads the line with this 0-based index, whose text starts at `offset` in the sheet; the
    // outcome's ranges are sheet ranges from that offset. Notes in `reads` (when given) what the
    // line read besides its text, and hands down its effects.
    LineOutcome read(std::size_t index, std::u16string_view text, std::int64_t offset,
                     LineReads *reads, LineEffects &effects);
    // Steps over a line whose outcome is known, handing down its effects.
    void carry(std::size_t index, const LineEffects &effects);

    // What the lines above a line hand down to it, kept so that a later evaluation can start
    // there instead of at the top.
    struct Checkpoint
    {
        // The line it is handed to.
        std::size_t line = 0;
        VariableMap variables;
        CustomUnitMap customUnits;
        std::optional<Quantity> ans;
        std::size_t blockStart = 0;
    };
    Checkpoint checkpoint(std::size_t line) const;
    // Goes on from a checkpoint: the next line read or carried is its line.
    void resume(const Checkpoint &checkpoint);

    // What the next line will see.
    const VariableMap &variables() const { return variables_; }
    const CustomUnitMap &customUnits() const { return customUnits_; }
    std::optional<Quantity> ans() const;
    std::int64_t lineCount() const { return lineCount_; }

private:
    // The line being read, after its label.
    struct Line
    {
        std::size_t index = 0;
        std::u16string_view text;
        // Where `text` starts in the sheet: turns token ranges into sheet ranges.
        std::int64_t offset = 0;
        std::vector<Token> tokens;
        // Positions in `tokens` of the tokens that are neither the end, a comment nor quoted.
        std::vector<std::size_t> code;
        LineReads *reads = nullptr;
        LineEffects *effects = nullptr;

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

    void readInto(LineOutcome &outcome, Line &line, std::u16string_view text);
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
    void parse(const Line &line, const LineEnv &env, std::span<const Token> tokens,
               const std::string *assignmentTarget, LineOutcome &outcome);

    // The block of rows up to the line being read, brought up to date for a summary row.
    const BlockTally &tally(std::size_t index);

    const EvalContext &ctx_;
    std::int64_t lineCount_ = 1;
    const LinesAbove &above_;

    VariableMap variables_;
    CustomUnitMap customUnits_;
    // The line whose answer is `ans`, or, before any line since resuming, the answer itself.
    std::optional<std::size_t> ansLine_;
    std::optional<Quantity> resumedAns_;
    // The block of rows starts here; the tally holds its rows before `tallyEnd_`.
    std::size_t blockStart_ = 0;
    BlockTally tally_;
    std::size_t tallyStart_ = 0;
    std::size_t tallyEnd_ = 0;
};

} // namespace devev
