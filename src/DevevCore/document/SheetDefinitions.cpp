// The forms that let one line feed the lines below it: named values ("hourly rate = $65"), units
// defined on a line ("1 crate = 12 kg") and continuation lines ("+ 15%" under an answer).

#include "document/SheetLineReader.h"
#include "parser/WordTables.h"
#include "support/Text.h"
#include "units/Units.h"

#include <algorithm>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace devev {

namespace {

// Decodes the first UTF-8 code point; ill-formed bytes give a negative c and are refused.
// Combining marks count as letters here, digits do not.
bool startsWithLetterOrUnderscore(std::string_view word)
{
    if (word.empty())
        return false;
    std::int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(word.data(), i, static_cast<std::int32_t>(word.size()), c);
    return c == '_' || (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0);
}

// "line" and a whole number: the form of a line reference, whatever its size.
bool isLineReferenceForm(std::string_view lower)
{
    // "line" alone is still an ordinary word, "line3" is a reference and "line3a" is not. The
    // digits are only looked at, not converted, so a long run of them cannot overflow.
    if (lower.size() <= 4 || !lower.starts_with("line"))
        return false;
    return std::all_of(lower.begin() + 4, lower.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isOneOrArticle(const Token &token)
{
    if (token.kind == Token::Kind::number)
        return token.number == 1;
    return token.isWord("a") || token.isWord("an");
}

// "-" is not among these, so a line "-5" gets no value put in from the line above.
bool isContinuationOperator(const Token &token)
{
    return token.isSym("+") || token.isSym("*") || token.isSym("/") || token.isSym("^");
}

} // namespace

// The looser of the two name tests: it serves unit names and each word of a longer name, while a
// name of one word must also pass isValidName.
bool DocumentEvaluator::isValidWord(std::string_view word)
{
    if (!startsWithLetterOrUnderscore(word))
        return false;
    const std::string lower = text::toLower(word);
    // "x" is an operator word ("3 x 4") and still a common name.
    if (lower != "x" && WordTables::contains(WordTables::unassignable(), lower))
        return false;
    return !isLineReferenceForm(lower);
}

bool DocumentEvaluator::isValidName(std::string_view word)
{
    if (!isValidWord(word))
        return false;
    const std::string lower = text::toLower(word);
    // Decided before the tables below are asked, so "x" stays a name whatever they hold.
    if (lower == "x")
        return true;
    return !WordTables::contains(WordTables::reserved(), lower)
           && !WordTables::months().contains(lower);
}

// Returns false with the outcome and effects untouched until every check has passed, since
// readInto then goes on to try the same line as an assignment or an ordinary calculation.
bool SheetLineReader::customUnitDefinition(const Line &line, const LineEnv &env,
                                           LineOutcome &outcome)
{
    // Three tokens for "1 crate =" and at least one for the amount.
    if (line.code.size() < 4 || !isOneOrArticle(line.codeToken(0))
        || line.codeToken(1).kind != Token::Kind::word || !line.codeToken(2).isSym("=")) {
        return false;
    }
    const std::string &name = line.codeToken(1).text;
    // A built-in unit or currency is never redefined.
    if (!DocumentEvaluator::isValidWord(name) || Units::lookupWord(name, false, false))
        return false;

    // line.code[2] is the position of "=" among all tokens, comments and quoted text included, so
    // the amount starts one past it. The parser borrows these tokens, which must outlive it.
    LineParser parser(std::span<const Token>(line.tokens).subspan(line.code[2] + 1), env,
                      LineParser::Borrowing::borrowed);
    auto parsed = parser.parseLine();
    // Three ways to have no amount: the parse failed, it found no value, or the value is not a
    // quantity, such as a date.
    if (!parsed || !*parsed || !(*parsed)->quantity())
        return false;
    const Quantity amount = *(*parsed)->quantity();
    // "1 crate = 12" has no unit to measure a crate in, so it defines nothing.
    if (amount.unit.parts().empty())
        return false;
    const auto factor = amount.unit.factor(ctx_);
    if (!factor)
        return false;

    // "crates" defines "crate" too; "bus" is too short to be a plural.
    std::string singular = text::toLower(name);
    // Counted in graphemes, so an accented letter is one: "crates" has 6 and loses its "s", "bus"
    // has 3 and keeps it.
    if (singular.ends_with('s') && text::graphemeCount(singular) >= 4)
        singular.pop_back();
    // "crate" gives "crates", "box" gives "boxes" and "bench" gives "benches".
    const bool sibilant
        = singular.ends_with('s') || singular.ends_with('x') || singular.ends_with("ch");
    const std::string plural = singular + (sibilant ? "es" : "s");
    // For "1 crate = 12 kg" the factor is 12 times that of kg, and the dimension is that of kg, so
    // crates convert to any unit of mass.
    const auto unit = std::make_shared<const UnitDef>("custom:" + singular, singular, singular,
                                                      plural, amount.unit.dim(),
                                                      UnitKind::linear(amount.value * *factor));
    // Both names share one definition. carry hands them on once the line is read, replacing an
    // earlier unit of the same name for the lines below.
    line.effects->define(singular, unit);
    line.effects->define(plural, unit);

    addHighlight(outcome, line, line.codeToken(0), Role::number);
    addHighlight(outcome, line, line.codeToken(1), Role::unit);
    addHighlight(outcome, line, line.codeToken(2), Role::op, 1);
    parser.appendHighlights(line.offset, outcome.highlights);

    outcome.kind = LineOutcome::Kind::value;
    outcome.value = Value(amount);
    outcome.isAssignment = true;
    // The row counts in its block, but setsAns is not touched as it is on an ordinary value line,
    // so `ans` keeps pointing further up.
    line.effects->joinsBlock = true;
    return true;
}

// The caller must look at form first: name and nameTokens may be partly filled when the form is
// none.
SheetLineReader::Assignment SheetLineReader::readAssignment(const Line &line) const
{
    Assignment assignment;
    const auto equals = std::find_if(line.code.begin(), line.code.end(),
                                     [&](std::size_t i) { return line.tokens[i].isSym("="); });
    if (equals == line.code.end())
        return assignment;
    // For "hourly rate = $65" the "=" is the third code token, so count is 2. Only the first "="
    // matters.
    const auto count = static_cast<std::size_t>(equals - line.code.begin());
    if (count < 1 || count > 4)
        return assignment;

    bool allValid = true;
    for (std::size_t n = 0; n < count; ++n) {
        const Token &word = line.codeToken(n);
        if (word.kind != Token::Kind::word)
            return assignment;
        allValid = allValid && DocumentEvaluator::isValidWord(word.text);
        if (n > 0)
            assignment.name += ' ';
        // Words are joined by one space however far apart they were typed, so spacing does not
        // make a different name.
        assignment.name += word.text;
        assignment.nameTokens.push_back(line.code[n]);
    }
    assignment.equals = *equals;

    // One unusable word before "=" is reported as an error, whereas a longer name with an unusable
    // word keeps the form none and the line is parsed as an ordinary one.
    if (count == 1 && (!allValid || !DocumentEvaluator::isValidName(assignment.name)))
        assignment.form = Assignment::Form::reservedWord;
    else if (allValid)
        assignment.form = Assignment::Form::named;
    return assignment;
}

void SheetLineReader::reservedWordError(const Line &line, const LineEnv &env,
                                        const std::string &name, LineOutcome &outcome) const
{
    outcome.kind = LineOutcome::Kind::error;
    outcome.message = "'" + name + "' is a reserved word";
    // Every token in its own colour: a parser that has read nothing.
    const LineParser unread(line.tokens, env, LineParser::Borrowing::borrowed);
    unread.appendHighlights(line.offset, outcome.highlights);
}

// Only the line directly above counts: under "200", the line "+ 15%" gets 200, which readInto puts
// before the "+", but a blank line between them breaks the link. Needs at least one code token,
// which readInto has made sure of.
std::optional<Value> SheetLineReader::continuedValue(const Line &line) const
{
    if (!isContinuationOperator(line.codeToken(0)))
        return std::nullopt;
    // The first line continues nothing; it is noted as seeing nothing above, like a line under a
    // line without a value.
    std::optional<Value> value;
    if (line.index > 0) {
        const LineOutcome &above = above_.outcome(line.index - 1);
        if (above.kind == LineOutcome::Kind::value)
            value = above.value;
    }
    // Noted even when empty, since finding no value above also shaped this line. A run over the
    // whole sheet passes no reads.
    if (line.reads)
        line.reads->noteAbove(value);
    return value;
}

} // namespace devev
