// The run over a sheet: splitting the text into lines, what each line is (blank, heading,
// comment, text, value or error), its label, and the ordinary parse with its three retries.

#include "document/SheetEvaluation.h"

#include "document/SheetText.h"
#include "parser/Lexer.h"
#include "parser/WordTables.h"
#include "support/Text.h"

#include <algorithm>
#include <cassert>

namespace devev {

namespace {

bool isCodeToken(const Token &token)
{
    return token.kind != Token::Kind::eof && token.kind != Token::Kind::comment
           && token.kind != Token::Kind::quoted;
}

bool endsLine(const Token &token)
{
    return token.kind == Token::Kind::eof || token.kind == Token::Kind::comment;
}

} // namespace

SheetEvaluation::SheetEvaluation(const DocumentEvaluator &evaluator, std::u16string_view text)
    : evaluator_(evaluator)
    , ctx_(evaluator.context())
    , text_(text)
    , lineCount_(static_cast<std::int64_t>(std::count(text.begin(), text.end(), u'\n')) + 1)
{
    outcomes_.reserve(static_cast<std::size_t>(lineCount_));
}

bool SheetEvaluation::evaluateNextLine()
{
    if (nextLineStart_ > text_.size())
        return false;
    // Only the line feed ends a line; a carriage return stays part of its line.
    const std::size_t start = nextLineStart_;
    const std::size_t feed = text_.find(u'\n', start);
    const std::size_t end = feed == std::u16string_view::npos ? text_.size() : feed;
    nextLineStart_ = end + 1;
    const std::size_t index = outcomes_.size();
    joinsBlock_ = false;
    LineOutcome outcome = evaluateLine(
        index, {static_cast<std::int64_t>(start), static_cast<std::int64_t>(end - start)});
    assert(outcome.value.has_value() == (outcome.kind == LineOutcome::Kind::value));
    assert(outcome.kind != LineOutcome::Kind::error || outcome.message.has_value());
    if (joinsBlock_)
        tally_.add(index, outcome, ctx_);
    outcomes_.push_back(std::move(outcome));
    return true;
}

std::vector<LineOutcome> SheetEvaluation::run() &&
{
    while (evaluateNextLine()) { }
    return std::move(outcomes_);
}

LineOutcome SheetEvaluation::evaluateLine(std::size_t index, TextRange range)
{
    LineOutcome outcome;
    outcome.range = range;
    const std::u16string_view lineText = text_.substr(static_cast<std::size_t>(range.location),
                                                      static_cast<std::size_t>(range.length));
    const std::u16string_view trimmed = sheettext::trimmedBlanks(lineText);
    if (trimmed.empty()) {
        outcome.kind = LineOutcome::Kind::blank;
        tally_.clear();
        return outcome;
    }
    // A heading is coloured whole, its indentation included, and does not end the block.
    if (trimmed.front() == u'#') {
        outcome.kind = LineOutcome::Kind::heading;
        outcome.highlights.push_back(Highlight{range, Role::comment});
        return outcome;
    }

    std::int64_t labelLength = 0;
    if (const auto length = DocumentEvaluator::labelLength(lineText)) {
        labelLength = *length;
        outcome.labelRange = TextRange{range.location, labelLength};
        outcome.highlights.push_back(Highlight{*outcome.labelRange, Role::label});
    }

    Line line;
    line.index = index;
    line.text = lineText.substr(static_cast<std::size_t>(labelLength));
    line.offset = range.location + labelLength;
    line.tokens = Lexer::lex(line.text, ctx_.monthFirstDates);
    for (std::size_t i = 0; i < line.tokens.size(); ++i) {
        if (isCodeToken(line.tokens[i]))
            line.code.push_back(i);
    }

    if (line.code.empty()) {
        bool commented = false;
        for (const Token &token : line.tokens) {
            if (token.kind == Token::Kind::comment || token.kind == Token::Kind::quoted) {
                commented = true;
                addHighlight(outcome, line, token, Role::comment);
            }
        }
        outcome.kind = commented ? LineOutcome::Kind::comment : LineOutcome::Kind::text;
        return outcome;
    }

    const LineEnv env = lineEnv(line);
    if (summaryRow(line, env, outcome) || customUnitDefinition(line, env, outcome))
        return outcome;

    const Assignment assignment = readAssignment(line);
    switch (assignment.form) {
    case Assignment::Form::reservedWord:
        reservedWordError(line, env, assignment.name, outcome);
        return outcome;
    case Assignment::Form::named: {
        for (std::size_t position : assignment.nameTokens)
            addHighlight(outcome, line, line.tokens[position], Role::variable);
        addHighlight(outcome, line, line.tokens[assignment.equals], Role::op, 1);
        const std::vector<Token> right(line.tokens.begin()
                                           + static_cast<std::ptrdiff_t>(assignment.equals) + 1,
                                       line.tokens.end());
        parse(line, env, right, &assignment.name, outcome);
        return outcome;
    }
    case Assignment::Form::none:
        break;
    }

    if (auto continued = continuedValue(line)) {
        LineEnv continuing = env;
        continuing.continuation = std::move(continued);
        // The injected token stands for the value above, just before the operator.
        Token injected;
        injected.kind = Token::Kind::injected;
        injected.range = TextRange{line.codeToken(0).range.location, 0};
        injected.spaceBefore = true;
        std::vector<Token> tokens = line.tokens;
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(line.code[0]),
                      std::move(injected));
        parse(line, continuing, tokens, nullptr, outcome);
        return outcome;
    }
    parse(line, env, line.tokens, nullptr, outcome);
    return outcome;
}

