// Word-led phrases: the dispatcher over the phrase words.

#include "parser/LineParser.h"

namespace devev {

MaybeValue LineParser::phrase(const std::string &)
{
    return std::optional<Value>();
}

} // namespace devev
