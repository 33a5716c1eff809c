// Word clauses after a value: "rounded", "after", "if", "is" and the others.

#include "parser/LineParser.h"

namespace devev {

MaybeValue LineParser::tail(const Value &, const std::string &)
{
    return std::optional<Value>();
}

} // namespace devev
