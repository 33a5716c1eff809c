#pragma once

#include "parser/Role.h"
#include "parser/Token.h"
#include "values/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace devev {

// What one line of a sheet came to: its kind, its answer or error, and where its parts lie. All
// ranges are UTF-16 ranges from the start of the sheet text.
struct LineOutcome
{
    enum class Kind { blank, heading, comment, text, value, error };

    Kind kind = Kind::blank;
    // Present exactly on `value` lines.
    std::optional<Value> value;
    // Present on `error` lines.
    std::optional<std::string> message;
    // On `error` lines: the line merely ends too early, so the error can wait while it is typed.
    bool incomplete = false;
    // A "Total", "Average", "Median" or "Count" row, whether it succeeded or failed.
    bool isSummary = false;
    // The line named a value or defined a unit, and has a value.
    bool isAssignment = false;
    // The line's characters, without its line feed.
    TextRange range;
    // Syntax roles of stretches of the line: the label first, then in token order.
    std::vector<Highlight> highlights;
    // The leading "Label:" with the spaces after its colon.
    std::optional<TextRange> labelRange;

    bool isValue() const { return kind == Kind::value; }
};

} // namespace devev
