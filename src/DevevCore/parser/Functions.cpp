// The function table: sqrt, round, sin, log, hex, fact and the others.

#include "parser/LineParser.h"

namespace devev {

Parse<Value> LineParser::applyFunction(const std::string &name, const std::vector<Value> &)
{
    return Unexpected<CalcError>{CalcError("Unknown function " + name)};
}

} // namespace devev
