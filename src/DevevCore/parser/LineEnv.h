#pragma once

#include "money/Currencies.h"
#include "parser/LineReads.h"
#include "units/UnitDef.h"
#include "values/EvalContext.h"
#include "values/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace devev {

// Named values of a sheet, keyed by the name exactly as typed.
using VariableMap = std::unordered_map<std::string, Value, Currencies::StringHash, std::equal_to<>>;
// Units defined in a sheet, keyed by lower-cased name (and plural).
using CustomUnitMap
    = std::unordered_map<std::string, UnitRef, Currencies::StringHash, std::equal_to<>>;

// Another line's outcome as a reference sees it: its value, its error, or nothing (a blank,
// heading, comment or text line).
using LineLookup = std::optional<Calc<Value>>;

// What one line may see besides its tokens. The sheet evaluator builds one per line; the parser
// only reads it. The maps and the text are the evaluator's and outlive the parse. The parser reads
// the named values, the custom units, `ans`, the other lines, the line's number, the line count
// and the clock (`ctx.now`) only through its helpers that note each reading in `reads`.
struct LineEnv
{
    const EvalContext &ctx;
    const VariableMap &variables;
    std::optional<Quantity> ans;
    std::int64_t currentLine = 1;
    // Asked only for 1 ≤ n < currentLine.
    std::function<LineLookup(std::int64_t)> lineValue;
    std::int64_t lineCount = 1;
    bool ptAsPint = false;
    const CustomUnitMap &customUnits;
    // The previous line's value on a continuation line; present exactly when the tokens hold an
    // injected token.
    std::optional<Value> continuation;
    // The line's text after its label: exactly the text that was lexed.
    std::u16string_view lineText;
    // Where the readings above are noted, when the sheet keeps outcomes between evaluations.
    LineReads *reads = nullptr;

    static const VariableMap &noVariables();
    static const CustomUnitMap &noCustomUnits();
};

} // namespace devev
