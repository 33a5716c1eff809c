// The tight-binding rungs of the expression ladder: products and their word operators, prefix
// signs, powers and the postfix operators that follow an operand.

#include "parser/LineParser.h"
#include "parser/LineReference.h"
#include "parser/ParserScopes.h"
#include "units/Units.h"
#include "values/Arith.h"

#include <cmath>

using devev::WordTables::contains;

namespace devev {

namespace {

// Percentages pass as well: parsePostfix turns "15%" into 0.15 without a unit. A date or time has
// no quantity and gives false.
bool isPlainNumber(const Value &value)
{
    return value.quantity() && value.quantity()->unit.isNone();
}

// A token that is a value by itself: a number, date or time, or a currency mark before an amount.
bool isValueToken(const Token &token)
{
    return token.isNumeric() || token.kind == Token::Kind::currency;
}

// x − y·floor(x / y): the remainder takes the sign of the divisor (−7 mod 3 is 2).
double flooredRemainder(double x, double y)
{
    return x - y * std::floor(x / y);
}

} // namespace

// The flag handed to CalcError says whether reading stopped at the end of the line or at a
// trailing comment, as opposed to a token that doesn't fit.
CalcError LineParser::cursorError(std::string message) const
{
    const Token &token = tok(p_);
    const bool atEnd = token.kind == Token::Kind::eof || token.kind == Token::Kind::comment;
    return CalcError(std::move(message), atEnd);
}

// Accepts only a unitless quantity; `name` opens the error message, as in "Factorial needs whole
// numbers".
Calc<std::int64_t> LineParser::integer(const Value &value, std::string_view name) const
{
    const Quantity *q = value.quantity();
    if (q && q->unit.isNone()) {
        const double x = q->value;
        // Below 9e15 a double still holds whole numbers exactly and the cast can't overflow. NaN
        // fails the first test, since it equals nothing, and infinity fails the second.
        if (x == std::round(x) && std::fabs(x) < 9e15)
            return static_cast<std::int64_t>(x);
    }
    return fail(std::string(name) + " needs whole numbers");
}

// Finds a variable whose name may span up to four word tokens. The hit's last member is the index
// just past the name, so a caller can continue from there.
std::optional<LineParser::VariableHit> LineParser::variableAt(std::int64_t index) const
{
    if (!seesVariables())
        return std::nullopt;
    int count = 0;
    while (count < 4 && tok(index + count).kind == Token::Kind::word
           && index + count < tokenCount())
        ++count;
    // The longest name is tried first: with both "tax" and "tax rate" defined, "tax rate" must not
    // be read as "tax" followed by a stray word. Words are joined by a single space, whatever the
    // spacing in the line.
    for (int n = count; n >= 1; --n) {
        std::string name = tok(index).text;
        for (int k = 1; k < n; ++k) {
            name += ' ';
            name += tok(index + k).text;
        }
        if (const Value *found = variable(name))
            return VariableHit{std::move(name), found, index + n};
    }
    return std::nullopt;
}

// The tests both operand readers share: a value token, or "(" and "-" ("+" too when `plusStarts`),
// or a word naming a variable. Nothing when the token is a word the caller must judge.
std::optional<bool> LineParser::operandStartByKind(std::int64_t index, bool plusStarts) const
{
    // Callers ask about tokens after the cursor, so an index past the last token is an ordinary
    // case and simply starts no operand.
    if (index < 0 || index >= tokenCount())
        return false;
    const Token &token = tok(index);
    if (isValueToken(token))
        return true;
    if (token.kind == Token::Kind::sym)
        return token.text == "(" || token.text == "-" || (plusStarts && token.text == "+");
    if (token.kind != Token::Kind::word)
        return false;
    if (variable(token.text))
        return true;
    return std::nullopt;
}

// The lenient test: an unknown word counts as an operand unless it is an operator, a conversion
// word or a current stop word. mulOperator uses it for "x".
bool LineParser::canStartOperand(std::int64_t index) const
{
    if (auto decided = operandStartByKind(index, true))
        return *decided;
    // operandStartByKind leaves the decision open only for a word token within the line, so there
    // is a word to dereference here.
    const std::string &lower = *word(index);
    return !contains(WordTables::operatorWords(), lower)
           && !contains(WordTables::conversionWords(), lower) && !inStopWords(lower);
}

// The demanding test, for operators that are also everyday words ("at", "off", "added to"): an
// unrecognised word is refused, so that such a word in a remark isn't taken for an operator. A
// leading "+" is refused too, unlike in canStartOperand.
bool LineParser::strictOperandStart(std::int64_t index) const
{
    if (auto decided = operandStartByKind(index, false))
        return *decided;
    if (variableAt(index))
        return true;
    const Token &token = tok(index);
    const std::string &lower = *word(index);
    if (contains(WordTables::constants(), lower) || contains(WordTables::functions(), lower))
        return true;
    if (lineReferenceNumber(lower))
        return true;
    if (auto unit = Units::lookupWord(token.text, false, false); unit && unit->unit->isCurrency())
        return true;
    return WordTables::months().contains(lower);
}

// Only looks: returns the operator at the cursor and the number of tokens it spans, or nothing and
// 0, and leaves it to the caller to mark and skip them. Without `left`, "added to" and "off" are
// not recognised, as both need a plain number before them.
std::pair<std::optional<LineParser::MulOp>, int> LineParser::mulOperator(const Value *left) const
{
    const std::pair<std::optional<MulOp>, int> none{std::nullopt, 0};
    // Stops come before operators, so a rule that set a word as its stop gets that word back even
    // if it could continue a product.
    if (atStop())
        return none;
    const Token &token = tok(p_);
    if (token.kind == Token::Kind::sym) {
        if (token.text == "*")
            return {MulOp::times, 1};
        if (token.text == "/")
            return {MulOp::divide, 1};
        if (token.text == "@" && strictOperandStart(p_ + 1))
            return {MulOp::at, 1};
        return none;
    }
    if (token.kind != Token::Kind::word)
        return none;

    const bool leftPlain = left && isPlainNumber(*left);
    const std::string &w = *word(p_);
    const std::string *next = word(p_ + 1);
    auto nextIs = [&](std::string_view expected) { return next && *next == expected; };

    if (w == "times")
        return {MulOp::times, 1};
    if (w == "per")
        return {MulOp::divide, 1};
    if (w == "of")
        return {MulOp::of, 1};
    if (w == "mod")
        return {MulOp::mod, 1};
    // "10% added to 50": the percentage is already the plain number 0.1 here. The operator takes
    // two tokens, so its operand is looked for at p_ + 2.
    if (w == "added" && leftPlain && nextIs("to") && strictOperandStart(p_ + 2))
        return {MulOp::addedTo, 2};
    if (w == "off" && leftPlain && strictOperandStart(p_ + 1))
        return {MulOp::off, 1};
    if (w == "at" && strictOperandStart(p_ + 1))
        return {MulOp::at, 1};
    if (w == "x" && canStartOperand(p_ + 1))
        return {MulOp::times, 1};
    if (w == "permutation")
        return {MulOp::permutations, 1};
    if (w == "combination")
        return {MulOp::combinations, 1};
    // The "of" form swaps the operands: "5 permutations 2" has n on the left, "2 permutations of
    // 5" has it on the right. Both give 20.
    if (w == "permutations")
        return nextIs("of") ? std::pair{std::optional{MulOp::permutationsOf}, 2}
                            : std::pair{std::optional{MulOp::permutations}, 1};
    if (w == "combinations")
        return nextIs("of") ? std::pair{std::optional{MulOp::combinationsOf}, 2}
                            : std::pair{std::optional{MulOp::combinations}, 1};
    if ((w == "multiply" || w == "multiplied") && nextIs("by"))
        return {MulOp::times, 2};
    if ((w == "divide" || w == "divided") && nextIs("by"))
        return {MulOp::divide, 2};
    return none;
}

// product := unary (product-operator unary | "at" product)*
Parse<Value> LineParser::parseMultiplicative()
{
    // Operators apply from left to right, so 12 / 2 * 3 is 18. `left` holds the running result,
    // and mulOperator sees it anew on each round.
    DEVEV_TRY(left, parseUnary());
    for (;;) {
        auto [op, span] = mulOperator(&left);
        if (!op)
            return left;
        markRange(p_, p_ + span, Role::op);
        p_ += span;
        // "at" takes the whole product after it as its right side: "3 at 2 * 5" combines 3 with
        // 10.
        auto rightRead = *op == MulOp::at ? parseMultiplicative() : parseUnary();
        if (!rightRead)
            return std::move(rightRead).failure();
        const Value &right = *rightRead;
        if (!left.quantity() || !right.quantity())
            return fail("Dates and times can't be multiplied or divided");
        DEVEV_TRY(product, multiplicative(*left.quantity(), *op, *right.quantity()));
        left = std::move(product);
    }
}

Calc<Quantity> LineParser::divide(const Quantity &left, const Quantity &right) const
{
    // Must come before the reciprocal below, which would otherwise be infinite.
    if (right.value == 0)
        return fail("Division by zero");
    // Scales with an offset zero have no meaningful quotient with another unit. Two values in the
    // same unit still give a bare ratio (20 °C / 10 °C is 2), and a plain number on either side
    // goes on to the ordinary division.
    const bool rightTemperature = right.unit.containsOffsetTemperature() && !left.unit.isNone();
    const bool leftTemperature = left.unit.containsOffsetTemperature() && !right.unit.isNone();
    if (rightTemperature || leftTemperature) {
        if (left.unit == right.unit)
            return Quantity::number(left.value / right.value);
        return fail("Can't divide absolute temperatures (°C, °F). Use K");
    }
    // Division is multiplication by the inverse: 10 km / 2 h becomes 10 km times 0.5 with the hour
    // to the power −1, so units combine by the same rules as in products.
    return Arith::multiply(left, Quantity(1 / right.value, right.unit.power(-1)), env_.ctx);
}

Calc<Quantity> LineParser::multiplicative(const Quantity &left, MulOp op,
                                          const Quantity &right) const
{
    const double a = left.value;
    const double b = right.value;
    const CompoundUnit &u = left.unit;
    const CompoundUnit &v = right.unit;
    switch (op) {
    case MulOp::times:
        return Arith::multiply(left, right, env_.ctx);
    case MulOp::divide:
        return divide(left, right);
    case MulOp::of:
        return Arith::of(left, right, env_.ctx);
    case MulOp::mod: {
        if (b == 0)
            return fail("Division by zero");
        // A plain dividend takes the divisor's unit: 17 mod 5 km is 2 km. With a plain divisor or
        // equal units the dividend's unit stays.
        if (u.isNone())
            return Quantity(flooredRemainder(a, b), v);
        if (v.isNone() || v == u)
            return Quantity(flooredRemainder(a, b), u);
        // Differing units are compared in the left one: for 5 km mod 300 m the divisor becomes 0.3
        // km and the result is 0.2 km.
        auto converted = Arith::convert(right, u, env_.ctx);
        if (!converted)
            return converted.failure();
        // A divisor other than zero can become zero by conversion, as 32 °F does in °C, so the
        // earlier test isn't enough.
        if (converted->value == 0)
            return fail("Division by zero");
        return Quantity(flooredRemainder(a, converted->value), u);
    }
    case MulOp::addedTo:
    case MulOp::off:
        if (!u.isNone())
            return fail("Use a percentage here, e.g. 15% off $80");
        // The left side is a fraction and the right side the base, whose unit the result keeps:
        // 15% off $80 is 80 × (1 − 0.15) = $68, and 10% added to 50 is 55.
        return Quantity(op == MulOp::addedTo ? b * (1 + a) : b * (1 - a), v);
    case MulOp::at: {
        // "at" may mean either operation, so both are computed and the one with fewer unit parts
        // wins: "100 km at 50 km/h" gives 2 h by division, against km²/h by multiplication. A tie
        // goes to the product, so plain numbers multiply. If one operation fails, as division by
        // zero does, the other is used.
        auto product = Arith::multiply(left, right, env_.ctx);
        auto quotient = divide(left, right);
        if (product && quotient) {
            return quotient->unit.parts().size() < product->unit.parts().size() ? quotient
                                                                                : product;
        }
        if (product)
            return product;
        if (quotient)
            return quotient;
        return fail("Can't combine those with 'at'");
    }
    case MulOp::permutations:
    case MulOp::permutationsOf:
    case MulOp::combinations:
    case MulOp::combinationsOf: {
        const bool rightIsN = op == MulOp::permutationsOf || op == MulOp::combinationsOf;
        const double n = rightIsN ? b : a;
        const double k = rightIsN ? a : b;
        // 170 is the largest number whose factorial fits in a double, so with n capped there no
        // product below can overflow.
        if (!u.isNone() || !v.isNone() || n != std::round(n) || k != std::round(k) || n < 0 || k < 0
            || k > n || n > 170) {
            return fail("Permutations and combinations need whole numbers with k ≤ n");
        }
        double result = 1;
        // Multiplies the k factors from n downwards: for n = 5 and k = 2 that is 5 × 4 = 20, and
        // combinations then divide by 2 to give 10. With k = 0 neither loop runs and the result is
        // 1.
        for (double factor = n; factor > n - k; --factor)
            result *= factor;
        if (op == MulOp::combinations || op == MulOp::combinationsOf) {
            for (double factor = 2; factor <= k; ++factor)
                result /= factor;
        }
        // Repeated division of large products can leave a rounding error, while the true result is
        // a whole number.
        return Quantity::number(std::round(result));
    }
    }
    return fail("Can't combine those with 'at'");
}

// unary := ("-" | "+") unary | power
Parse<Value> LineParser::parseUnary()
{
    // Lives until the operand is fully read, so each sign in a chain, each exponent and whatever
    // parsePrimary reads through this rule adds a level.
    NestingGuard guard(*this);
    if (guard.tooDeep())
        return fail(tooDeeplyNested());
    const Token &token = tok(p_);
    if (!token.isSym("-") && !token.isSym("+"))
        return parsePower();
    const bool negate = token.text == "-";
    mark(p_, Role::op);
    ++p_;
    // The sign applies to everything parseUnary reads, powers included: -2^2 is −4.
    DEVEV_TRY(operand, parseUnary());
    const Quantity *q = operand.quantity();
    if (!q)
        return fail("Can't negate that");
    if (!negate)
        return operand;
    Quantity negated = *q;
    negated.value = -negated.value;
    // The terms carry values of their own and must change sign together with the main value, or
    // the two would disagree.
    if (negated.terms) {
        for (auto &term : *negated.terms)
            term.value = -term.value;
    }
    return Value(std::move(negated));
}

// power := postfix [("^" | "to the power of") unary]
Parse<Value> LineParser::parsePower()
{
    DEVEV_TRY(base, parsePostfix());
    if (tok(p_).isSym("^")) {
        mark(p_, Role::op);
        ++p_;
    } else if (matches({"to", "the", "power", "of"})) {
        markRange(p_, p_ + 4, Role::op);
        p_ += 4;
    } else {
        return base;
    }
    // Reading the exponent as a unary allows 2^-3 and groups chains from the right: 2^3^2 is 2^9 =
    // 512.
    DEVEV_TRY(exponent, parseUnary());
    if (!base.quantity() || !exponent.quantity())
        return fail("Dates and times can't be raised to a power");
    DEVEV_TRY(raised, Arith::power(*base.quantity(), *exponent.quantity()));
    return Value(std::move(raised));
}

// postfix := primary ("%" | "!" | "squared" | "cubed" | "ago" | "from now" | clock | remark | ...)*
Parse<Value> LineParser::parsePostfix()
{
    // Cleared before the operand is read, so that a percent sign on an earlier operand isn't
    // credited to this one.
    lastWasPercent_ = false;
    DEVEV_TRY(v, parsePrimary());
    // Each operator works on the result of the one before: "3! squared" is 6 squared, 36.
    for (;;) {
        const Token &token = tok(p_);
        if (token.kind == Token::Kind::eof || token.kind == Token::Kind::comment)
            return v;

        if (token.isSym("%")) {
            if (!isPlainNumber(v))
                return fail("% applies to plain numbers");
            mark(p_, Role::op);
            ++p_;
            // The value keeps no sign of having been a percentage; only lastWasPercent_ records
            // it.
            v = Quantity::number(v.quantity()->value / 100);
            lastWasPercent_ = true;
            continue;
        }

        // The mark must touch the operand: "5!" is a factorial, "5 !" is not.
        if (token.isSym("!") && !token.spaceBefore) {
            mark(p_, Role::op);
            ++p_;
            DEVEV_TRY(n, integer(v, "Factorial"));
            if (n < 0 || n > 170)
                return fail("Factorial needs a whole number from 0 to 170");
            double product = 1;
            for (std::int64_t factor = 2; factor <= n; ++factor)
                product *= static_cast<double>(factor);
            v = Quantity::number(product);
            continue;
        }

        const std::string *w = word(p_);
        if (w && (*w == "squared" || *w == "cubed") && !inStopWords(*w)) {
            const double power = *w == "squared" ? 2 : 3;
            mark(p_, Role::op);
            ++p_;
            if (!v.quantity())
                return fail("Can't square that");
            DEVEV_TRY(raised, Arith::power(*v.quantity(), Quantity::number(power)));
            v = std::move(raised);
            continue;
        }

        // "from" counts only when "now" follows; otherwise it is left in place for another rule.
        if (w && (*w == "ago" || (*w == "from" && matches({"from", "now"})))) {
            const int sign = *w == "ago" ? -1 : 1;
            const int span = *w == "ago" ? 1 : 2;
            markRange(p_, p_ + span, Role::keyword);
            p_ += span;
            DEVEV_TRY(shifted, relativeToNow(v, sign));
            v = std::move(shifted);
            continue;
        }

        if (const CalendarDate *date = v.date()) {
            if (auto time = clockFollowing()) {
                v = combine(*date, *time);
                continue;
            }
        }

        if (token.isSym("(") && (isProseWord(p_ + 1) || (word(p_ + 1) && *word(p_ + 1) == "for"))) {
            // A parenthetical remark: "12 (for two people)".
            int depth = 0;
            // Nested parentheses are counted, so the remark ends at the matching ")". An unclosed
            // remark runs to the end of the line or to its comment.
            for (;;) {
                const Token &inside = tok(p_);
                if (inside.kind == Token::Kind::eof || inside.kind == Token::Kind::comment)
                    break;
                if (inside.isSym("("))
                    ++depth;
                else if (inside.isSym(")"))
                    --depth;
                mark(p_, Role::comment);
                ++p_;
                if (depth == 0)
                    break;
            }
            continue;
        }

        if (isProseWord(p_)) {
            // "10 man-hours": a word joined to a unit by a hyphen makes one hyphenated name, not
            // prose followed by a subtraction. Had the whole name been a unit, the number would
            // have read it.
            if (isJoiningHyphen(p_ + 1) && unitAt(p_ + 2)) {
                markRange(p_, p_ + 3, Role::text);
                return fail("Unknown name '" + token.text + "-" + tok(p_ + 2).text + "'");
            }
            mark(p_, Role::text);
            const Quantity *amount = v.quantity();
            // Keeps the first word skipped after a plain number and the index past the last one.
            // In "12 big red apples" the word stays "big" while the end moves from 2 to 4.
            if (proseAfterNumber_ && proseAfterNumber_->end == p_)
                proseAfterNumber_->end = p_ + 1;
            else if (amount && amount->unit.isNone() && amount->style == DisplayStyle::Case::plain)
                proseAfterNumber_ = SkippedProse{token.text, p_ + 1};
            const std::string *after = word(p_ + 1);
            // A clock time, an unknown word and then a conversion word look like a time in a
            // misspelt place. Skipping the word would convert the time as if no place had been
            // given.
            if (v.clock() && after && contains(WordTables::conversionWords(), *after))
                return fail("Unknown place '" + token.text + "'");
            ++p_;
            continue;
        }
        // Whatever else follows belongs to a caller: an operator, a closing parenthesis or a stop
        // word.
        return v;
    }
}

} // namespace devev
