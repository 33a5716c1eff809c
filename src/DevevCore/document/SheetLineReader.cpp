// One line of a sheet in the state the lines above handed down: what the line is (blank, heading,
// comment, text, value or error), its label, and the ordinary parse with its three retries.

#include "document/SheetLineReader.h"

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

static_assert(sizeof(LineEffects) == sizeof(void *),
              "a long sheet keeps the effects of every line");

LineEffects::LineEffects(LineEffects &&other) noexcept
    : setsAns(other.setsAns)
    , joinsBlock(other.joinsBlock)
    , clearsBlock(other.clearsBlock)
    , names_(other.names_)
{
    other.names_ = 0;
}

LineEffects &LineEffects::operator=(LineEffects &&other) noexcept
{
    if (this != &other) {
        delete names();
        setsAns = other.setsAns;
        joinsBlock = other.joinsBlock;
        clearsBlock = other.clearsBlock;
        names_ = other.names_;
        other.names_ = 0;
    }
    return *this;
}

LineEffects::~LineEffects()
{
    delete names();
}

const std::vector<std::pair<std::string, Value>> &LineEffects::variables() const
{
    static const std::vector<std::pair<std::string, Value>> none;
    return names() ? names()->variables : none;
}

const std::vector<std::pair<std::string, UnitRef>> &LineEffects::units() const
{
    static const std::vector<std::pair<std::string, UnitRef>> none;
    return names() ? names()->units : none;
}

LineEffects::Names &LineEffects::namesToAdd()
{
    if (!names())
        names_ = reinterpret_cast<std::uintptr_t>(new Names()) >> flagBits;
    return *names();
}

std::span<std::pair<std::string, Value>> LineEffects::assignedValues()
{
    if (!names())
        return {};
    return names()->variables;
}

void LineEffects::assign(std::string name, Value value)
{
    namesToAdd().variables.emplace_back(std::move(name), std::move(value));
}

void LineEffects::define(std::string name, UnitRef unit)
{
    namesToAdd().units.emplace_back(std::move(name), std::move(unit));
}

LineLookup lineLookup(const LineOutcome &outcome)
{
    switch (outcome.kind) {
    case LineOutcome::Kind::value:
        return Calc<Value>(*outcome.value);
    case LineOutcome::Kind::error:
        return Calc<Value>(fail(outcome.message.value_or(std::string())));
    default:
        return std::nullopt;
    }
}

SheetLineReader::SheetLineReader(const EvalContext &context, std::int64_t lineCount,
                                 const LinesAbove &above)
    : ctx_(context)
    , lineCount_(lineCount)
    , above_(above)
{ }

std::optional<Quantity> SheetLineReader::ans() const
{
    if (!ansLine_)
        return resumedAns_;
    const LineOutcome &outcome = above_.outcome(*ansLine_);
    assert(outcome.value && outcome.value->quantity());
    return *outcome.value->quantity();
}

LineOutcome SheetLineReader::read(std::size_t index, std::u16string_view text, std::int64_t offset,
                                  LineReads *reads, LineEffects &effects)
{
    effects = LineEffects();
    LineOutcome outcome;
    outcome.range = TextRange{offset, static_cast<std::int64_t>(text.size())};
    Line line;
    line.index = index;
    line.offset = offset;
    line.reads = reads;
    line.effects = &effects;
    readInto(outcome, line, text);
    assert(outcome.value.has_value() == (outcome.kind == LineOutcome::Kind::value));
    assert(outcome.kind != LineOutcome::Kind::error || outcome.message.has_value());
    carry(index, effects);
    return outcome;
}

void SheetLineReader::carry(std::size_t index, const LineEffects &effects)
{
    for (const auto &[name, value] : effects.variables())
        variables_.insert_or_assign(name, value);
    for (const auto &[name, unit] : effects.units())
        customUnits_.insert_or_assign(name, unit);
    if (effects.setsAns)
        ansLine_ = index;
    if (effects.clearsBlock)
        blockStart_ = index + 1;
}

SheetLineReader::Checkpoint SheetLineReader::checkpoint(std::size_t line) const
{
    return Checkpoint{line, variables_, customUnits_, ans(), blockStart_};
}

void SheetLineReader::resume(const Checkpoint &checkpoint)
{
    variables_ = checkpoint.variables;
    customUnits_ = checkpoint.customUnits;
    ansLine_.reset();
    resumedAns_ = checkpoint.ans;
    blockStart_ = checkpoint.blockStart;
    // The tally is made again from the block's rows when a summary row asks for it.
    tally_.clear();
    tallyStart_ = tallyEnd_ = blockStart_;
}

const BlockTally &SheetLineReader::tally(std::size_t index)
{
    // The rows join the tally only when a summary row asks for it, in their order, so that it
    // sums exactly as adding them one by one as they came would.
    if (tallyStart_ != blockStart_ || tallyEnd_ < blockStart_) {
        tally_.clear();
        tallyStart_ = blockStart_;
        tallyEnd_ = blockStart_;
    }
    for (; tallyEnd_ < index; ++tallyEnd_) {
        if (above_.joinedBlock(tallyEnd_))
            tally_.add(tallyEnd_, above_.outcome(tallyEnd_), ctx_);
    }
    return tally_;
}

