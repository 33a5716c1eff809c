#pragma once

// The fixture of the phrase tests: the line table of LineTable.h.

#include "LineTable.h"

namespace devev::testing {

using PhraseCase = LineCase;
using PhraseLines = LineTable;

} // namespace devev::testing
