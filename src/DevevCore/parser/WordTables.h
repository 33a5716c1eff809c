#pragma once

#include "money/Currencies.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace devev {

// A set of words that tells most words it does not hold by their first byte and length alone,
// before any hashing: the parser asks its tables about nearly every word of a line, and nearly
// always for a word they do not hold.
class WordSet
{
public:
    WordSet() = default;
    WordSet(std::initializer_list<std::string_view> words)
    {
        for (std::string_view word : words)
            insert(word);
    }

    void insert(std::string_view word)
    {
        lengths_[static_cast<unsigned char>(word.empty() ? 0 : word[0])] |= lengthBit(word.size());
        words_.emplace(word);
    }
    template<class Iterator>
    void insert(Iterator first, Iterator last)
    {
        for (; first != last; ++first)
            insert(*first);
    }

    bool contains(std::string_view word) const
    {
        const std::uint64_t lengths
            = lengths_[static_cast<unsigned char>(word.empty() ? 0 : word[0])];
        return (lengths & lengthBit(word.size())) != 0 && words_.find(word) != words_.end();
    }

    auto begin() const { return words_.begin(); }
    auto end() const { return words_.end(); }
    std::size_t size() const { return words_.size(); }

private:
    // One bit for each length below 63, the last for all longer ones.
    static std::uint64_t lengthBit(std::size_t length)
    {
        return std::uint64_t{1} << (length < 63 ? length : 63);
    }

    std::unordered_set<std::string, Currencies::StringHash, std::equal_to<>> words_;
    // By first byte, the lengths of the words that begin with it.
    std::array<std::uint64_t, 256> lengths_{};
};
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
    return set.contains(word);
}

} // namespace WordTables

} // namespace devev
