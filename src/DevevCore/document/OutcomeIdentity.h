#pragma once

#include "document/LineOutcome.h"
#include "parser/LineEnv.h"
#include "values/Value.h"

#include <optional>

// Whether two results are the same to the last bit, for keeping a line's outcome: numbers are
// compared bit for bit (−0 is not 0, a NaN equals only the same NaN) and units by what they
// are, not only by name, since a unit defined in a sheet keeps its name when its size changes.
namespace devev::identity {

bool sameDefinition(const UnitRef &a, const UnitRef &b);
bool same(const Quantity &a, const Quantity &b);
bool same(const Value &a, const Value &b);
bool same(const std::optional<Value> &a, const std::optional<Value> &b);
bool same(const OptionalValue &a, const OptionalValue &b);
bool same(const std::optional<Quantity> &a, const std::optional<Quantity> &b);
bool same(const LineLookup &a, const LineLookup &b);

// The kind, answer, message and flags: what the answers column, references, continuations,
// summary rows and totals read of a line.
bool sameAnswer(const LineOutcome &a, const LineOutcome &b);
// The ranges and highlights: what the colours read.
bool sameLayout(const LineOutcome &a, const LineOutcome &b);

} // namespace devev::identity
