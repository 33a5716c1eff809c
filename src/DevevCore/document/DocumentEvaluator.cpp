/*
 * Evaluates a sheet by handing its text to a SheetEvaluation made for that one call, so the
 * evaluator itself stays unchanged between calls. It also trims unfinished lines: operators and
 * trigger words are peeled off the end one at a time, and the caller gets the shortened tokens or
 * nothing.
 */
#include "document/DocumentEvaluator.h"

#include "document/SheetEvaluation.h"
#include "parser/WordTables.h"
#include "support/Text.h"

#include <array>

namespace devev {

namespace {

bool isOperatorSymbol(const Token &token)
{
    static constexpr std::array<std::string_view, 9> symbols
        = {"+", "-", "*", "/", "^", "&", "|", "<<", ">>"};
    if (token.kind != Token::Kind::sym)
        return false;
    for (auto symbol : symbols) {
        if (token.text == symbol)
            return true;
    }
    return false;
}

bool isTriggerWord(const Token &token)
{
    return token.kind == Token::Kind::word
           && WordTables::contains(WordTables::triggerWords(), text::toLower(token.text));
}

bool isRealToken(const Token &token)
{
    // These kinds are looked past, not removed, so a comment after a dangling operator does not
    // hide it.
    return token.kind != Token::Kind::eof && token.kind != Token::Kind::comment
           && token.kind != Token::Kind::quoted;
}

} // namespace

DocumentEvaluator::DocumentEvaluator(EvalContext context)
    : context_(std::move(context))
{ }

std::vector<LineOutcome> DocumentEvaluator::evaluate(std::u16string_view text) const
{
    return SheetEvaluation(*this, text).run();
}

std::optional<std::vector<Token>>
DocumentEvaluator::droppingTrailingOperators(std::vector<Token> tokens)
{
    const auto lastReal = [&]() -> std::optional<std::size_t> {
        // Testing before decrementing keeps the unsigned index from wrapping, even with no tokens.
        for (std::size_t i = tokens.size(); i-- > 0;) {
            if (isRealToken(tokens[i]))
                return i;
        }
        return std::nullopt;
    };
    bool removed = false;
    for (;;) {
        // Searched afresh each pass, since the erase shifts positions: 8, *, +, eof loses index 2,
        // then 1, leaving 8, eof.
        const auto last = lastReal();
        if (!last)
            return std::nullopt;
        const Token &token = tokens[*last];
        // The only way out of the loop that goes on, so a real token is sure to remain for the
        // dereference below.
        if (!isOperatorSymbol(token) && !isTriggerWord(token))
            break;
        tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(*last));
        removed = true;
    }
    // A continuation line of an operator alone ("+") has nothing left to compute.
    if (!removed || tokens[*lastReal()].kind == Token::Kind::injected)
        return std::nullopt;
    return tokens;
}

} // namespace devev
