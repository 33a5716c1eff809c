// Conversion targets that are not units: number bases, percent, durations, dates, decimal places
// and rounding steps.

#include "parser/LineParser.h"

namespace devev {

MaybeValue LineParser::specialTarget(const Value &)
{
    return std::optional<Value>();
}

} // namespace devev