LineEnv SheetEvaluation::lineEnv(const Line &line) const
{
    const auto current = static_cast<std::int64_t>(line.index) + 1;
    // Every line above is finished when a line is evaluated, so a reference sees its final
    // outcome; the parser asks only for lines 1 ≤ n < current.
    auto lookup = [outcomes = &outcomes_, current](std::int64_t n) -> LineLookup {
        if (n < 1 || n >= current)
            return std::nullopt;
        const LineOutcome &outcome = (*outcomes)[static_cast<std::size_t>(n - 1)];
        switch (outcome.kind) {
        case LineOutcome::Kind::value:
            return Calc<Value>(*outcome.value);
        case LineOutcome::Kind::error:
            return Calc<Value>(fail(outcome.message.value_or(std::string())));
        default:
            return std::nullopt;
        }
    };
    return LineEnv{ctx_,       variables_, ans_,         current,      std::move(lookup),
                   lineCount_, false,      customUnits_, std::nullopt, line.text};
}

void SheetEvaluation::addHighlight(LineOutcome &outcome, const Line &line, const Token &token,
                                   Role role, std::optional<std::int64_t> length) const
{
    const std::int64_t span = length.value_or(token.range.length);
    if (span <= 0)
        return;
    outcome.highlights.push_back(Highlight{{token.range.location + line.offset, span}, role});
}

void SheetEvaluation::parse(const Line &line, const LineEnv &env, const std::vector<Token> &tokens,
                            const std::string *assignmentTarget, LineOutcome &outcome)
{
    std::optional<LineParser> first;
    std::optional<LineParser> asPint;
    std::optional<LineParser> shortened;
    first.emplace(tokens, env);
    LineParser *parser = &*first;
    Calc<std::optional<Value>> result = parser->parseLine();

    // "5 pt to ml": a dimension error where "pt" was read as a point; read it as a pint.
    if (!result && result.error().isDimension && parser->usedPt()) {
        LineEnv pintEnv = env;
        pintEnv.ptAsPint = true;
        asPint.emplace(tokens, std::move(pintEnv));
        auto second = asPint->parseLine();
        if (second && *second) {
            result = std::move(second);
            parser = &*asPint;
        }
    }

    // "5 times": the line ends on an operator word, so it is merely unfinished.
    if (!result && !result.error().incomplete) {
        const Token &stop = parser->peek(0);
        if (stop.kind == Token::Kind::word
            && WordTables::contains(WordTables::triggerWords(), text::toLower(stop.text))
            && endsLine(parser->peek(1))) {
            parser->mark(parser->cursor(), Role::op);
            result = fail("Expected a value", true);
        }
    }

    const std::vector<Highlight> highlights = parser->highlights(line.offset);
    outcome.highlights.insert(outcome.highlights.end(), highlights.begin(), highlights.end());

    if (assignmentTarget && std::none_of(tokens.begin(), tokens.end(), isCodeToken))
        result = fail("Expected a value", true);

    // "5 +": what stands before the trailing operators may already be an answer.
    if (!result && result.error().incomplete) {
        if (auto dropped = DocumentEvaluator::droppingTrailingOperators(tokens)) {
            shortened.emplace(std::move(*dropped), env);
            auto retry = shortened->parseLine();
            if (retry && *retry) {
                result = std::move(retry);
                parser = &*shortened;
            }
        }
    }

    if (!result) {
        outcome.kind = LineOutcome::Kind::error;
        outcome.message = result.error().message;
        outcome.incomplete = result.error().incomplete;
        joinsBlock_ = true;
        return;
    }

    // Values assigned inside the branch an "if" took.
    for (const auto &[name, value] : parser->assignments())
        variables_.insert_or_assign(name, value);

    std::optional<Value> &value = *result;
    if (!value) {
        if (assignmentTarget) {
            outcome.kind = LineOutcome::Kind::error;
            outcome.message = "Expected a value for " + *assignmentTarget;
            outcome.incomplete = true;
            joinsBlock_ = true;
        } else {
            // A line of words that computes nothing; it does not join the block of rows.
            outcome.kind = LineOutcome::Kind::text;
        }
        return;
    }

    outcome.kind = LineOutcome::Kind::value;
    if (assignmentTarget) {
        variables_.insert_or_assign(*assignmentTarget, *value);
        outcome.isAssignment = true;
    }
    if (const Quantity *quantity = value->quantity())
        ans_ = *quantity;
    outcome.value = std::move(value);
    joinsBlock_ = true;
}

} // namespace devev
