// Taking values apart for the statements, phrases and functions, and reading lists of values.

#include "parser/LineParser.h"
#include "parser/ParserScopes.h"
#include "values/Arith.h"

namespace devev {

Calc<Quantity> LineParser::quantity(const Value &value, std::string_view what) const
{
    if (const Quantity *q = value.quantity())
        return *q;
    return fail(std::string(what) + " needs a number");
}

// A value with a unit is an error rather than being stripped to its number; what opens the message
// in both failures.
Calc<double> LineParser::scalar(const Value &value, std::string_view what) const
{
    const Quantity *q = value.quantity();
    if (!q)
        return fail(std::string(what) + " needs a number");
    if (!q->unit.isNone())
        return fail(std::string(what) + " needs a plain number");
    return q->value;
}

Calc<double> LineParser::ratio(const Quantity &a, const Quantity &b) const
{
    double numerator = a.value;
    // 1 km to 500 m is converted to 1000 m first and gives 2. If only one side has a unit, the
    // numbers are divided as they stand.
    if (!a.unit.isNone() && !b.unit.isNone() && !(a.unit == b.unit)) {
        DEVEV_TRY(converted, Arith::convert(a, b.unit, env_.ctx));
        numerator = converted.value;
    }
    if (b.value == 0)
        return fail("Division by zero");
    return numerator / b.value;
}

Parse<std::vector<Value>> LineParser::list(std::initializer_list<std::string_view> stops)
{
    // Both scopes last for one element, so "," and "and" end that element and are then free for
    // the loop below to consume.
    auto element = [&]() -> Parse<Value> {
        StopWordsScope scope(*this, stops);
        StopWordsScope separators(*this, {",", "and"});
        return parseAdditive();
    };
    std::vector<Value> values;
    // The first element is required, so a returned list is never empty. Likewise each separator
    // must be followed by an element, whose failure fails the whole list.
    DEVEV_TRY(first, element());
    values.push_back(std::move(first));
    for (;;) {
        const std::string *w = word(p_);
        if (!tok(p_).isSym(",") && !(w && *w == "and"))
            return values;
        mark(p_, Role::op);
        ++p_;
        DEVEV_TRY(next, element());
        values.push_back(std::move(next));
    }
}

} // namespace devev