void SheetLineReader::readInto(LineOutcome &outcome, Line &line, std::u16string_view text)
{
    const TextRange range = outcome.range;
    const std::u16string_view trimmed = sheettext::trimmedBlanks(text);
    if (trimmed.empty()) {
        outcome.kind = LineOutcome::Kind::blank;
        line.effects->clearsBlock = true;
        return;
    }
    // A heading is coloured whole, its indentation included, and does not end the block.
    if (trimmed.front() == u'#') {
        outcome.kind = LineOutcome::Kind::heading;
        outcome.highlights.push_back(Highlight{range, Role::comment});
        return;
    }

    std::int64_t labelLength = 0;
    if (const auto length = DocumentEvaluator::labelLength(text)) {
        labelLength = *length;
        outcome.setLabelLength(labelLength);
        outcome.highlights.push_back(Highlight{*outcome.labelRange(), Role::label});
    }

    line.text = text.substr(static_cast<std::size_t>(labelLength));
    line.offset = range.location + labelLength;
    // A line this long is no calculation anyone typed (a pasted log or a table): it stays plain
    // text, and costs no more than a look at its length.
    if (line.text.size() > maxCalculatedLineLength) {
        outcome.kind = LineOutcome::Kind::error;
        outcome.message = "Line too long to calculate";
        line.effects->joinsBlock = true;
        return;
    }
    line.tokens = Lexer::lex(line.text, ctx_.monthFirstDates);
    line.code.reserve(line.tokens.size());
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
        return;
    }

    const LineEnv env = lineEnv(line);
    if (summaryRow(line, env, outcome) || customUnitDefinition(line, env, outcome))
        return;

    const Assignment assignment = readAssignment(line);
    switch (assignment.form) {
    case Assignment::Form::reservedWord:
        reservedWordError(line, env, assignment.name, outcome);
        return;
    case Assignment::Form::named: {
        for (std::size_t position : assignment.nameTokens)
            addHighlight(outcome, line, line.tokens[position], Role::variable);
        addHighlight(outcome, line, line.tokens[assignment.equals], Role::op, 1);
        parse(line, env, std::span<const Token>(line.tokens).subspan(assignment.equals + 1),
              &assignment.name, outcome);
        return;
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
        return;
    }
    parse(line, env, line.tokens, nullptr, outcome);
}

LineEnv SheetLineReader::lineEnv(const Line &line) const
{
    const auto current = static_cast<std::int64_t>(line.index) + 1;
    // Every line above is finished when a line is read, so a reference sees its final outcome;
    // the parser asks only for lines 1 ≤ n < current.
    auto lookup = [above = &above_, current](std::int64_t n) -> LineLookup {
        if (n < 1 || n >= current)
            return std::nullopt;
        return lineLookup(above->outcome(static_cast<std::size_t>(n - 1)));
    };
    return LineEnv{ctx_,  variables_,   ans(),        current,   std::move(lookup), lineCount_,
                   false, customUnits_, std::nullopt, line.text, line.reads};
}

void SheetLineReader::addHighlight(LineOutcome &outcome, const Line &line, const Token &token,
                                   Role role, std::optional<std::int64_t> length) const
{
    const std::int64_t span = length.value_or(token.range.length);
    if (span <= 0)
        return;
    outcome.highlights.push_back(Highlight{{token.range.location + line.offset, span}, role});
}

void SheetLineReader::parse(const Line &line, const LineEnv &env, std::span<const Token> tokens,
                            const std::string *assignmentTarget, LineOutcome &outcome)
{
    // The parsers borrow the tokens and environments, which live here until the end.
    constexpr auto borrowed = LineParser::Borrowing::borrowed;
    std::optional<LineEnv> pintEnv;
    std::optional<std::vector<Token>> dropped;
    std::optional<LineParser> first;
    std::optional<LineParser> asPint;
    std::optional<LineParser> shortened;
    first.emplace(tokens, env, borrowed);
    LineParser *parser = &*first;
    Calc<std::optional<Value>> result = parser->parseLine();

    // "5 pt to ml": a dimension error where "pt" was read as a point; read it as a pint.
    if (!result && result.error().isDimension && parser->usedPt()) {
        pintEnv.emplace(env);
        pintEnv->ptAsPint = true;
        asPint.emplace(tokens, *pintEnv, borrowed);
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

    parser->appendHighlights(line.offset, outcome.highlights);

    if (assignmentTarget && std::none_of(tokens.begin(), tokens.end(), isCodeToken))
        result = fail("Expected a value", true);

    // "5 +": what stands before the trailing operators may already be an answer.
    if (!result && result.error().incomplete) {
        dropped = DocumentEvaluator::droppingTrailingOperators(
            std::vector<Token>(tokens.begin(), tokens.end()));
        if (dropped) {
            shortened.emplace(*dropped, env, borrowed);
            auto retry = shortened->parseLine();
            if (retry && *retry) {
                result = std::move(retry);
                parser = &*shortened;
            }
        }
    }

    LineEffects &effects = *line.effects;
    if (!result) {
        outcome.kind = LineOutcome::Kind::error;
        outcome.message = result.error().message;
        outcome.incomplete = result.error().incomplete;
        effects.joinsBlock = true;
        return;
    }

    // Values assigned inside the branch an "if" took.
    for (const auto &[name, value] : parser->assignments())
        effects.assign(name, value);

    std::optional<Value> &value = *result;
    if (!value) {
        if (assignmentTarget) {
            outcome.kind = LineOutcome::Kind::error;
            outcome.message = "Expected a value for " + *assignmentTarget;
            outcome.incomplete = true;
            effects.joinsBlock = true;
        } else {
            // A line of words that computes nothing; it does not join the block of rows.
            outcome.kind = LineOutcome::Kind::text;
        }
        return;
    }

    outcome.kind = LineOutcome::Kind::value;
    if (assignmentTarget) {
        effects.assign(*assignmentTarget, *value);
        outcome.isAssignment = true;
    }
    effects.setsAns = value->quantity() != nullptr;
    outcome.value = std::move(value);
    effects.joinsBlock = true;
}

} // namespace devev
