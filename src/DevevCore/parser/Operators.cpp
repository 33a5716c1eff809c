// The binary operators between products: logical and comparison operators, bitwise operators and
// shifts, addition and subtraction. One table gives each operator its precedence; one
// precedence-climbing loop reads them all.

#include "parser/LineParser.h"
#include "values/Arith.h"
#include "values/ValueArith.h"

#include <cassert>
#include <cmath>

namespace devev {

// One binary operator: its symbol or lower-cased word, and how tightly it binds.
struct LineParser::BinaryOperator
{
    std::string_view text;
    bool isWord = false;
    Precedence precedence = Precedence::additive;
    // A stop word of the phrase being read ends the expression instead ("from 3 to 5 plus 1").
    bool yieldsToStopWords = false;
};

namespace {

using Precedence = LineParser::Precedence;

// Loosest first. The comparisons are those of WordTables::comparisons().
constexpr LineParser::BinaryOperator binaryOperators[] = {
    {"and", true, Precedence::logical, true},     {"or", true, Precedence::logical, true},
    {"==", false, Precedence::comparison, false}, {"!=", false, Precedence::comparison, false},
    {"<", false, Precedence::comparison, false},  {">", false, Precedence::comparison, false},
    {"<=", false, Precedence::comparison, false}, {">=", false, Precedence::comparison, false},
    {"|", false, Precedence::bitOr, false},       {"xor", true, Precedence::bitXor, true},
    {"&", false, Precedence::bitAnd, false},      {"<<", false, Precedence::shift, false},
    {">>", false, Precedence::shift, false},      {"+", false, Precedence::additive, true},
    {"-", false, Precedence::additive, true},     {"plus", true, Precedence::additive, true},
    {"minus", true, Precedence::additive, true},
};

// "1 < 2 < 3" is not a chain of comparisons: the second one ends the expression.
constexpr bool chains(Precedence precedence)
{
    return precedence != Precedence::comparison;
}

Value plainInteger(std::int64_t n)
{
    return Quantity::number(static_cast<double>(n));
}

} // namespace

// logical-expr := binary-expr(logical), the whole table: "a < b and c | d == e + 1"
Parse<Value> LineParser::parseLogical()
{
    return parseBinary(Precedence::logical);
}

// additive-expr := binary-expr(additive) = product (("+" | "-" | "plus" | "minus") product)*
Parse<Value> LineParser::parseAdditive()
{
    return parseBinary(Precedence::additive);
}

// binary-expr(p) := product (op binary-expr(precedence(op) + 1))*, each op at least as tight as p
Parse<Value> LineParser::parseBinary(Precedence loosest)
{
    DEVEV_TRY(left, parseMultiplicative());
    // After an operator, only operators as loose or looser may follow in this loop: a tighter one
    // that its right operand left unread ended the expression there, as a comparison after a
    // comparison does.
    std::optional<Precedence> ceiling;
    for (;;) {
        const BinaryOperator *op = binaryOperatorAt(left);
        if (!op || op->precedence < loosest)
            return left;
        if (ceiling
            && (op->precedence > *ceiling || (op->precedence == *ceiling && !chains(*ceiling))))
            return left;
        mark(p_, Role::op);
        ++p_;
        auto right
            = op->precedence == Precedence::additive
                  ? parseMultiplicative()
                  : parseBinary(static_cast<Precedence>(static_cast<int>(op->precedence) + 1));
        if (!right)
            return std::move(right).failure();
        DEVEV_TRY(result, applyBinary(*op, left, *right));
        left = std::move(result);
        ceiling = op->precedence;
    }
}

const LineParser::BinaryOperator *LineParser::binaryOperatorAt(const Value &left) const
{
    const Token &token = tok(p_);
    const std::string *lowerWord = token.kind == Token::Kind::word ? word(p_) : nullptr;
    if (!lowerWord && token.kind != Token::Kind::sym)
        return nullptr;
    const std::string &text = lowerWord ? *lowerWord : token.text;
    for (const BinaryOperator &op : binaryOperators) {
        if (op.isWord != (lowerWord != nullptr) || op.text != text)
            continue;
        if (op.yieldsToStopWords && inStopWords(text))
            return nullptr;
        if (op.precedence == Precedence::logical && !left.boolean())
            return nullptr;
        return &op;
    }
    return nullptr;
}

Calc<Value> LineParser::applyBinary(const BinaryOperator &op, const Value &left,
                                    const Value &right) const
{
    switch (op.precedence) {
    case Precedence::logical: {
        assert(left.boolean()); // binaryOperatorAt offers "and" and "or" only after true/false
        if (!right.boolean())
            return fail("'" + std::string(op.text) + "' needs true/false on both sides");
        const bool result = op.text == "and" ? (*left.boolean() && *right.boolean())
                                             : (*left.boolean() || *right.boolean());
        return Value::fromBool(result);
    }
    case Precedence::comparison: {
        DEVEV_TRY(result, compare(left, right, op.text));
        return Value::fromBool(result);
    }
    case Precedence::bitOr:
    case Precedence::bitXor:
    case Precedence::bitAnd: {
        DEVEV_TRY(a, integer(left, op.text));
        DEVEV_TRY(b, integer(right, op.text));
        if (op.precedence == Precedence::bitOr)
            return plainInteger(a | b);
        return plainInteger(op.precedence == Precedence::bitXor ? (a ^ b) : (a & b));
    }
    case Precedence::shift: {
        DEVEV_TRY(a, integer(left, "Shift"));
        DEVEV_TRY(count, integer(right, "Shift"));
        if (count < 0 || count > 62)
            return fail("Shift amount out of range");
        // Shift the bits of the two's-complement form; bits moved past the top are lost.
        return plainInteger(op.text == "<<"
                                ? static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << count)
                                : (a >> count));
    }
    case Precedence::additive:
        return ValueArith::add(left, right, env_.ctx, op.text == "-" || op.text == "minus");
    }
    return fail("Unknown operator");
}

