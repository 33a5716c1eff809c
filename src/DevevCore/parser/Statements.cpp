// Leading statements: if/then/else lines and the rule of three.

#include "parser/LineParser.h"

namespace devev {

MaybeValue LineParser::parseLeadingStatement()
{
    return std::optional<Value>();
}

} // namespace devev
