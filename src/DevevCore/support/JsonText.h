#pragma once

#include <string>
#include <string_view>

namespace devev::json {

// How "/" is written in a JSON string: as it is, or as "\/" (the form some encoders of files we
// share write, and so the form those files must keep).
enum class Slash { plain, escaped };

// Appends the text as a JSON string: quotes, backslash, the named control escapes ("\n", "\t",
// …) and "\u00xx" for the other control characters; everything else, non-ASCII included, as it
// is.
void appendQuoted(std::string &out, std::string_view text, Slash slash = Slash::plain);

} // namespace devev::json