Calc<bool> LineParser::compare(const Value &left, const Value &right, std::string_view op) const
{
    const CalcError refused("Can't compare those values");
    double a = 0;
    double b = 0;
    if (left.kind() != right.kind())
        return fail(refused);
    switch (left.kind()) {
    case Value::Case::quantity: {
        const Quantity &l = *left.quantity();
        const Quantity &r = *right.quantity();
        a = l.value;
        b = r.value;
        if (!l.unit.isNone() && !r.unit.isNone() && !(l.unit == r.unit)) {
            DEVEV_TRY(converted, Arith::convert(r, l.unit, env_.ctx));
            b = converted.value;
        }
        break;
    }
    case Value::Case::date:
        a = 0;
        b = static_cast<double>(ValueArith::daysBetween(*left.date(), *right.date(), env_.ctx));
        break;
    case Value::Case::clock:
        a = static_cast<double>(left.clock()->dayOffset) * 86400 + left.clock()->seconds;
        b = static_cast<double>(right.clock()->dayOffset) * 86400 + right.clock()->seconds;
        break;
    case Value::Case::dateTime:
        a = left.dateTime()->secondsSince1970;
        b = right.dateTime()->secondsSince1970;
        break;
    case Value::Case::boolean:
    case Value::Case::text: {
        if (op != "==" && op != "!=")
            return fail(refused);
        const bool equal = left == right;
        return op == "==" ? equal : !equal;
    }
    case Value::Case::zoned:
        return fail(refused);
    }

    // Equal within a relative tolerance, so that 0.1 + 0.2 == 0.3.
    const double scale
        = std::fabs(a) >= 1 ? std::max(std::fabs(a), std::fabs(b)) : std::max(std::fabs(b), 1.0);
    const bool equal = std::fabs(a - b) <= 1e-9 * scale;
    if (op == "==")
        return equal;
    if (op == "!=")
        return !equal;
    if (op == "<")
        return a < b && !equal;
    if (op == ">")
        return a > b && !equal;
    if (op == "<=")
        return equal || a < b;
    return equal || a > b;
}

} // namespace devev
