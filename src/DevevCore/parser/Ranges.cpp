// "X to Y" ranges and changes.

#include "parser/LineParser.h"

namespace devev {

MaybeValue LineParser::rangeOrChange(const Value &)
{
    return std::optional<Value>();
}

} // namespace devev
