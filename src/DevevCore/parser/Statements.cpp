// Leading statements: if/then/else lines and the rule of three.

#include "parser/LineParser.h"
#include "parser/LineReference.h"
#include "parser/ParserScopes.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

using devev::WordTables::contains;

namespace devev {

namespace {

// A word that may be part of a name: it starts with a letter (or a combining mark) or "_", is no
// word of the parser's own, and is not a line reference such as "line5".
bool isNameWord(const std::string &written, const std::string &lower)
{
    // front() below must not be called on an empty string.
    if (written.empty())
        return false;
    if (written.front() != '_') {
        // The whole first code point is decoded, not just a byte, so names may begin with letters
        // outside ASCII. Malformed UTF-8 gives a negative value and is refused.
        UChar32 first = 0;
        std::int32_t offset = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t *>(written.data()), offset,
                static_cast<std::int32_t>(written.size()), first);
        if (first < 0 || (U_GET_GC_MASK(first) & (U_GC_L_MASK | U_GC_M_MASK)) == 0)
            return false;
    }
    return !contains(WordTables::unassignable(), lower) && !lineReferenceNumber(lower);
}

} // namespace

// leading-statement := "if" (rule-of-three | logical-expr "then" branch ["else" branch])
MaybeValue LineParser::parseLeadingStatement()
{
    // Any line that does not open with "if" gets an empty result with nothing consumed.
    const std::string *first = word(p_);
    if (!first || *first != "if")
        return std::optional<Value>();

    // The rule of three: "if 3 kg is $12, what is $20" gives 3 × 20 ÷ 12 kg.
    {
        // The rule of three is tried first, and every failure in it, even a division by zero,
        // leads back to "if" and the reading with "then". Its errors are therefore never shown.
        ParserAttempt attempt(*this);
        auto ruleOfThree = [&]() -> Parse<Value> {
            eat({"if"}, Role::keyword);
            Parse<Value> a = [&] {
                StopWordsScope scope(*this, {"is"});
                return parseAdditive();
            }();
            if (!a)
                return a;
            DEVEV_TRY(known, quantity(*a, "That"));
            DEVEV_CHECK(expect({"is"}));
            Parse<Value> b = [&] {
                StopWordsScope scope(*this, {","});
                return parseAdditive();
            }();
            if (!b)
                return b;
            DEVEV_TRY(worth, quantity(*b, "That"));
            DEVEV_CHECK(expect({","}));
            DEVEV_CHECK(expect({"what", "is"}));
            DEVEV_TRY(x, parseAdditive());
            DEVEV_TRY(asked, quantity(x, "That"));
            if (worth.value == 0)
                return fail("Division by zero");
            // For 3 kg at $12 and $20 asked, this is 3 × 20 / 12 = 5, in the unit of the first
            // amount.
            return Value(Quantity(known.value * asked.value / worth.value, known.unit));
        };
        if (auto result = ruleOfThree())
            return std::optional<Value>(std::move(*result));
        attempt.restore();
    }

    mark(p_, Role::keyword);
    ++p_;
    Parse<Value> condition = [&] {
        StopWordsScope scope(*this, {"then"});
        return parseLogical();
    }();
    if (!condition)
        return std::move(condition).failure();
    const bool *holds = condition->boolean();
    if (!holds)
        return fail("'if' needs a true/false condition");
    const bool taken = *holds;
    DEVEV_CHECK(expect({"then"}));
    // Clears what reading the condition may have set; the flag is set again below once a branch
    // has supplied the result.
    sawValue_ = false;

    std::optional<Value> result;
    // Both branches are parsed whatever the condition says, so the whole line is consumed and an
    // error in the branch not taken still fails it. The flag lets only the taken branch assign:
    // "if 1 > 2 then x = 5 else x = 7" sets x to 7 alone.
    DEVEV_TRY(thenValue, branch({"else"}, taken));
    if (taken)
        result = std::move(thenValue);
    if (eat({"else"}, Role::keyword)) {
        DEVEV_TRY(elseValue, branch({}, !taken));
        if (!taken)
            result = std::move(elseValue);
    }
    // Reached when the condition is false and there is no "else".
    if (!result)
        return noValue();
    sawValue_ = true;
    return result;
}

// branch := name "=" conversion | conversion
Parse<Value> LineParser::branch(std::initializer_list<std::string_view> stops, bool apply)
{
    // Looks ahead over the run of words without moving p_. The branch is an assignment only if "="
    // comes right after them and each word may be part of a name; otherwise all of it is parsed as
    // a conversion.
    std::int64_t end = p_;
    while (tok(end).kind == Token::Kind::word && end < tokenCount())
        ++end;
    bool assignment = end > p_ && tok(end).isSym("=");
    for (std::int64_t i = p_; assignment && i < end; ++i)
        assignment = isNameWord(tok(i).text, *word(i));

    if (!assignment) {
        StopWordsScope scope(*this, stops);
        return parseConversion();
    }

    // The words are joined as written with single spaces, so the spacing between them in the line
    // does not change the name.
    std::string name;
    for (std::int64_t i = p_; i < end; ++i) {
        if (!name.empty())
            name += ' ';
        name += tok(i).text;
    }
    markRange(p_, end, Role::variable);
    mark(end, Role::op);
    p_ = end + 1;
    Parse<Value> value = [&] {
        StopWordsScope scope(*this, stops);
        return parseConversion();
    }();
    if (!value)
        return value;
    // A branch not taken has been parsed and marked like the other but leaves no variable behind.
    if (apply) {
        // The name is copied here because the last use below moves it away.
        assignments_.emplace_back(name, *value);
        // The variables of the line start from those of env_ at its first assignment and are kept
        // for later ones. A name that already exists gets the new value.
        if (!lineVariables_)
            lineVariables_ = env_.variables;
        lineVariables_->insert_or_assign(std::move(name), *value);
    }
    return value;
}

} // namespace devev
