/*
 * Evaluates sheet lines in order, so that each line can use what earlier ones left behind.
 * evaluate() and line() clear the results and set the line count, then hand each text to
 * evaluateLine(), which lexes it, takes an assignment or unit definition off the front and gives
 * the remaining tokens to parse(). parse() builds the environment from the shared context,
 * variables, custom units and earlier results, and runs a LineParser on it. Variables and custom
 * units are not cleared between calls, so they carry over when one sheet is used again.
 */
#pragma once

// A small stand-in for the sheet evaluator, so that lines can be tested in context: several
// lines, line references, named values, units defined on a line, continuation lines and the
// retry with "pt" read as a pint.

#include "parser/Lexer.h"
#include "parser/LineParser.h"
#include "support/Text.h"
#include "testsupport/TestContext.h"
#include "units/Units.h"

#include <optional>
#include <string>
#include <vector>

namespace devev::testing {

// After parse() either value or error is set, never both.
struct LineResult
{
    std::optional<Value> value;
    std::optional<CalcError> error;
    std::vector<Highlight> highlights;
    bool usedPt = false;
    // What the taken branch of an if/then/else line assigned.
    std::vector<std::pair<std::string, Value>> assignments;

    bool hasValue() const { return value.has_value(); }
    // Dereferences without a check: call it only when the line has a value and that value is a
    // quantity.
    const Quantity &quantity() const { return *value->quantity(); }
};

class TestSheet
{
public:
    TestSheet()
        : ctx(makeContext())
    { }
    explicit TestSheet(EvalContext context)
        : ctx(std::move(context))
    { }

    EvalContext ctx;
    VariableMap variables;
    CustomUnitMap customUnits;
    // Line n is at index n - 1. A line is added only once it is fully evaluated, so while it is
    // being parsed this holds just the lines before it.
    std::vector<LineResult> results;

    // Evaluates the lines in order, as one sheet.
    const std::vector<LineResult> &evaluate(const std::vector<std::string> &lines)
    {
        results.clear();
        // Set before the first line is evaluated, because every line's environment carries the
        // count of the whole sheet.
        lineCount_ = static_cast<std::int64_t>(lines.size());
        for (const auto &line : lines)
            results.push_back(evaluateLine(line));
        return results;
    }

    // One line alone, as the only line of a sheet.
    LineResult line(const std::string &text)
    {
        // The result is returned but not stored, so results stays empty after this call, and there
        // is no previous line to refer to or continue.
        results.clear();
        lineCount_ = 1;
        return evaluateLine(text);
    }

private:
    std::int64_t lineCount_ = 1;

