// Questions about the quantity before "is": what percentage it is of another, the missing term of
// a proportion, the exponent that makes it, the whole it is a share of, and the rule of three.

#include "parser/LineParser.h"
#include "parser/ParserScopes.h"
#include "values/Arith.h"

#include <cmath>

namespace devev {

// Answers a question about the amount already read by matching the words after it against a fixed
// sequence of forms. The "what %" form and the "is to" proportion are recognised by their opening
// words, so an error in them is reported at once. The other readings are tried in turn from the
// same position, and the first to give a value wins. If none fits, the parser goes back to where
// it stood and an empty result is returned. comparisonWord() reads the "of", "more than" or "less
// than" that selects the formula in two of these forms.
std::optional<std::string> LineParser::comparisonWord()
{
    if (eat({"of"}, Role::keyword))
        return "of";
    if (eat({"more", "than"}, Role::keyword))
        return "more";
    if (eat({"less", "than"}, Role::keyword))
        return "less";
    return std::nullopt;
}

// The token at p_ is stepped over without a check, so p_ must stand on "is" when this is called. A
// value that is not a quantity gives an empty result before anything is marked.
MaybeValue LineParser::isStatement(const Value &value)
{
    const Quantity *known = value.quantity();
    if (!known)
        return std::optional<Value>();
    const Quantity a = *known;
    ParserAttempt beforeIs(*this);
    // Saved now because parsing the later operands may change lastWasPercent_; the rule of three
    // needs it as it was for the first amount.
    const bool percentBefore = lastWasPercent_;
    mark(p_, Role::keyword);
    ++p_;

    // "12 is what % of 48", "60 is what % more than 50", "0.25 is what %".
    {
        const std::string *w = word(p_);
        const Token &next = tok(p_ + 1);
        const std::string *nextWord = word(p_ + 1);
        if (w && *w == "what"
            && (next.isSym("%")
                || (nextWord && (*nextWord == "percent" || *nextWord == "percentage")))) {
            markRange(p_, p_ + 2, Role::keyword);
            p_ += 2;
            const auto comparison = comparisonWord();
            if (!comparison)
                return Value(Quantity::number(a.value, DisplayStyle::Case::percent));
            DEVEV_TRY(whole, parseAdditive());
            DEVEV_TRY(b, quantity(whole, "That"));
            // The other amount is brought to the unit of the first only when both have one, so
            // that 500 g against 2 kg compares like with like; a bare number is used as it stands.
            if (!a.unit.isNone() && !b.unit.isNone()) {
                DEVEV_TRY(converted, Arith::convert(b, a.unit, env_.ctx));
                b = std::move(converted);
            }
            if (b.value == 0)
                return fail("Division by zero");
            const double r = a.value / b.value;
            // 12 of 48 gives 0.25; 60 more than 50 gives 1.2 - 1 = 0.2; 40 less than 50 gives 1 -
            // 0.8 = 0.2. The percent style shows these fractions as percentages.
            const double share = *comparison == "of" ? r : *comparison == "more" ? r - 1 : 1 - r;
            return Value(Quantity::number(share, DisplayStyle::Case::percent));
        }
    }

    // "3 is to 4 as 6 is to what", "3 is to 4 as what is to 8".
    if (eat({"to"}, Role::keyword)) {
        // The lambda ends the scope with the operand, so "as" is a stop word for this amount
        // alone.
        Parse<Value> second = [&] {
            StopWordsScope scope(*this, {"as"});
            return parseAdditive();
        }();
        if (!second)
            return std::move(second).failure();
        DEVEV_TRY(b, quantity(*second, "That"));
        DEVEV_CHECK(expect({"as"}));
        // The factor runs from the first term to the second: 3 to 4 gives 4/3. A missing fourth
        // term is then 6 × 4/3 = 8, and a missing third term is 8 ÷ 4/3 = 6. The answer has the
        // unit of the known term in the second pair.
        DEVEV_TRY(r, ratio(b, a));
        if (eat({"what"}, Role::keyword)) {
            DEVEV_CHECK(expect({"is", "to"}));
            DEVEV_TRY(fourth, parseAdditive());
            DEVEV_TRY(c, quantity(fourth, "That"));
            // 3 is to 0 as what is to 8: no number stands in that proportion.
            if (r == 0)
                return fail("Division by zero");
            return Value(Quantity(c.value / r, c.unit));
        }
        Parse<Value> third = [&] {
            StopWordsScope scope(*this, {"is"});
            return parseAdditive();
        }();
        if (!third)
            return std::move(third).failure();
        DEVEV_TRY(c, quantity(*third, "That"));
        DEVEV_CHECK(expect({"is", "to", "what"}));
        return Value(Quantity(r * c.value, c.unit));
    }

    // The open questions: each reading starts afresh after "is" and leaves no trace when it
    // does not fit.
    ParserAttempt afterIs(*this);
    // A failure in a reading, even a division by zero, only means that the reading does not fit:
    // its message is dropped and the parser returns to just after "is" for the next one.
    auto attempt = [&](auto reading) -> std::optional<Value> {
        Parse<Value> result = reading();
        if (result)
            return std::move(*result);
        afterIs.restore();
        return std::nullopt;
    };

    // "8 is 2 to the what power".
    auto power = [&]() -> Parse<Value> {
        Parse<Value> baseRead = [&] {
            StopWordsScope scope(*this, {"to"});
            return parseAdditive();
        }();
        if (!baseRead)
            return baseRead;
        DEVEV_TRY(base, scalar(*baseRead, "Power"));
        DEVEV_CHECK(expect({"to"}));
        eat({"the"}, Role::keyword);
        DEVEV_CHECK(expect({"what", "power"}));
        // The logarithm needs a positive amount without a unit and a positive base other than 1,
        // whose logarithm of 0 would be the divisor. Writing the tests as !(x > 0) refuses NaN
        // too. For 8 and base 2 the result is ln 8 / ln 2 = 3.
        if (!(base > 0) || base == 1 || !a.unit.isNone() || !(a.value > 0))
            return fail("Invalid logarithm");
        return Value(Quantity::number(std::log(a.value) / std::log(base)));
    };

    // "50 is 20% of what", "120 is 20% more than what", "80 is 20% less than what".
    auto whole = [&]() -> Parse<Value> {
        Parse<Value> shareRead = [&] {
            StopWordsScope scope(*this, {"of", "more", "less"});
            return parseAdditive();
        }();
        if (!shareRead)
            return shareRead;
        DEVEV_TRY(share, scalar(*shareRead, "Percentage"));
        const auto comparison = comparisonWord();
        if (!comparison)
            return noValue();
        DEVEV_CHECK(expect({"what"}));
        // The share is a fraction, so 50 is 20% of 50 / 0.2 = 250, 120 is 20% more than 120 / 1.2
        // = 100, and 80 is 20% less than 80 / 0.8 = 100.
        const double divisor = *comparison == "of"     ? share
                               : *comparison == "more" ? 1 + share
                                                       : 1 - share;
        if (divisor == 0)
            return fail("Division by zero");
        return Value(Quantity(a.value / divisor, a.unit));
    };

    // "$6 is 3 kg, what is 5 kg".
    auto ruleOfThree = [&]() -> Parse<Value> {
        Parse<Value> givenRead = [&] {
            StopWordsScope scope(*this, {","});
            return parseAdditive();
        }();
        if (!givenRead)
            return givenRead;
        DEVEV_TRY(b, quantity(*givenRead, "That"));
        DEVEV_CHECK(expect({","}));
        DEVEV_CHECK(expect({"what", "is"}));
        DEVEV_TRY(asked, parseAdditive());
        DEVEV_TRY(c, quantity(asked, "That"));
        // The given amount takes the unit of the asked one so that the units cancel: with 3000 g
        // given and 5 kg asked, b becomes 3 kg.
        if (!b.unit.isNone() && !c.unit.isNone()) {
            DEVEV_TRY(converted, Arith::convert(b, c.unit, env_.ctx));
            b = std::move(converted);
        }
        if (b.value == 0)
            return fail("Division by zero");
        // $6 for 3 kg makes 6 × 5 / 3 = $10 for 5 kg. An amount entered as a percentage is
        // answered as one.
        return Value(
            Quantity(a.value * c.value / b.value, a.unit,
                     percentBefore ? DisplayStyle::Case::percent : DisplayStyle::Case::plain));
    };

    if (auto answer = attempt(power))
        return answer;
    if (auto answer = attempt(whole))
        return answer;
    if (auto answer = attempt(ruleOfThree))
        return answer;
    beforeIs.restore();
    return std::optional<Value>();
}

} // namespace devev
