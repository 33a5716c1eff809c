#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace devev {

// The fixed catalogue of money the calculator understands. It holds no rates. Everything is
// built once on first use and never changes, except the codes learned from fetched fiat tables.
namespace Currencies {

struct Coin
{
    std::string code;
    std::string geckoId; // the coin's id at the crypto price service
    std::vector<std::string> names;
};

struct StringHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const
    {
        return std::hash<std::string_view>{}(text);
    }
};
using CodeSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// The 153 fiat codes, in catalogue order.
const std::vector<std::string> &codes();
// The 22 coins, in catalogue order.
const std::vector<Coin> &crypto();
const CodeSet &codeSet();
const CodeSet &cryptoCodes();
// Lower-case codes that are also English words, and the crypto codes among them that may be read
// as currencies right after an amount.
const CodeSet &wordLikeCodes();
const CodeSet &wordLikeCrypto();
// Currency words and the code each stands for ("dollar" USD, "bitcoin" BTC, ...).
const std::vector<std::pair<std::string, std::string>> &words();
// One-character currency symbols (UTF-8) and their codes: "$" USD, "€" EUR, ...
const std::vector<std::pair<std::string, std::string>> &symbols();

// Whether a code has the form of a fiat code a rates table may carry: three capital letters A to Z,
// not the code of a coin. Every catalogue code has it; a table may teach others of that form.
bool isFiatCodeForm(std::string_view code);

// Codes learned at run time from fetched fiat tables; main thread only.
const CodeSet &dynamicCodes();
// Learns a code; returns false when it was known already (in any of the sets).
bool learnCode(const std::string &code);

bool isKnown(std::string_view code);
// A crypto code, or "sat" (priced from BTC).
bool isCrypto(std::string_view code);

} // namespace Currencies

} // namespace devev
