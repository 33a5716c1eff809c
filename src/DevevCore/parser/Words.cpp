// Words as operands: line references, variables, constants, phrases, the root sign, functions,
// month-name dates, currency words before amounts, units standing alone, and prose.

#include "parser/LineParser.h"
#include "parser/LineReference.h"
#include "parser/ParserScopes.h"
#include "support/Text.h"
#include "units/Units.h"

#include <cmath>
#include <numbers>

using devev::WordTables::contains;

namespace devev {

namespace {

// Aggregates read a bare list ("sum 5"), so they never ask for parentheses.
bool isAggregateName(std::string_view name)
{
    // "stdev" is a function but not in this list, so parseWord asks for parentheses when an
    // operand follows it directly.
    for (std::string_view aggregate :
         {"max", "min", "average", "mean", "median", "sum", "count", "avg"}) {
        if (name == aggregate)
            return true;
    }
    return false;
}

// Both bounds are included. A fraction such as 3.5 fails the rounding test, and a NaN fails every
// comparison.
bool isWholeNumberToken(const Token &token, double low, double high)
{
    return token.kind == Token::Kind::number && token.number == std::round(token.number)
           && token.number >= low && token.number <= high;
}

} // namespace

// word-operand := line-reference | variable | constant | function-call | unit-word | date | ...
MaybeValue LineParser::parseWord(const std::string &w, std::int64_t start)
{
    // The token at start must be a word, since the result of word() is dereferenced unchecked. The
    // tables are asked with l, while w keeps the spelling for messages and for the case-sensitive
    // tests. The readings below are tried in order and the first match wins, so moving one changes
    // the meaning of words that fit several.
    const std::string l = *word(start);
    const Token &next = tok(p_ + 1);

    if (auto n = lineReferenceNumber(l)) {
        mark(p_, Role::ref);
        ++p_;
        // Set before the lookup, so it stays set even when reference() fails.
        sawValue_ = true;
        DEVEV_TRY(value, reference(*n));
        return value;
    }
    if (l == "line" && next.kind == Token::Kind::number && next.number == std::round(next.number)
        && next.number >= 1 && next.number < 100000) {
        const auto n = static_cast<std::int64_t>(next.number);
        markRange(p_, p_ + 2, Role::ref);
        p_ += 2;
        sawValue_ = true;
        DEVEV_TRY(value, reference(n));
        return value;
    }
    // Variables come before constants, functions and units, so a name that has been given a value
    // hides those readings. The match may cover several tokens, hence the jump to its end.
    if (auto variable = variableAt(p_)) {
        markRange(p_, variable->end, Role::variable);
        p_ = variable->end;
        sawValue_ = true;
        return *variable->value;
    }
    {
        // An empty result means the word is no constant, and p_ has not moved; a failure leaves
        // parseWord at once.
        DEVEV_TRY(value, constant(l, w));
        if (value) {
            sawValue_ = true;
            return value;
        }
    }
    {
        DEVEV_TRY(value, phrase(l));
        if (value) {
            sawValue_ = true;
            return value;
        }
    }
    // The operand is read by parsePower rather than as a whole conversion, and the work then goes
    // to the same "sqrt" that the named function uses.
    if (l == "√") {
        mark(p_, Role::keyword);
        ++p_;
        DEVEV_TRY(radicand, parsePower());
        if (!radicand.quantity())
            return fail("√ needs a number");
        DEVEV_TRY(root, applyFunction("sqrt", {radicand}));
        return root;
    }
    if (contains(WordTables::functions(), l)) {
        // A function name without a bracket is an error only if an operand follows and the name is
        // no aggregate. In "sum 5" the name falls through with p_ unmoved; if no later reading
        // claims it and no value has been seen, it is skipped as text.
        if (!next.isSym("(")) {
            if (canStartOperand(p_ + 1) && !isAggregateName(l)) {
                mark(p_, Role::keyword);
                return fail("Use " + l + "(…) with parentheses");
            }
        } else {
            mark(p_, Role::keyword);
            mark(p_ + 1, Role::op);
            p_ += 2;
            DEVEV_TRY(arguments, parseArguments());
            // parseArguments leaves the closing bracket unread, so it is checked and consumed
            // here. A line that ends too early is reported differently from a wrong token in that
            // place.
            const Token &closing = tok(p_);
            if (!closing.isSym(")")) {
                if (closing.kind == Token::Kind::eof || closing.kind == Token::Kind::comment)
                    return fail("Missing ')'", true);
                return fail(unexpected());
            }
            mark(p_, Role::op);
            ++p_;
            sawValue_ = true;
            DEVEV_TRY(result, applyFunction(l, arguments));
            return result;
        }
    }
    if (auto month = WordTables::months().find(l);
        month != WordTables::months().end() && isWholeNumberToken(next, 1, 31)) {
        const Token &after = tok(p_ + 2);
        // "may 5 km" is not taken as a date if "km" is a unit. A conversion word does not count as
        // a unit here, so "march 5 in" followed by a target keeps its date.
        const bool unitFollows = after.kind == Token::Kind::word
                                 && Units::lookupWord(after.text, false, false)
                                 && !contains(WordTables::conversionWords(), *word(p_ + 2));
        if (!unitFollows) {
            const auto day = static_cast<std::int64_t>(next.number);
            markRange(p_, p_ + 2, Role::number);
            p_ += 2;
            sawValue_ = true;
            // p_ must already be past the day, because the optional year is read from there.
            const std::int64_t year = parseOptionalYear();
            // The test for 1 to 31 ignores the month's length, so "february 30" gets as far as
            // this call, which can still fail.
            DEVEV_TRY(date, CalendarDate::make(year, month->second, day, env_.ctx.calendar));
            return Value(date);
        }
    }
    // A currency written before its amount. The magnitude suffix is read once p_ has passed the
    // number: with an amount of 5 and a multiplier of 1000 the quantity is 5000.
    if (next.kind == Token::Kind::number) {
        if (auto unit = Units::lookupWord(w, false, false); unit && unit->unit->isCurrency()) {
            mark(p_, Role::unit);
            mark(p_ + 1, Role::number);
            p_ += 2;
            sawValue_ = true;
            double amount = next.number;
            if (auto multiplier = magnitudeSuffix(true))
                amount *= *multiplier;
            return Value(Quantity(amount, CompoundUnit(unit->unit, 1)));
        }
    }
    // The article stands for the number 1, so "an hour" becomes one hour. Without a unit after it
    // the word goes on to the later readings.
    if (l == "a" || l == "an") {
        if (auto unit = unitAt(p_ + 1)) {
            mark(p_, Role::keyword);
            markUnitTokens(p_ + 1, unit->second);
            p_ = unit->second;
            sawValue_ = true;
            return Value(Quantity(1, std::move(unit->first)));
        }
    }
    // A bare unit counts as one of itself right after a token marked as an operator, as in "60 /
    // hour". Opening brackets of calls and argument commas carry that mark too, so a unit can also
    // begin an argument.
    if (start >= 1 && roles_[static_cast<std::size_t>(start - 1)] == Role::op) {
        if (auto unit = unitAt(p_)) {
            markUnitTokens(p_, unit->second);
            p_ = unit->second;
            sawValue_ = true;
            return Value(Quantity(1, std::move(unit->first)));
        }
    }

    // Tells a mistyped name from prose: a word with an operator behind it was probably meant as a
    // value. The listed symbols are left out because they do not show that.
    bool operatorFollows = false;
    if (next.kind == Token::Kind::sym) {
        operatorFollows = next.text != "(" && next.text != ":" && next.text != ","
                          && next.text != "\"" && next.text != "@";
    } else if (const std::string *nextWord = word(p_ + 1);
               nextWord && contains(WordTables::triggerWords(), *nextWord)) {
        // "foo x 3" treats "x" as an operator, while "foo x" at the end of a line does not.
        operatorFollows = *nextWord != "x" || canStartOperand(p_ + 2);
    }
    if ((sawValue_ || operatorFollows) && !contains(WordTables::reserved(), l)) {
        mark(p_, Role::text);
        return fail("Unknown name '" + w + "'");
    }
    // Before the first value an unclaimed word is prose: it is stepped over, and the empty result
    // tells the caller that no value was read.
    if (!sawValue_) {
        mark(p_, Role::text);
        ++p_;
        return std::optional<Value>();
    }
    // Only a reserved word met after a value gets here, for instance "to" where an operand was
    // due.
    return fail("Expected a value", true);
}

// arguments := conversion ("," conversion)*
Parse<std::vector<Value>> LineParser::parseArguments()
{
    // While the list is read, the comma replaces the stop words of the surrounding clause, so each
    // argument ends at its own comma.
    StopWordsScope scope(*this, {","}, StopWordsScope::Mode::replace);
    std::vector<Value> arguments;
    // At least one argument is always parsed, also after each comma, so "max()" and "max(1,)" are
    // left to parseConversion to judge.
    DEVEV_TRY(first, parseConversion());
    arguments.push_back(std::move(first));
    while (tok(p_).isSym(",")) {
        mark(p_, Role::op);
        ++p_;
        DEVEV_TRY(argument, parseConversion());
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

Calc<Value> LineParser::reference(std::int64_t n) const
{
    const std::string number = std::to_string(n);
    // The answer depends on where the line stands, how long the sheet is and what the other
    // line gave.
    if (env_.reads) {
        env_.reads->noteLineNumber(env_.currentLine);
        env_.reads->noteLineCount(env_.lineCount);
    }
    if (n < 1 || n > env_.lineCount)
        return fail("There is no line " + number);
    if (n == env_.currentLine)
        return fail("A line can't refer to itself");
    if (n > env_.currentLine)
        return fail("line" + number + " is below this line");
    // Only lines above the current one are looked up, so a chain of line references cannot form a
    // loop. Without a lookup function the outcome is empty and reads as a line with no value.
    LineLookup outcome = env_.lineValue ? env_.lineValue(n) : LineLookup();
    if (env_.reads)
        env_.reads->noteLineReference(n, outcome);
    if (!outcome)
        return fail("line" + number + " has no value");
    // The outcome has two layers: the outer one is empty for a line without a value, the inner one
    // is false for a line that failed.
    if (!*outcome)
        return fail("line" + number + " has an error");
    // Moving the value out is possible because the outcome is a local, and it must come after
    // noteLineReference has seen it.
    return std::move(**outcome);
}

MaybeValue LineParser::constant(const std::string &l, const std::string &w)
{
    std::optional<Value> value;
    if (l == "pi" || l == "π") {
        value = Quantity::number(std::numbers::pi);
    } else if (l == "tau" || l == "τ") {
        value = Quantity::number(2 * std::numbers::pi);
    } else if (l == "phi" || l == "φ") {
        value = Quantity::number(std::numbers::phi);
    } else if (l == "e" && w == "e") {
        // Only the lower-case spelling is the constant; a capital "E" stays free for other
        // readings.
        value = Quantity::number(std::numbers::e);
    } else if (l == "true" || l == "false") {
        value = Value::fromBool(l == "true");
    } else if (l == "ans") {
        // This branch consumes its token itself, before the check, since it returns without
        // reaching the shared marking at the end.
        mark(p_, Role::keyword);
        ++p_;
        if (env_.reads)
            env_.reads->noteAns(env_.ans);
        if (!env_.ans)
            return fail("No previous result for ans");
        return Value(*env_.ans);
    } else if (l == "today" || l == "tomorrow" || l == "yesterday") {
        const std::int64_t days = l == "today" ? 0 : (l == "tomorrow" ? 1 : -1);
        const platform::Calendar &calendar = env_.ctx.calendar;
        // The day of the clock is all that matters: adding calendar days keeps the time of day.
        if (env_.reads)
            env_.reads->noteDay(calendar.timeZone(), env_.ctx.now);
        auto day = calendar.adding(platform::CalendarUnit::day, days, env_.ctx.now);
        if (!day)
            return fail("Date out of range");
        DEVEV_TRY(date, CalendarDate::from(*day, calendar));
        value = date;
    } else if (l == "now") {
        const auto fields = nowToTheSecond();
        if (!fields)
            return fail("Date out of range");
        // Seconds since midnight with the fraction dropped: 14:30:15 gives 50400 + 1800 + 15 =
        // 52215.
        value = ClockTime(
            fields->hour * 3600.0 + fields->minute * 60.0 + std::floor(fields->second), 0);
    } else if (l == "noon") {
        value = ClockTime(43200, 0);
    } else if (l == "midnight") {
        value = ClockTime(0, 0);
    }
    // Nothing is marked and p_ stays put, so parseWord can try its next reading on the same word.
    if (!value)
        return std::optional<Value>();
    mark(p_, Role::keyword);
    ++p_;
    return value;
}

} // namespace devev
