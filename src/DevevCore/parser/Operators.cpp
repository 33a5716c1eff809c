// The upper rungs of the expression ladder: logical and comparison operators, bitwise operators
// and shifts, addition and subtraction.

#include "parser/LineParser.h"
#include "values/Arith.h"
#include "values/ValueArith.h"

#include <cmath>

using devev::WordTables::contains;

namespace devev {

namespace {

Value plainInteger(std::int64_t n)
{
    return Quantity::number(static_cast<double>(n));
}

} // namespace

Parse<Value> LineParser::parseLogical()
{
    DEVEV_TRY(left, parseComparison());
    for (;;) {
        const std::string *w = word(p_);
        if (!w || (*w != "and" && *w != "or") || inStopWords(*w) || !left.boolean())
            return left;
        const std::string op = *w;
        mark(p_, Role::op);
        ++p_;
        DEVEV_TRY(right, parseComparison());
        if (!right.boolean())
            return Unexpected<CalcError>{CalcError("'" + op + "' needs true/false on both sides")};
        const bool result = op == "and" ? (*left.boolean() && *right.boolean())
                                        : (*left.boolean() || *right.boolean());
        left = Value::fromBool(result);
    }
}

Parse<Value> LineParser::parseComparison()
{
    DEVEV_TRY(left, parseBitOr());
    const Token &token = tok(p_);
    if (token.kind != Token::Kind::sym || !contains(WordTables::comparisons(), token.text))
        return left;
    const std::string op = token.text;
    mark(p_, Role::op);
    ++p_;
    DEVEV_TRY(right, parseBitOr());
    DEVEV_TRY(result, compare(left, right, op));
    return Value::fromBool(result);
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

Parse<Value> LineParser::parseBitOr()
{
    DEVEV_TRY(left, parseBitXor());
    while (tok(p_).isSym("|")) {
        mark(p_, Role::op);
        ++p_;
        DEVEV_TRY(right, parseBitXor());
        DEVEV_TRY(a, integer(left, "|"));
        DEVEV_TRY(b, integer(right, "|"));
        left = plainInteger(a | b);
    }
    return left;
}

Parse<Value> LineParser::parseBitXor()
{
    DEVEV_TRY(left, parseBitAnd());
    for (;;) {
        const std::string *w = word(p_);
        if (!w || *w != "xor" || inStopWords("xor"))
            return left;
        mark(p_, Role::op);
        ++p_;
        DEVEV_TRY(right, parseBitAnd());
        DEVEV_TRY(a, integer(left, "xor"));
        DEVEV_TRY(b, integer(right, "xor"));
        left = plainInteger(a ^ b);
    }
}

Parse<Value> LineParser::parseBitAnd()
{
    DEVEV_TRY(left, parseShift());
    while (tok(p_).isSym("&")) {
        mark(p_, Role::op);
        ++p_;
        DEVEV_TRY(right, parseShift());
        DEVEV_TRY(a, integer(left, "&"));
        DEVEV_TRY(b, integer(right, "&"));
        left = plainInteger(a & b);
    }
    return left;
}

Parse<Value> LineParser::parseShift()
{
    DEVEV_TRY(left, parseAdditive());
    for (;;) {
        const Token &token = tok(p_);
        const bool leftShift = token.isSym("<<");
        if (!leftShift && !token.isSym(">>"))
            return left;
        mark(p_, Role::op);
        ++p_;
        DEVEV_TRY(right, parseAdditive());
        DEVEV_TRY(a, integer(left, "Shift"));
        DEVEV_TRY(count, integer(right, "Shift"));
        if (count < 0 || count > 62)
            return Unexpected<CalcError>{CalcError("Shift amount out of range")};
        // Shift the bits of the two's-complement form; bits moved past the top are lost.
        const std::int64_t shifted
            = leftShift ? static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << count)
                        : (a >> count);
        left = plainInteger(shifted);
    }
}

Parse<Value> LineParser::parseAdditive()
{
    DEVEV_TRY(left, parseMultiplicative());
    while (!atStop()) {
        const Token &token = tok(p_);
        bool subtract = false;
        if (token.isSym("+")) {
            subtract = false;
        } else if (token.isSym("-")) {
            subtract = true;
        } else if (const std::string *w = word(p_); w && (*w == "plus" || *w == "minus")) {
            subtract = *w == "minus";
        } else {
            break;
        }
        mark(p_, Role::op);
        ++p_;
        DEVEV_TRY(right, parseMultiplicative());
        DEVEV_TRY(sum, ValueArith::add(left, right, env_.ctx, subtract));
        left = std::move(sum);
    }
    return left;
}

} // namespace devev
