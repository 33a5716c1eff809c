// Word clauses after a value: "rounded", "after", "if", "is" and the others.

#include "parser/LineParser.h"
#include "parser/ParserScopes.h"
#include "parser/Rounding.h"
#include "units/Units.h"
#include "values/ValueArith.h"

#include <unordered_map>

namespace devev {

namespace {

// Applies the word clauses that can follow a finished value, such as rounding, shifting a date,
// growth over time and conditions. tail chooses a branch by the word at the cursor, reads what the
// branch needs and returns a new Value; an empty optional tells parseConversion that no clause
// starts here and the value stands. nearestStep supplies the rounding step, from this table or
// from a parsed quantity.
const std::unordered_map<std::string_view, double> &stepWords()
{
    static const std::unordered_map<std::string_view, double> table
        = {{"ten", 10},          {"tens", 10},        {"hundred", 100},     {"hundreds", 100},
           {"thousand", 1000},   {"thousands", 1000}, {"million", 1000000}, {"billion", 1e9},
           {"whole", 1},         {"integer", 1},      {"tenth", 0.1},       {"hundredth", 0.01},
           {"thousandth", 0.001}};
    return table;
}

} // namespace

Parse<double> LineParser::nearestStep()
{
    if (const std::string *w = word(p_)) {
        if (auto found = stepWords().find(*w); found != stepWords().end()) {
            mark(p_, Role::keyword);
            ++p_;
            return found->second;
        }
    }
    DEVEV_TRY(operand, parsePostfix());
    // Only the number is kept from the operand. tail applies it in the unit of the value being
    // rounded.
    DEVEV_TRY(step, quantity(operand, "That"));
    return step.value;
}

MaybeValue LineParser::tail(const Value &value, const std::string &word)
{
    const EvalContext &ctx = env_.ctx;

    if (word == "after" || word == "before" || word == "for") {
        const Quantity *q = value.quantity();
        if (!q)
            return std::optional<Value>();
        if (word != "for" && q->unit.dim() == Dimension::time) {
            // "3 days after June 4", "2 hours before 5pm".
            mark(p_, Role::keyword);
            ++p_;
            DEVEV_TRY(anchor, parseAdditive());
            // The date or time is the first operand and the span the second; the last argument
            // turns the addition into a subtraction for "before".
            DEVEV_TRY(shifted, ValueArith::add(anchor, value, ctx, word == "before"));
            return std::optional<Value>(std::move(shifted));
        }
        if (word == "before")
            return std::optional<Value>();
        // "$5,000 after 10 years at 4%": the amount grown over time; a reading given up quietly
        // when the words after it are no growth.
        ParserAttempt attempt(*this);
        // The cursor is still on "after" or "for" because growth eats that word itself. A failure
        // and an empty result are treated alike: both rewind to this point.
        auto grown = growth(*q);
        if (grown && *grown)
            return Value(std::move((*grown)->fv));
        attempt.restore();
        return std::optional<Value>();
    }

    if (word == "is")
        return isStatement(value);

    if (word == "through") {
        // Both ends count: "June 1 through June 30" is 30 days.
        mark(p_, Role::keyword);
        ++p_;
        DEVEV_TRY(end, parseAdditive());
        // date() takes a date or an instant and fails on other values, so an instant counts as its
        // calendar day.
        DEVEV_TRY(first, date(value));
        DEVEV_TRY(last, date(end));
        const auto days = ValueArith::daysBetween(first, last, ctx) + 1;
        return Value(Quantity(static_cast<double>(days), CompoundUnit(Units::unit("d"), 1)));
    }

    if (word == "rounded") {
        mark(p_, Role::keyword);
        ++p_;
        rounding::Mode mode = rounding::Mode::halfAwayFromZero;
        if (eat({"up"}, Role::keyword))
            mode = rounding::Mode::up;
        else if (eat({"down"}, Role::keyword))
            mode = rounding::Mode::down;
        double step = 1;
        if (eat({"to", "nearest"}, Role::keyword) || eat({"to", "the", "nearest"}, Role::keyword)) {
            DEVEV_TRY(read, nearestStep());
            step = read;
        }
        DEVEV_TRY(q, quantity(value, "That"));
        // Written as a negated test so that a NaN step is refused along with zero and negative
        // ones.
        if (!(step > 0))
            return fail("Can't round to zero");
        return Value(Quantity(rounding::toStep(q.value, step, mode), q.unit, q.style));
    }

    if (word == "if" || word == "unless") {
        mark(p_, Role::keyword);
        ++p_;
        Parse<Value> condition = [&] {
            // "else" stops the condition and stays at the cursor for the eat below. The scope ends
            // with the lambda, before the alternative is read.
            StopWordsScope scope(*this, {"else"});
            return parseLogical();
        }();
        if (!condition)
            return std::move(condition).failure();
        const bool *holds = condition->boolean();
        if (!holds)
            return fail("'" + word + "' needs a true/false condition");
        const bool taken = word == "if" ? *holds : !*holds;
        if (eat({"else"}, Role::keyword)) {
            // "1 if c else 2 if c else …" nests one reading per "else".
            NestingGuard guard(*this);
            if (guard.tooDeep())
                return fail(tooDeeplyNested());
            // The alternative is read even when the first value wins: its tokens must be consumed,
            // and an error in it fails the whole clause.
            DEVEV_TRY(alternative, parseConversion());
            return taken ? value : alternative;
        }
        if (taken)
            return value;
        // With no "else", a clause that is not taken turns a boolean around, and a value of
        // another kind gives noValue().
        if (const bool *answer = value.boolean())
            return Value::fromBool(!*answer);
        return noValue();
    }

    return std::optional<Value>();
}

} // namespace devev
