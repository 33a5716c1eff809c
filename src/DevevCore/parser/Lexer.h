#pragma once

#include "parser/Token.h"

#include <string_view>
#include <vector>

namespace devev {

// Turns the text of one line (after its label) into tokens in one left-to-right pass. It never
// fails: every character ends up in some token, and out-of-range dates, times and offsets are
// carried as read for the parser to judge. Ranges count UTF-16 code units from the start of the
// text. The last token is always `eof`.
namespace Lexer {

// `monthFirst` reads a slashed date such as 4/6/2024 as April 6.
std::vector<Token> lex(std::u16string_view text, bool monthFirst);

} // namespace Lexer

} // namespace devev