    LineResult evaluateLine(const std::string &utf8)
    {
        const std::u16string text = text::toUtf16(utf8);
        std::vector<Token> tokens = Lexer::lex(text, ctx.monthFirstDates);

        // "name = expression" assigns; "1 furlong = 201.168 m" defines a unit.
        std::optional<std::string> assigned;
        std::optional<std::string> definedUnit;
        std::size_t equals = 0;
        while (equals < tokens.size() && !tokens[equals].isSym("="))
            ++equals;
        if (equals < tokens.size() && equals > 0) {
            // Only "1 word =" with a word that lookupWord does not find defines a unit. "1 km = 5"
            // goes to the other branch, where the number keeps it from being a name, so the line
            // is parsed whole, "=" included.
            if (equals == 2 && tokens[0].is(Token::Kind::number) && tokens[0].number == 1
                && tokens[1].is(Token::Kind::word)
                && !Units::lookupWord(tokens[1].text, false, false)) {
                definedUnit = tokens[1].text;
            } else {
                bool allWords = true;
                std::string name;
                for (std::size_t i = 0; i < equals; ++i) {
                    allWords = allWords && tokens[i].is(Token::Kind::word);
                    // Words are joined by single spaces, so "net price = 80" assigns to "net
                    // price" however it was spaced.
                    name += (i ? " " : "") + tokens[i].text;
                }
                if (allWords)
                    assigned = name;
            }
            // For "price = 80" equals is 1, so two tokens go and only 80 is left to parse.
            if (assigned || definedUnit)
                tokens.erase(tokens.begin(), tokens.begin() + static_cast<long>(equals) + 1);
        }

        // A line that starts with an operator continues the previous line's value.
        std::optional<Value> continuation;
        // Quoted tokens at the start are stepped over, so a quoted label before the operator does
        // not hide it.
        const std::size_t firstCode = [&] {
            std::size_t i = 0;
            while (i < tokens.size() && tokens[i].is(Token::Kind::quoted))
                ++i;
            return i;
        }();
        // "-" is not in the list: a line such as "-5" is a value of its own, not a subtraction
        // from the line above.
        const bool startsWithOperator
            = firstCode < tokens.size()
              && (tokens[firstCode].isSym("+") || tokens[firstCode].isSym("*")
                  || tokens[firstCode].isSym("/") || tokens[firstCode].isSym("^"));
        // Only the line directly above counts. If it failed there is nothing to continue, and the
        // operator is parsed as it stands.
        if (startsWithOperator && !results.empty() && results.back().value) {
            continuation = results.back().value;
            Token injected;
            injected.kind = Token::Kind::injected;
            // The injected token has length 0 at the operator's place, since it matches no
            // characters of the text.
            injected.range = {tokens[firstCode].range.location, 0};
            injected.spaceBefore = true;
            tokens.insert(tokens.begin() + static_cast<long>(firstCode), injected);
        }

        LineResult result = parse(tokens, text, continuation, false);
        // The second reading is tried only when the first met a dimension error and had used "pt".
        // Its result replaces the first one even if it fails as well.
        if (result.error && result.error->isDimension && result.usedPt)
            result = parse(tokens, text, continuation, true);

        // Stored only after the retry is settled, so nothing assigned in a discarded first reading
        // reaches the variables.
        for (const auto &[name, value] : result.assignments)
            variables.insert_or_assign(name, value);
        if (result.value) {
            if (assigned)
                variables.insert_or_assign(*assigned, *result.value);
            if (definedUnit && result.value->quantity()) {
                const Quantity &q = *result.value->quantity();
                // Multiplying by the factor of the unit written on the line puts units defined in
                // different units on one scale.
                auto factor = q.unit.factor(ctx);
                if (factor) {
                    auto unit = std::make_shared<const UnitDef>(
                        "custom:" + *definedUnit, *definedUnit, *definedUnit, *definedUnit,
                        q.unit.dim(), UnitKind::linear(q.value * *factor));
                    // Both keys share one definition, so "1 furlong = 201.168 m" makes "furlongs"
                    // known too. Defining the name again replaces both.
                    customUnits[text::toLower(*definedUnit)] = unit;
                    customUnits[text::toLower(*definedUnit) + "s"] = unit;
                }
            }
        }
        return result;
    }

    LineResult parse(const std::vector<Token> &tokens, const std::u16string &text,
                     const std::optional<Value> &continuation, bool ptAsPint)
    {
        // The nearest earlier line with a quantity wins; failed lines and values of other kinds
        // are passed over.
        std::optional<Quantity> ans;
        for (auto it = results.rbegin(); it != results.rend(); ++it) {
            if (it->value && it->value->quantity()) {
                ans = *it->value->quantity();
                break;
            }
        }
        const auto current = static_cast<std::int64_t>(results.size()) + 1;
        LineEnv env{ctx,
                    variables,
                    ans,
                    current,
                    [this](std::int64_t n) -> LineLookup {
                        // Line numbers start at 1, and n must be that of a line already evaluated.
                        const LineResult &line = results[static_cast<std::size_t>(n - 1)];
                        // A reference to a failed line fails too, with the same message; the error
                        // is built anew from the message alone.
                        if (line.error)
                            return Calc<Value>(
                                Unexpected<CalcError>{CalcError(line.error->message)});
                        if (line.value)
                            return Calc<Value>(*line.value);
                        return std::nullopt;
                    },
                    std::max(lineCount_, current),
                    ptAsPint,
                    customUnits,
                    continuation,
                    text};
        LineParser parser(tokens, std::move(env));
        auto outcome = parser.parseLine();
        LineResult result;
        if (outcome)
            result.value = *outcome;
        else
            result.error = outcome.error();
        result.highlights = parser.highlights(0);
        result.usedPt = parser.usedPt();
        result.assignments = parser.assignments();
        return result;
    }
};

} // namespace devev::testing
