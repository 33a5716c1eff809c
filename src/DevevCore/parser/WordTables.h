#pragma once

#include "money/Currencies.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace devev {

using WordSet = std::unordered_set<std::string, Currencies::StringHash, std::equal_to<>>;
using WordNumbers
    = std::unordered_map<std::string, std::int64_t, Currencies::StringHash, std::equal_to<>>;

// The parser's fixed vocabulary, in lower case; each table is built once on first use and never
// changes.
namespace WordTables {

// "to", "in", "as", "into": the words that start a conversion clause.
const WordSet &conversionWords();
// Operator words that need a value after them; a line ending in one is incomplete.
const WordSet &triggerWords();
// The trigger words and the other words that join two operands.
const WordSet &operatorWords();
const WordSet &constants();
const WordSet &functions();
const WordSet &phraseWords();
// Names that cannot be given a value.
const WordSet &unassignable();
// Words that are never prose and never a variable name.
const WordSet &reserved();
// Month names and abbreviations to 1...12.
const WordNumbers &months();
// Weekday names and abbreviations to 1 (Sunday) ... 7 (Saturday).
const WordNumbers &weekdays();
const WordSet &comparisons();
const WordSet &specialTargetWords();
const WordSet &boundaryWords();
// Words after a number that ask for decimal places: "2 dp", "3 decimals", "2 places". One list
// for the look-ahead and for the target itself, so that the two never disagree.
const WordSet &decimalPlacesWords();

inline bool contains(const WordSet &set, std::string_view word)
{
    return set.find(word) != set.end();
}

} // namespace WordTables

} // namespace devev
